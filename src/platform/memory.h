// Working memory made ready in one step: where a program touches a large
// buffer it has just allocated, each of its pages would otherwise be fetched
// from the system one fault at a time.
#pragma once

#include <cstddef>

// Asks the system to back the bytes from data on (count of them) with memory
// now, ready to be written. Only a hint: where the host cannot, nothing
// happens, and the bytes are fetched on first use as always.
void PrepareMemory(void* data, size_t count);
