// State of the FidoNet conversions: the message-identification serial and the
// domain lookup hook. One reset for both.
#pragma once

void ResetFido();  // serial 0 (nothing handed out yet), no domain hook
