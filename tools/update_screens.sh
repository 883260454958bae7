#!/usr/bin/env bash
# Writes every reference screen of tests/e2e/screens anew from the program as
# it is now: run it after a reviewed change of what the screens show, then
# read `git diff tests/e2e/screens` before committing. Cases marked as broken
# today in tests/e2e/screens_e2e_test.cpp keep their references (they hold
# the screen as it must be). The build directory defaults to build/.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build}
cmake -S . -B "$dir" -G Ninja -DVELKO_WERROR=ON >/dev/null
cmake --build "$dir" --target velko velko_e2e velko_demo velko_lock
status=0
VELKO_UPDATE_SCREENS=1 ctest --test-dir "$dir" -R 'ScreensE2E' -j "$(nproc)" --output-on-failure ||
  status=$?
if [ "$status" -ne 0 ]; then
  echo "Cases that fail above were not renewed: a \"known fault\" is a screen broken today," >&2
  echo "any other failure a case that could not reach its screen." >&2
fi
exit "$status"
