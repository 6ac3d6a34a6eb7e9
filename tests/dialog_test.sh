#!/usr/bin/env bash
# The error dialog on a desktop: under Xvfb with a window manager, for the
# usage text and for a parse failure, a window titled "Syntax error!" appears
# while tavrel waits, is photographed, and is dismissed with Return; then the
# exit status and standard error are checked.
#   dialog_test.sh TAVREL SCREENSHOT_FOLDER
set -u
tavrel=$1
shots=$2

for tool in Xvfb xdotool import openbox; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (scripts/install-deps --test)"; exit 1; }
done
if ! /sbin/ldconfig -p | grep -q 'libgtk-3\.so\.0'; then
  echo "GTK 3 is not installed: no dialog to test"
  exit 77
fi

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 800x300x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do [[ -s $work/display ]] && break; sleep 0.1; done
[[ -s $work/display ]] || { echo "FAIL: Xvfb did not start"; exit 1; }
export DISPLAY=":$(cat "$work/display")"
unset WAYLAND_DISPLAY
openbox >/dev/null 2>&1 &
pids+=($!)
sleep 1

failures=0
fail() { echo "FAIL ($case): $*"; failures=$((failures + 1)); }

# check_dialog NAME STATUS EXPECTED_STDERR ARGS...
check_dialog() {
  case=$1 status=$2 expected=$3
  shift 3
  (cd "$work" && exec "$tavrel" "$@" 2>"$work/$case.err") &
  local pid=$!
  local window
  window=$(timeout 30 xdotool search --sync --name '^Syntax error!$' 2>/dev/null | head -n 1)
  if [[ -z $window ]]; then
    fail "no window titled 'Syntax error!'"
    kill "$pid" 2>/dev/null
    wait "$pid"
    return
  fi
  sleep 1  # let it draw
  kill -0 "$pid" 2>/dev/null || fail "tavrel exited while its dialog was open"
  import -window root "$shots/dialog-$case.png"
  xdotool windowactivate --sync "$window" key Return 2>/dev/null
  local got=0
  timeout 30 tail --pid="$pid" -f /dev/null || fail "tavrel did not end after the dialog was dismissed"
  wait "$pid" || got=$?
  [[ $got == "$status" ]] || fail "exit status $got, expected $status"
  [[ $(cat "$work/$case.err"; echo .) == "$expected." ]] ||
    fail "standard error was: $(cat "$work/$case.err")"
  echo "ok: $case (screenshot $shots/dialog-$case.png)"
}

usage='Syntax error!
Tavrel takes 3 params: XMLfile XSLfile outputFile
XMLfile and XSLfile paths are either absolute, or else relative to the
current folder or else (final try) relative to the executable'"'"'s location
'
check_dialog usage 1 "$usage"

printf '<a>\n<b></a>\n' >"$work/bad.xml"
failure="Syntax error!
Opening and ending tag mismatch: b line 2 and a

url=$work/bad.xml
line=2
"
check_dialog parse-failure 2 "$failure" bad.xml style.xsl out.txt

[[ -e $work/out.txt ]] && fail "an output file was written"
((failures == 0)) || exit 1
echo "2 passed, 0 failed"
