// The session: who works with Velko and which area the reader stands on. It
// lives from the login to the logout; the reader moves the area. (The current
// message, a reader's record, is reader/msgbase.h.) Storage keeps it because
// the area is its unit, yet its routines take the user as a parameter.
#pragma once

#include <cstdint>

struct SessionRecord {
  int32_t user = -1;  // -1 during start-up, 0 nobody logged in, else the user table record number
  int32_t area = 1;   // number of the area the reader is positioned on (1 netmail, 2 clip-mail)
};
extern SessionRecord Session;

// The names the screens and the reader use for its fields.
inline int32_t& CurrentUser = Session.user;
inline int32_t& CurrentArea = Session.area;

void ResetSession();  // nobody logged in yet (start-up), area 1
