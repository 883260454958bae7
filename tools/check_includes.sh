#!/usr/bin/env bash
# Checks the layering of src/: a file includes only headers of its own folder
# or of a folder below it, and no modules depend on each other in a circle.
# A module is a header with its implementation files: foo.h, foo.cpp and the
# platform's foo_posix.cpp, foo_windows.cpp and foo_host.h count as one, so
# that foo.cpp -> bar.h and bar.cpp -> foo.h is a cycle.
# Prints every upward include and any cycle, and fails on either.
set -euo pipefail
cd "$(dirname "$0")/../src"

# The folders from the bottom up; a folder may include from itself and those before it.
order=(platform ui fido storage config reader export frame)

declare -A rank
for i in "${!order[@]}"; do rank[${order[$i]}]=$i; done

module() {
  local m=${1%.*}
  m=${m%_posix}
  m=${m%_windows}
  echo "${m%_host}"
}

failed=0
edges=$(mktemp)
trap 'rm -f "$edges"' EXIT

while IFS= read -r file; do
  folder=${file%%/*}
  from=$(module "$file")
  [[ -n ${rank[$folder]+x} ]] || { echo "src/$file: folder '$folder' has no place in the order"; failed=1; continue; }
  while IFS= read -r included; do
    [[ -f $included ]] || continue  # system and test headers
    target=${included%%/*}
    to=$(module "$included")
    if [[ -z ${rank[$target]+x} ]] || ((rank[$target] > rank[$folder])); then
      echo "src/$file includes $included: $folder may not depend on $target"
      failed=1
    fi
    [[ $to != "$from" ]] && echo "$from $to" >>"$edges"
  done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
done < <(find . -path ./main.cpp -prune -o \( -name '*.cpp' -o -name '*.h' \) -print | sed 's#^\./##' | sort)

# tsort names every file on a cycle of includes on its standard error.
if ! tsort "$edges" >/dev/null 2>"$edges.loops"; then
  echo "include cycle:"
  grep -v '^tsort: .*input contains a loop' "$edges.loops" | sed 's/^tsort: /  /'
  failed=1
fi
rm -f "$edges.loops"

if ((failed)); then
  echo "The folders depend downward only: ${order[*]}"
  exit 1
fi
echo "includes: every folder depends downward only, no cycles"
