#!/usr/bin/env bash
# Runs a Windows program under Wine for ctest: wine_retry.sh WINE PROGRAM ARGS...
# Wine itself now and then fails to start a process ("failed to map the shared
# user data": the address it needs was taken at random), before any of the
# program has run. Such a start is made again, up to three times; whatever the
# program itself does counts as it is.
set -u
wine=$1
shift
err=$(mktemp)
trap 'rm -f "$err"' EXIT
rc=0
for attempt in 1 2 3; do
  "$wine" "$@" 2>"$err"
  rc=$?
  if [ "$rc" -ne 0 ] && [ "$attempt" -lt 3 ] && grep -q "failed to map the shared user data" "$err"; then
    continue
  fi
  break
done
cat "$err" >&2
exit "$rc"
