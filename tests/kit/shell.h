// Running shell commands from tests and benchmarks (POSIX hosts): the one
// runner of the end-to-end harness and the terminal benchmark.
#pragma once

#include <string>
#include <string_view>

// Runs the command line with sh and returns what it wrote on standard output.
std::string RunShell(const std::string& command);
// Shell-quotes one word.
std::string ShellQuote(std::string_view word);
