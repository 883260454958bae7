/*
 * Puts the message serial state back to its start value.
 */
#include "fido/fido.h"

#include "fido/dates.h"

void ResetFido() {
  MsgId = MsgIdState{};
}
