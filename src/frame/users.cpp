#include "frame/users.h"

int32_t CurrentUser = -1;
CurrentUserData UserInfo;
UserTableDescription UserTable;

void ResetUsers() {
  CurrentUser = -1;
  UserInfo = CurrentUserData{};
  UserTable = UserTableDescription{};
}
