#!/usr/bin/env bash
# Installs what a fresh Debian machine lacks for building and testing Velko:
# the compiler tool chain is expected; Ninja, the ncursesw headers, GoogleTest,
# tmux (for the end-to-end tests), groff and man (for the manual page test),
# lintian and dpkg-dev (for the package check and Debian's build flags) are
# installed when missing.
# With --build only what building the program needs (the demo's command).
set -euo pipefail
need=()
command -v cmake >/dev/null || need+=(cmake)
command -v ninja >/dev/null || need+=(ninja-build)
command -v g++ >/dev/null || need+=(g++)
[ -e /usr/include/ncursesw/curses.h ] || [ -e /usr/include/curses.h ] || need+=(libncurses-dev)
if [ "${1:-}" = "--build" ]; then
  source "$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/install_missing.sh"
  [ ${#need[@]} -eq 0 ] || echo "Installiere: ${need[*]}"
  install_missing ${need[@]+"${need[@]}"}
  exit 0
fi
command -v tmux >/dev/null || need+=(tmux)
command -v clang-format >/dev/null || need+=(clang-format)
command -v groff >/dev/null || need+=(groff-base)
command -v man >/dev/null || need+=(man-db)
command -v lintian >/dev/null || need+=(lintian)
command -v dpkg-buildflags >/dev/null || need+=(dpkg-dev)
command -v crashmail >/dev/null || need+=(crashmail)
command -v binkd >/dev/null || [ -x /usr/sbin/binkd ] || need+=(binkd)
[ -e /usr/include/gtest/gtest.h ] || need+=(libgtest-dev libgmock-dev)
[ -e /usr/include/benchmark/benchmark.h ] || need+=(libbenchmark-dev)
# The fuzz targets: clang 16 and its libFuzzer and sanitizer runtimes.
command -v clang++-16 >/dev/null || need+=(clang-16)
ls /usr/lib/llvm-16/lib/clang/16/lib/linux/libclang_rt.fuzzer-*.a >/dev/null 2>&1 ||
  need+=(libclang-rt-16-dev)
source "$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/install_missing.sh"
install_missing ${need[@]+"${need[@]}"}
