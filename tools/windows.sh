#!/usr/bin/env bash
# Builds Velko as a native Windows console program with Debian's mingw-w64
# cross compiler in build-win: a Release velko.exe (optimised, stripped, with
# its version resource and manifest), the installer and the zip in
# build-win/dist; runs the unit tests under Wine and then the smoke test of
# the release velko.exe and of the installer (tools/windows_smoke.sh).
# Installs the cross compiler, Wine, the GoogleTest sources, wixl, msitools
# and zip when missing.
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
command -v wixl >/dev/null || need+=(wixl)
command -v msiinfo >/dev/null && command -v msibuild >/dev/null || need+=(msitools)
command -v zip >/dev/null || need+=(zip)
command -v unzip >/dev/null || need+=(unzip)
source "$root/tools/install_missing.sh"
install_missing ${need[@]+"${need[@]}"}

dir=build-win
cmake -S . -B "$dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DVELKO_WERROR=ON >/dev/null
cmake --build "$dir" -j6
cmake --build "$dir" --target velko_msi velko_zip

# What goes out: velko.exe without symbols, and an installer that msiinfo
# reads back with its files, the PATH entry and the licence page.
if x86_64-w64-mingw32-objdump -h "$dir/velko.exe" | grep -q '\.debug_'; then
  echo "FAIL: $dir/velko.exe is not stripped" >&2
  exit 1
fi
version=$(cat VERSION)
msi=$dir/dist/velko-$version-x64.msi
msiinfo suminfo "$msi" | grep -q "Velko $version" || { echo "FAIL: $msi names no Velko $version" >&2; exit 1; }
for want in "File:velko.exe" "File:LICENSE.txt" "File:LIESMICH.txt" "Environment:=-Path" \
  "Control:LicenceText" "Control:GNU GENERAL PUBLIC LICENSE" "InstallUISequence:LicenceDlg"; do
  msiinfo export "$msi" "${want%%:*}" | grep -qF "${want#*:}" ||
    { echo "FAIL: $msi: table ${want%%:*} lacks '${want#*:}'" >&2; exit 1; }
done
unzip -Z1 "$dir/dist/velko-$version-x64.zip" | sort | tr '\n' ' ' | grep -qx "LICENSE.txt LIESMICH.txt velko.exe " ||
  { echo "FAIL: the zip does not hold velko.exe, LICENSE.txt and LIESMICH.txt" >&2; exit 1; }
echo "PASS: release velko.exe stripped; $(basename "$msi") and the zip hold what they must"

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
