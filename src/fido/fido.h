// State of the FidoNet conversions: the message-identification serial.
#pragma once

void ResetFido();  // serial 0 (nothing handed out yet)
