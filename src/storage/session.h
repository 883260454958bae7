// The session: who works with Velko and the area and message the reader
// stands on. It lives from the login to the logout; the reader moves area and
// message (the header it shows is reader/msgbase.h's CurrentMsg). Storage
// keeps the record because the area is its unit; its routines take the user
// as a parameter.
#pragma once

#include <cstdint>

struct SessionRecord {
  int32_t user = -1;    // -1 during start-up, 0 nobody logged in, else the user table record number
  int32_t area = 1;     // number of the area the reader is positioned on (1 netmail, 2 clip-mail)
  int32_t message = 0;  // number of the message the reader shows in the area's table, 0 none
};
extern SessionRecord Session;

// The names the screens and the reader use for its fields.
inline int32_t& CurrentUser = Session.user;
inline int32_t& CurrentArea = Session.area;
inline int32_t& CurrentMessage = Session.message;

void ResetSession();  // nobody logged in yet (start-up), area 1, no message
