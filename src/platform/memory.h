// Working memory made ready in one step: where a program touches a large
// buffer it has just allocated, each of its pages would otherwise be fetched
// from the system one fault at a time.
#pragma once

#include <cstddef>

// Asks the system to back the bytes from data on (count of them) with memory
// now, ready to be written. Only a hint: where the host cannot, nothing
// happens, and the bytes are fetched on first use as always.
void PrepareMemory(void* data, size_t count);

// Lets memory the program frees stay with it, up to a few megabytes, instead
// of going back to the system at once: a large buffer that a step allocates
// and frees again (the area cache's build, say) then costs no unmapping when
// freed, and the next one finds pages that are already there. Called once at
// the start, before anything is allocated that matters.
void KeepFreedMemory();
