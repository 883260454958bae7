#!/usr/bin/env bash
# Builds the Debian package of Velko: a Release build in build-pkg, cpack -G DEB,
# then lintian over the .deb; fails when lintian reports an error.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/deps.sh
dir=build-pkg
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELKO_WERROR=OFF -DVELKO_SANITIZE=OFF >/dev/null
cmake --build "$dir" --target velko velko_docs
rm -f "$dir"/velko_*.deb
(cd "$dir" && cpack -G DEB)
deb=$(ls "$dir"/velko_*.deb)
echo "lintian $deb:"
# lintian exits non-zero on errors (its default --fail-on level).
lintian --fail-on error --display-info "$deb"
echo "Package: $deb"
