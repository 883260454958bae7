#!/usr/bin/env bash
# Builds Velko, writes the demo point into demo/ when it is missing (configured
# with Velko's own /NewConfig mode), and starts Velko on it in this terminal.
# Only the program and the demo generator are built; the build shows its
# progress, and each step says what it does.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/deps.sh --build
echo "Baue Velko (build/) ..."
# CMake's own configure output is long and says nothing a user needs; its
# errors still show.
cmake -S . -B build -G Ninja >/dev/null
cmake --build build --target velko velko_demo
root=$(pwd)
if [ ! -e demo/CONFIG.VLK ] && [ ! -e demo/config.vlk ]; then
  rm -rf demo
  mkdir -p demo
  "$root/build/velko_demo" demo >/dev/null
  (cd demo && "$root/build/velko" /NewConfig >/dev/null)
  echo "Demo-Point in demo/ angelegt."
fi
echo "Starte Velko auf dem Demo-Point in demo/ ..."
cd demo
exec "$root/build/velko"
