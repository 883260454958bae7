// velko_lock <host-path> <seconds>: holds a file the way a writing Velko
// does (an exclusive share lock through the file layer) for some seconds, so
// that another Velko meets a file held by a second process. Prints "locked"
// once the lock is held.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/files.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: velko_lock <host-path> <seconds>\n");
    return 2;
  }
  char* end = nullptr;
  double seconds = std::strtod(argv[2], &end);
  if (end == argv[2] || *end != '\0' || seconds < 0) {
    std::fprintf(stderr, "velko_lock: bad number of seconds: %s\n", argv[2]);
    return 2;
  }
  // A mistyped path should not quietly create a file nobody else opens.
  if (!PathExists(argv[1])) {
    std::fprintf(stderr, "velko_lock: %s does not exist\n", argv[1]);
    return 1;
  }
  int handle = 0;
  int code = OpenPath(argv[1], FileMode::Update, false, handle);
  if (code != 0) {
    std::fprintf(stderr, "velko_lock: %s cannot be held (code %d)\n", argv[1], code);
    return 1;
  }
  std::printf("locked\n");
  std::fflush(stdout);
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  CloseHandle(handle);
  return 0;
}
