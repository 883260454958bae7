// Shared pieces of the fuzz targets and the seed generator: a fresh program
// in a private temporary directory for every input, the fixed installation
// the area and message targets work on, and the ends that bad input may
// reach without being a fault.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kit/companion.h"
#include "platform/keyboard.h"
#include "platform/program_end.h"

// A fresh program (ResetProcessState) whose current directory is the
// target's own temporary directory (made on the first call).
const std::string& FuzzFresh();

// Runs f; a program end (Fatal on bad input) and a wait for a key that no one
// will press are the ends bad input may reach.
template <typename F>
void Survive(F f) {
  try {
    f();
  } catch (const ProgramEnd&) {
  } catch (const KeysExhausted&) {
  }
}

// The bytes of a fuzz input.
inline std::string_view InputBytes(const uint8_t* data, size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// The installation the area-cache and message-body targets are written on:
// netmail, clip-mail and three echomail areas, area 3 holding two messages
// (one waiting for export) that share memo block 1.
KitInstallation FuzzInstallation(const std::string& homeDir);
