/*
 * Runs command lines through popen, collecting their output, and quotes words for them.
 */
#include "kit/shell.h"

#include <cstdio>

#ifndef _WIN32
std::string RunShell(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
  pclose(pipe);
  return out;
}
#endif

std::string ShellQuote(std::string_view word) {
  // A quote inside the word closes the quoting, adds an escaped quote and reopens it: it's becomes
  // 'it'\''s'.
  std::string out = "'";
  for (char c : word) {
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  return out + "'";
}
