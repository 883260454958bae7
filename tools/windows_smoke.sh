#!/usr/bin/env bash
# Smoke test of the Windows build: velko.exe under Wine in tmux at 80x25 on a
# demo point written by the demo generator and configured by velko.exe
# /NewConfig. The title screen appears, a menu opens and closes, the clock
# ticks, Alt+E and typed umlauts arrive, and the end gives exit code 0. Lines
# with umlauts outside the full screen come out right on code page 850 and
# as UTF-8 in a file; a point reached through a path of over 400 characters
# works. With velko_keys.exe in the build directory, a few keys are checked
# one by one; with velko_lock.exe, a start-up dialog of the plain phase
# answers a key and the fatal line after the full screen is repeated; with
# the installer in dist/, it is installed (msiexec /i /qn), the installed
# velko.exe configures a point on Wine's drive C: and shows its title screen,
# and it is removed again (msiexec /x /qn); with velko_tests.exe, the console
# backend's tests run in a console.
#
#   tools/windows_smoke.sh <Windows build dir>
#
# The demo generator is the host build's (build/velko_demo, built when
# missing; VELKO_DEMO_TOOL names another). Waits poll the screen until a text
# appears or a time limit passes. Only texts are checked: Wine's console maps
# colours loosely and drops tmux's Home and End keys.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
if [ $# -ne 1 ] || [ ! -d "$1" ]; then
  echo "usage: $0 <Windows build dir>" >&2
  exit 2
fi
build=$(cd "$1" && pwd)
velko_exe=$build/velko.exe
keys_exe=$build/velko_keys.exe
[ -f "$velko_exe" ] || { echo "FAIL: $velko_exe is missing" >&2; exit 1; }
for tool in tmux wine wineserver wineboot; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed" >&2; exit 1; }
done
demo_tool=${VELKO_DEMO_TOOL:-$root/build/velko_demo}
if [ ! -x "$demo_tool" ] && [ -z "${VELKO_DEMO_TOOL:-}" ]; then
  cmake -S "$root" -B "$root/build" -G Ninja >/dev/null
  cmake --build "$root/build" --target velko_demo >/dev/null
fi
[ -x "$demo_tool" ] || { echo "FAIL: no demo generator at $demo_tool" >&2; exit 1; }

started=$SECONDS
work=$build/smoke
rm -rf "$work"
mkdir -p "$work"
export WINEPREFIX=$work/wineprefix
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"
export LANG=C.UTF-8 LC_ALL=C.UTF-8
socket=velko-smoke-$$
session=velko

# Everything ends with the script; the prefix (some 700 MB of Wine's DLLs)
# goes, the demo point and the outputs stay for a look after a failure.
cleanup() {
  tmux -L "$socket" kill-server >/dev/null 2>&1 || true
  wineserver -k >/dev/null 2>&1 || true
  wineserver -w >/dev/null 2>&1 || true
  rm -rf "$WINEPREFIX"
}
trap cleanup EXIT

# Wine's background processes, detached, before the first program runs.
mkdir -p "$WINEPREFIX"
wineserver -p </dev/null >/dev/null 2>&1
wineboot -i </dev/null >/dev/null 2>&1

# A session that lives as long as the script: killing the session of one
# step then never empties the server, which would end it while the next
# step's new-session is already talking to it ("server exited unexpectedly").
tmux -L "$socket" -f /dev/null new-session -d -s keeper -x 80 -y 25 "exec sleep 3600"

screen=""
capture() { screen=$(tmux -L "$socket" capture-pane -p -t "$session" 2>/dev/null || true); }
line() { sed -n "$1p" <<<"$screen"; }
keys() { tmux -L "$socket" send-keys -t "$session" "$@"; }
typed() { tmux -L "$socket" send-keys -t "$session" -l "$1"; }

pass() { echo "PASS: $1"; }
fail() {
  echo "FAIL: $1"
  if [ -n "$screen" ]; then
    echo "--- screen ---"
    echo "$screen"
    echo "--------------"
  fi
  exit 1
}

# Polls the screen until it holds the text (true) or `limit` seconds pass.
wait_for() {
  local text=$1 limit=${2:-30}
  local end=$((SECONDS + limit))
  while :; do
    capture
    [[ $screen == *"$text"* ]] && return 0
    ((SECONDS < end)) || return 1
    sleep 0.1
  done
}

# Polls the screen until the text is gone (true) or `limit` seconds pass.
wait_gone() {
  local text=$1 limit=${2:-30}
  local end=$((SECONDS + limit))
  while :; do
    capture
    [[ $screen != *"$text"* ]] && return 0
    ((SECONDS < end)) || return 1
    sleep 0.1
  done
}

# Runs a Windows program in a fresh tmux session at 80x25 in a directory.
# After it ends the pane shows "VELKO-EXIT=<code>". Only the current
# directory counts as Velko's home (drives C:-E: unmapped); Z:, where Wine
# shows the host's root, is mapped onto itself.
cat >"$work/run.sh" <<'EOF'
#!/bin/sh
cd "$1" || exit 1
shift
env -u VELKO_DRIVE_C -u VELKO_DRIVE_D -u VELKO_DRIVE_E VELKO_DRIVE_Z='Z:\' wine "$@"
echo "VELKO-EXIT=$?"
exec sleep 600
EOF
# start_as <session> <dir> <program> [arguments]
start_as() {
  local name=$1 dir=$2
  shift 2
  local words="" word
  for word in "$@"; do words="$words '$word'"; done
  tmux -L "$socket" kill-session -t "$name" >/dev/null 2>&1 || true
  tmux -L "$socket" -f /dev/null new-session -d -s "$name" -x 80 -y 25 \
    -e TERM=tmux-256color "env TERM=tmux-256color sh '$work/run.sh' '$dir'$words"
  tmux -L "$socket" set-option -t "$name" window-size manual >/dev/null
  tmux -L "$socket" resize-window -t "$name" -x 80 -y 25 >/dev/null
}
start() { start_as "$session" "$@"; }

exit_code() { sed -n 's/.*VELKO-EXIT=\([0-9]*\).*/\1/p' <<<"$screen" | head -n 1; }

# --- the demo point ------------------------------------------------------------
demo=$work/demo
mkdir -p "$demo"
"$demo_tool" "$demo" >/dev/null || fail "the demo generator could not write $demo"
set +e
(cd "$demo" && env -u VELKO_DRIVE_C -u VELKO_DRIVE_D -u VELKO_DRIVE_E VELKO_DRIVE_Z="Z:\\" \
  wine "$velko_exe" /NewConfig </dev/null >"$work/newconfig.txt" 2>&1)
code=$?
set -e
if [ $code -ne 0 ]; then
  screen=$(cat "$work/newconfig.txt")
  fail "velko.exe /NewConfig with redirected input and output: exit code $code"
fi
grep -q "Lese CONFIG.VLK" "$work/newconfig.txt" || {
  screen=$(cat "$work/newconfig.txt")
  fail "velko.exe /NewConfig wrote no start-up lines to the redirected output"
}
pass "velko.exe /NewConfig configured the demo point (redirected output, exit code 0)"

# --- velko.exe in the terminal -------------------------------------------------
lock_exe=$build/velko_lock.exe
start "$demo" "$velko_exe"
wait_for "Löschen der Benutzeridentifizierung" || fail "the title screen did not appear"
[[ $(line 1) == " ♦ Velko v0.07"* ]] || fail "the title line is not ' ♦ Velko v0.07'"
[[ $screen == *"HAUPTMENÜ"* && $(line 5) == *"Abmelden █   Mail   █  Config"* ]] ||
  fail "the main menu bar is not shown"
pass "title screen and main menu shown"

clock_of() { grep -o '[0-2][0-9]:[0-5][0-9]:[0-5][0-9]' <<<"$1" | head -n 1; }
first=$(clock_of "$(line 4)")
[ -n "$first" ] || fail "no time in the status frame"
ticked=""
end=$((SECONDS + 30))
while ((SECONDS < end)); do
  capture
  now=$(clock_of "$(line 4)")
  if [ -n "$now" ] && [ "$now" != "$first" ]; then
    ticked=$now
    break
  fi
  sleep 0.2
done
[ -n "$ticked" ] || fail "the clock did not tick (still $first)"
pass "the clock ticks ($first -> $ticked)"

keys Right
keys Right
keys Down
wait_for "Areas konfigurieren" || fail "the Config menu did not open"
keys Escape
wait_gone "Areas konfigurieren" || fail "Esc did not close the Config menu"
pass "the Config menu opens and closes"

typed c
wait_for "Point konfigurieren" || fail "the Config menu did not open with 'c'"
keys Enter
wait_for "POINT EINSTELLUNGEN" || fail "the point menu did not open"
keys Enter
wait_for "[Alt][E] Edit" || fail "the link list did not open"
keys M-e
wait_for "Angerufenes System" || fail "Alt+E did not open the link form"
pass "Alt+E arrives (the link form opened)"
keys C-y
typed "Bäckerei Öhringen"
wait_for "Angerufenes System : Bäckerei Öhringen" || fail "the typed umlauts did not arrive"
pass "typed umlauts arrive (ä, Ö in the form field)"
keys Escape
wait_gone "Angerufenes System" || fail "Esc did not leave the link form"

for _ in 1 2 3 4 5; do
  keys Escape
  wait_for "Möchten Sie wirklich das Programm verlassen?" 3 && break
done
[[ $screen == *"Möchten Sie wirklich das Programm verlassen?"* ]] ||
  fail "Esc did not lead to the end question"
typed j
wait_for "VELKO-EXIT=" || fail "velko.exe did not end"
code=$(exit_code)
[ "$code" = 0 ] || fail "velko.exe ended with exit code $code"
[[ $screen == *"Velko! v0.07 beendet."* ]] || fail "the end line is not on the normal screen"
pass "the end: normal screen back, exit code 0"

# --- keys one by one, as the keyboard layer decodes them ------------------------
if [ -f "$keys_exe" ]; then
  mkdir -p "$work/keys"
  start "$work/keys" "$keys_exe"
  count=0
  while IFS='|' read -r name literal want; do
    count=$((count + 1))
    if [ "$literal" = 1 ]; then typed "$name"; else keys "$name"; fi
    end=$((SECONDS + 30))
    while :; do
      capture
      [[ $(line 1) == "$count:"* ]] && break
      ((SECONDS < end)) || fail "key $name did not arrive"
      sleep 0.05
    done
    got=$(line 1 | sed 's/ *$//')
    [ "$got" = "$count: $want" ] || fail "key $name came as '${got#*: }', not '$want'"
  done <<'EOF'
M-e|0|30 12
M-z|0|30 2C
ä|1|84
Ö|1|99
ß|1|E1
Up|0|30 48
PageDown|0|30 51
C-PageUp|0|30 84
F1|0|30 3B
F12|0|30 86
Enter|0|0D
Escape|0|1B
C-y|0|19
EOF
  pass "velko_keys.exe: Alt+E, Alt+Z, ä, Ö, ß, cursor, function, Enter, Esc and Ctrl keys arrive"
  typed "~"
  wait_for "VELKO-EXIT=" || fail "velko_keys.exe did not end"
  code=$(exit_code)
  [ "$code" = 0 ] || fail "velko_keys.exe ended with exit code $code"
fi

# --- a dialog of the plain phase waits for a key ---------------------------------
if [ -f "$lock_exe" ]; then
  # Another process writes CONFIG.VLK: the start-up shows the conflict as
  # plain lines and retries once a second until a key breaks it off.
  start_as holder "$demo" "$lock_exe" config.vlk 60
  end=$((SECONDS + 30))
  until tmux -L "$socket" capture-pane -p -t holder 2>/dev/null | grep -q locked; do
    ((SECONDS < end)) || fail "velko_lock.exe did not take CONFIG.VLK"
    sleep 0.1
  done
  start "$demo" "$velko_exe"
  wait_for "von Ihnen per Tastendruck abgebrochen wird." ||
    fail "the sharing conflict was not shown in the plain phase"
  typed x
  wait_for "Drücken Sie bitte eine beliebige Taste" || fail "a key did not break off the retries"
  typed x
  wait_for "VELKO-EXIT=" || fail "velko.exe did not end after the conflict"
  code=$(exit_code)
  [ "$code" = 1 ] || fail "velko.exe ended with exit code $code after the conflict, not 1"
  [[ $screen == *"CONFIG.VLK konnte nicht geöffnet werden."* ]] ||
    fail "the fatal line of the conflict is missing"
  tmux -L "$socket" kill-session -t holder >/dev/null 2>&1 || true
  pass "plain phase: the conflict dialog shows as plain lines and a key breaks off its retries"
fi

# Ends the velko.exe of the session through its end question ("j").
quit_velko() {
  for _ in 1 2 3 4 5 6; do
    keys Escape
    wait_for "Möchten Sie wirklich das Programm verlassen?" 3 && break
  done
  [[ $screen == *"Möchten Sie wirklich das Programm verlassen?"* ]] ||
    fail "$1: Esc did not lead to the end question"
  typed j
  wait_for "VELKO-EXIT=" || fail "$1: velko.exe did not end"
  code=$(exit_code)
  [ "$code" = 0 ] || fail "$1: velko.exe ended with exit code $code"
}

# The Windows path of a host path (Wine shows the host's root as Z:).
winpath() { printf 'Z:%s' "$(tr / '\\' <<<"$1")"; }
velko_win=$(winpath "$velko_exe")

# --- lines outside the full screen: umlauts on the console and redirected ------
# The start-up lines of --help on the German OEM code page (850, set by cmd's
# chcp), and UTF-8 when redirected into a file.
start "$demo" cmd /c "chcp 850 >nul & $velko_win --help & chcp"
wait_for "VELKO-EXIT=" || fail "velko.exe --help did not end"
[[ $screen == *"Active code page: 850"* ]] || fail "cmd's chcp did not set code page 850"
[[ $screen == *"/NewConfig        legt CONFIG.VLK neu an, übernimmt die Einstellungen"* ]] ||
  fail "the help lines are not right on code page 850"
(cd "$demo" && wine "$velko_exe" --help >"$work/help.txt" 2>&1) || fail "velko.exe --help > file failed"
grep -q "übernimmt die Einstellungen" "$work/help.txt" || {
  screen=$(cat "$work/help.txt")
  fail "the redirected help lines are not UTF-8"
}
pass "start-up lines with umlauts: right on code page 850, UTF-8 in a file"

if [ -f "$lock_exe" ]; then
  # The line main repeats after the full screen: the area chooser of the
  # reader meets the area cache held by another process, a key breaks off
  # the retries, and the fatal line comes again on the normal screen (code
  # page 850), or as UTF-8 where standard error goes into a file. The cache
  # is made first.
  start "$demo" "$velko_exe"
  wait_for "Löschen der Benutzeridentifizierung" || fail "the title screen did not appear"
  keys Right
  wait_for "Der Velko!-Editor" || fail "the Mail menu did not open"
  keys Enter
  end=$((SECONDS + 30))
  until [ -n "$(find "$demo" -maxdepth 2 -iname areabase.vlk)" ]; do
    ((SECONDS < end)) || fail "the reader did not build AREABASE.VLK"
    sleep 0.1
  done
  wait_gone "Der Velko!-Editor" || fail "the reader did not open"
  quit_velko "reader"
  for redirected in no yes; do
    if [ $redirected = yes ]; then
      start "$demo" cmd /c "chcp 850 >nul & $velko_win 2>$(winpath "$work/stderr.txt")"
    else
      start "$demo" cmd /c "chcp 850 >nul & $velko_win"
    fi
    wait_for "Löschen der Benutzeridentifizierung" || fail "the title screen did not appear"
    # Held only now: the start-up checks the cache too.
    start_as holder "$demo" "$lock_exe" 'MAILBASE\AREABASE.VLK' 60
    end=$((SECONDS + 30))
    until tmux -L "$socket" capture-pane -p -t holder 2>/dev/null | grep -q locked; do
      ((SECONDS < end)) || fail "velko_lock.exe did not take AREABASE.VLK"
      sleep 0.1
    done
    keys Right
    wait_for "Der Velko!-Editor" || fail "the Mail menu did not open"
    keys Enter
    wait_for "Nachricht #" || fail "the reader did not open"
    typed 0  # the area chooser reads the cache
    wait_for "Zugriffskonflikt" || fail "the area chooser showed no sharing conflict"
    typed x
    wait_for "A C H T U N G" || fail "a key did not break off the retries"
    typed x
    wait_for "VELKO-EXIT=" || fail "velko.exe did not end after the conflict"
    code=$(exit_code)
    [ "$code" = 1 ] || fail "velko.exe ended with exit code $code after the conflict, not 1"
    tmux -L "$socket" kill-session -t holder >/dev/null 2>&1 || true
    if [ $redirected = yes ]; then
      grep -qx "FEHLER: AREABASE.VLK kann nicht geöffnet werden." "$work/stderr.txt" || {
        screen=$(cat "$work/stderr.txt")
        fail "the repeated fatal line is not UTF-8 in the file"
      }
    else
      [[ $screen == *"FEHLER: AREABASE.VLK kann nicht geöffnet werden."* ]] ||
        fail "the repeated fatal line is not right on the normal screen (code page 850)"
    fi
  done
  pass "the fatal line after the full screen: right on code page 850, UTF-8 in a file"
fi

# --- a point more than 400 characters deep --------------------------------------
# Drive D: mapped onto a directory whose path is over 400 characters long; the
# point lies in D:\QUORIX\ and names its mail base D:\QUORIX, so that every
# file Velko opens has a path far beyond 260 characters.
deep=$work/long
while [ ${#deep} -lt 420 ]; do deep=$deep/Verzeichnis-mit-einem-recht-langen-Namen; done
mkdir -p "$deep" "$work/elsewhere"
"$demo_tool" "$deep/QUORIX" 'D:\QUORIX' >/dev/null || fail "the demo generator could not write $deep"
deep_win=$(winpath "$deep")
set +e
(cd "$work/elsewhere" && VELKO_DRIVE_D=$deep_win VELKO_DRIVE_Z='Z:\' \
  wine "$velko_exe" /NewConfig </dev/null >"$work/deep.txt" 2>&1)
code=$?
set -e
screen=$(cat "$work/deep.txt")
[ $code -eq 0 ] || fail "velko.exe /NewConfig on the deep point: exit code $code"
[[ $screen == *'Suche: D:\QUORIX\CONFIG.VLK, D:\QUORIX\BOSSNODE.KEY gefunden.'* ]] ||
  fail "the deep point was not found as D:\\QUORIX\\"
[ -n "$(find "$deep/QUORIX" -maxdepth 1 -iname config.vlk)" ] || fail "no CONFIG.VLK at the deep point"
start "$work/elsewhere" cmd /c "set VELKO_DRIVE_D=$deep_win& $velko_win"
wait_for "Löschen der Benutzeridentifizierung" || fail "the title screen did not appear on the deep point"
keys Right
wait_for "Der Velko!-Editor" || fail "the Mail menu did not open"
keys Enter
end=$((SECONDS + 30))
until [ -n "$(find "$deep/QUORIX/MAILBASE" -maxdepth 1 -iname areabase.vlk)" ]; do
  ((SECONDS < end)) || fail "the reader did not build AREABASE.VLK at the deep point"
  sleep 0.1
done
wait_gone "Der Velko!-Editor" || fail "the reader did not open on the deep point"
quit_velko "deep point"
pass "a point at a path of ${#deep_win}+ characters: found, configured, read, its cache written"

# --- the installer ---------------------------------------------------------------
# Installed quietly, velko.exe under Program Files\Velko is found through the
# user's PATH and configures a demo point at C:\QUORIX\ (Wine's own drive C:,
# unmapped) from an empty directory; its title screen comes; removed again,
# the files and the PATH entry are gone.
msi=$(ls "$build"/dist/velko-*-x64.msi 2>/dev/null | head -n 1)
if [ -n "$msi" ]; then
  programs="$WINEPREFIX/drive_c/Program Files/Velko"
  path_value() { wine reg query 'HKCU\Environment' /v Path 2>/dev/null | tr -d '\r' | grep -i 'Path' || true; }
  wine msiexec /i "$(winpath "$msi")" /qn </dev/null >/dev/null 2>&1 ||
    fail "msiexec /i $(basename "$msi") /qn failed"
  for f in velko.exe LICENSE.txt LIESMICH.txt; do
    [ -f "$programs/$f" ] || fail "the installer put no $f into Program Files\\Velko"
  done
  cmp -s "$programs/velko.exe" "$velko_exe" || fail "the installed velko.exe is not the release build"
  [[ $(path_value) == *'C:\Program Files\Velko'* ]] || fail "the user's PATH lacks C:\\Program Files\\Velko"
  pass "msiexec /i: velko.exe, LICENSE.txt and LIESMICH.txt in Program Files\\Velko, PATH set"

  "$demo_tool" "$WINEPREFIX/drive_c/QUORIX" 'C:\QUORIX' >/dev/null || fail "no demo point at C:\\QUORIX"
  mkdir -p "$work/empty"
  set +e
  (cd "$work/empty" && env -u VELKO_DRIVE_C -u VELKO_DRIVE_D -u VELKO_DRIVE_E \
    wine cmd /c "velko.exe /NewConfig" </dev/null >"$work/installed.txt" 2>&1)
  code=$?
  set -e
  screen=$(cat "$work/installed.txt")
  [ $code -eq 0 ] || fail "the installed velko.exe /NewConfig (through PATH): exit code $code"
  [[ $screen == *'Suche: C:\QUORIX\CONFIG.VLK, C:\QUORIX\BOSSNODE.KEY gefunden.'* ]] ||
    fail "the installed velko.exe did not find the point on the real drive C:"
  [ -n "$(find "$WINEPREFIX/drive_c/QUORIX" -maxdepth 1 -iname config.vlk)" ] ||
    fail "no CONFIG.VLK in C:\\QUORIX"
  start "$work/empty" cmd /c velko.exe
  wait_for "Löschen der Benutzeridentifizierung" || fail "the installed velko.exe showed no title screen"
  [[ $(line 1) == " ♦ Velko v$(cat "$root/VERSION")"* ]] ||
    fail "the title line of the installed velko.exe names another version"
  quit_velko "installed velko.exe"
  pass "the installed velko.exe (through PATH) configures C:\\QUORIX\\ and shows its title screen"

  wine msiexec /x "$(winpath "$msi")" /qn </dev/null >/dev/null 2>&1 || fail "msiexec /x /qn failed"
  [ ! -e "$programs" ] || fail "Program Files\\Velko is still there after msiexec /x: $(ls "$programs")"
  [[ $(path_value) != *'Velko'* ]] || fail "the PATH entry is still there: $(path_value)"
  pass "msiexec /x: the files and the PATH entry are gone"
fi

# --- the console backend's own tests, which need a console --------------------
tests_exe=$build/velko_tests.exe
if [ -f "$tests_exe" ]; then
  mkdir -p "$work/console"
  cat >"$work/console/run.sh" <<'EOF'
#!/bin/sh
wine "$1" --gtest_filter='WindowsConsole*' --gtest_output=xml:console_test.xml
echo "VELKO-EXIT=$?"
exec sleep 600
EOF
  tmux -L "$socket" kill-session -t "$session" >/dev/null 2>&1 || true
  tmux -L "$socket" -f /dev/null new-session -d -s "$session" -x 80 -y 25 -c "$work/console" \
    -e TERM=tmux-256color "env TERM=tmux-256color sh run.sh '$tests_exe'"
  wait_for "VELKO-EXIT=" 120 || fail "velko_tests.exe --gtest_filter='WindowsConsole*' did not end"
  code=$(exit_code)
  if [ "$code" != 0 ] || grep -q 'skipped="[1-9]' "$work/console/console_test.xml"; then
    screen=$(grep -o 'message="[^"]*"' "$work/console/console_test.xml" 2>/dev/null || true)
    fail "the console backend tests in a console (exit code $code, or some skipped)"
  fi
  pass "the console backend tests pass in a console (key events, screen buffer, cursor, notice)"
fi

echo "PASS: Windows smoke test ($((SECONDS - started)) s)"
