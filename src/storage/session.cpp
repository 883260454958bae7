/*
 * Holds the one session record and resets it by assigning fresh defaults.
 */
#include "storage/session.h"

SessionRecord Session;

void ResetSession() {
  Session = SessionRecord{};
}
