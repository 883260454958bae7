#!/usr/bin/env bash
# Builds Velko as a native Windows console program (velko.exe) with Debian's
# mingw-w64 cross compiler in build-win, runs its unit tests under Wine and
# then the smoke test of velko.exe in a terminal (tools/windows_smoke.sh).
# Installs the cross compiler, Wine and the GoogleTest sources when missing.
#
#   bash tools/windows.sh
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

need=()
command -v x86_64-w64-mingw32-g++-posix >/dev/null || need+=(g++-mingw-w64-x86-64-posix)
command -v wine >/dev/null && command -v wineserver >/dev/null || need+=(wine wine64)
[ -e /usr/src/googletest/CMakeLists.txt ] || need+=(googletest)
command -v cmake >/dev/null || need+=(cmake)
command -v ninja >/dev/null || need+=(ninja-build)
source "$root/tools/install_missing.sh"
install_missing ${need[@]+"${need[@]}"}

dir=build-win
cmake -S . -B "$dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
  -DVELKO_WERROR=ON >/dev/null
cmake --build "$dir" -j6

# Wine in a prefix of its own, its background processes started detached
# (else ctest waits for them) and ended with the script, which removes the
# prefix (some 700 MB; made anew in a few seconds). Without the DLL overrides
# a crashing test could end with success under Wine's debugger.
export WINEPREFIX=$root/$dir/wine
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"
export LANG=C.UTF-8 LC_ALL=C.UTF-8
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  wineserver -w >/dev/null 2>&1 || true
  rm -rf "$WINEPREFIX"
}
trap cleanup EXIT
rm -rf "$WINEPREFIX"
mkdir -p "$WINEPREFIX"
wineserver -p </dev/null >/dev/null 2>&1
wineboot -i </dev/null >/dev/null 2>&1

ctest --test-dir "$dir" --output-on-failure -j6

if [ -f tools/windows_smoke.sh ]; then
  bash tools/windows_smoke.sh "$dir"
fi
