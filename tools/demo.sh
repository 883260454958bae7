#!/usr/bin/env bash
# Builds Velko, writes the demo point into demo/ when it is missing (configured
# with Velko's own /NewConfig mode), and starts Velko on it in this terminal.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/deps.sh
cmake -S . -B build -G Ninja >/dev/null
cmake --build build >/dev/null
root=$(pwd)
if [ ! -e demo/CONFIG.VLK ] && [ ! -e demo/config.vlk ]; then
  rm -rf demo
  mkdir -p demo
  "$root/build/velko_demo" demo
  (cd demo && "$root/build/velko" /NewConfig)
fi
cd demo
exec "$root/build/velko"
