#!/usr/bin/env bash
# The error dialog on a desktop: under Xvfb (1024x768) with a window manager,
# for the usage text, a parse failure and a message of 100 lines, a window
# titled "Syntax error!" appears while tavrel waits, lies within the screen, is
# photographed, and is dismissed with Return; then the exit status and
# standard error are checked.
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

screen_width=1024
screen_height=768
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 ${screen_width}x${screen_height}x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do [[ -s $work/display ]] && break; sleep 0.1; done
[[ -s $work/display ]] || { echo "FAIL: Xvfb did not start"; exit 1; }
export DISPLAY=":$(cat "$work/display")"
unset WAYLAND_DISPLAY
openbox >/dev/null 2>&1 &
pids+=($!)
# The window manager is up once it names the current desktop; on a loaded
# machine that takes longer than any fixed pause.
for _ in $(seq 300); do xdotool get_desktop >/dev/null 2>&1 && break; sleep 0.1; done
xdotool get_desktop >/dev/null 2>&1 || { echo "FAIL: openbox did not start"; exit 1; }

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
  local X Y WIDTH HEIGHT SCREEN
  eval "$(xdotool getwindowgeometry --shell "$window")"
  ((X >= 0 && Y >= 0 && X + WIDTH <= screen_width && Y + HEIGHT <= screen_height)) ||
    fail "the window (${WIDTH}x${HEIGHT} at $X,$Y) does not fit the ${screen_width}x${screen_height} screen"
  import -window root "$shots/dialog-$case.png"
  # A key pressed while the window is still being activated can be lost:
  # press again until tavrel ends.
  for _ in $(seq 10); do
    xdotool windowactivate --sync "$window" key Return 2>/dev/null
    timeout 3 tail --pid="$pid" -f /dev/null && break
  done
  local got=0
  if kill -0 "$pid" 2>/dev/null; then
    fail "tavrel did not end after the dialog was dismissed"
    kill "$pid" 2>/dev/null
  fi
  wait "$pid" || got=$?
  [[ $got == "$status" ]] || fail "exit status $got, expected $status"
  [[ $(cat "$work/$case.err"; echo .) == "$expected." ]] ||
    fail "standard error was: $(cat "$work/$case.err")"
  echo "ok: $case, ${WIDTH}x${HEIGHT} (screenshot $shots/dialog-$case.png)"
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

# One failure per node: the engine's messages, cut at 100 lines. Standard
# error must hold what it holds without a display.
printf '<doc>%s</doc>\n' "$(printf '<i/>%.0s' $(seq 120))" >"$work/many.xml"
cat >"$work/per-node.xsl" <<'EOF'
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
<xsl:template match="/"><xsl:for-each select="//i"><xsl:element name="{'bad name'}"/></xsl:for-each></xsl:template>
</xsl:stylesheet>
EOF
long=$(cd "$work" && DISPLAY= "$tavrel" many.xml per-node.xsl out.txt 2>&1; echo .)
long=${long%.}
lines=$(printf '%s' "$long" | wc -l)
((lines > 100)) || { case=long-message; fail "the message has only $lines lines"; }
check_dialog long-message 2 "$long" many.xml per-node.xsl out.txt

[[ -e $work/out.txt ]] && { case=output; fail "an output file was written"; }
((failures == 0)) || exit 1
echo "3 passed, 0 failed"
