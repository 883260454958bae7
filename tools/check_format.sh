#!/usr/bin/env bash
# Checks that every C++ file of the tree is laid out as .clang-format says
# (the clang-format of Debian's package); prints the files that are not and
# fails. `bash tools/check_format.sh --fix` lays them out instead.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files '*.cpp' '*.h' 2>/dev/null ||
  find src tests benchmarks fuzz tools -name '*.cpp' -o -name '*.h')
if [ "${1:-}" = "--fix" ]; then
  clang-format -i "${files[@]}"
  exit 0
fi
if ! clang-format --dry-run -Werror "${files[@]}" 2>/tmp/velko-format.$$; then
  grep -o '^[^:]*\.\(cpp\|h\):' /tmp/velko-format.$$ | sort -u | sed 's/:$//; s/^/not formatted: /'
  rm -f /tmp/velko-format.$$
  echo "format: run bash tools/check_format.sh --fix" >&2
  exit 1
fi
rm -f /tmp/velko-format.$$
echo "format: every C++ file as .clang-format says"
