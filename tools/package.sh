#!/usr/bin/env bash
# Builds the Debian package of Velko: a build in build-pkg with Debian's
# build flags, cpack -G DEB, then lintian over the .deb; fails when lintian
# reports an error.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/deps.sh
dir=build-pkg
# Built as Debian builds packages: with the flags of dpkg-buildflags (the
# fortified functions and stack protector in the compiler flags, relro and
# immediate binding for the linker; PIE is the compiler's default), all
# hardening on, and no flags of a CMake build type beside them.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
ldflags=$(dpkg-buildflags --get LDFLAGS)
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=None -DVELKO_WERROR=OFF -DVELKO_SANITIZE=OFF \
  -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" >/dev/null
cmake --build "$dir" --target velko velko_docs
rm -f "$dir"/velko_*.deb
(cd "$dir" && cpack -G DEB)
deb=$(ls "$dir"/velko_*.deb)
echo "lintian $deb:"
# lintian exits non-zero on errors (its default --fail-on level).
lintian --fail-on error --display-info "$deb"
echo "Package: $deb"
