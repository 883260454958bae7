#include "fido/fido.h"

#include "fido/address.h"
#include "fido/dates.h"

void ResetFido() {
  MsgId = MsgIdState{};
  NetIdOfDomainHook = nullptr;
}
