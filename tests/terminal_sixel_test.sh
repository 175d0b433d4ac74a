#!/usr/bin/env bash
# The raster in sixel graphics, run whole in xterm as a VT340 with 256 colour registers on a
# private X server, 80 x 24 cells of 10 x 20 pixels: with MIRVAL_TERMINAL_GRAPHICS=sixel, and
# with auto (xterm answers that it has sixel), the screen shows the program's snapshot scaled
# sharp at 4:3 into all but the last row, centred, every pixel in its colour within sixel's whole
# percents; the failure report drawn on the raster shows the same way; a key ends the program
# with status 0 and the picture is gone from the screen given back.
# Usage: terminal_sixel_test.sh BUILD_DIR SOURCE_DIR. Exit 77 (skipped) when the tools, the
# 10x20 font or the sixel encoder are missing.
set -u
build=$(cd "${1:?usage: terminal_sixel_test.sh BUILD_DIR SOURCE_DIR}" && pwd) || exit 1
source=$(cd "${2:?usage: terminal_sixel_test.sh BUILD_DIR SOURCE_DIR}" && pwd) || exit 1

# shellcheck source=tests/script_support.sh
source "$source/tests/script_support.sh"

for tool in Xvfb xterm xdotool import convert timeout; do
  command -v "$tool" >/dev/null || skip "$tool is not installed"
done
for binary in egamirv tests/picture_check; do
  [[ -x $build/$binary ]] || { echo "FAIL: $build/$binary has not been built"; exit 1; }
done
built "$build" sixel || skip "built without libsixel"

work=$(mktemp -d)
xterm_pid=
cleanup() {
  [[ -n $xterm_pid ]] && kill "$xterm_pid" 2>/dev/null
  [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

start_xvfb 1024x768 "$work"
unset MIRVAL_DISPLAY MIRVAL_TERMINAL_GRAPHICS MIRVAL_TEXT_MODE MIRVAL_SPEED MIRVAL_SNAPSHOT
unset WAYLAND_DISPLAY COLORTERM

# The font fixes the cells at 10 x 20 pixels; xterm's border puts the first one at 3,3.
readonly columns=80 rows=24 cell_width=10 cell_height=20 origin=3

# What xterm runs: the program in DIRECTORY with the settings given, its status written when it
# ends, and then a pause that keeps the window for the last screenshot.
cat >"$work/run.sh" <<'EOF'
name=$1 directory=$2
shift 2
cd "$directory" || exit 1
# Standard error is kept apart: its line after a failure report belongs to the shell's screen.
env MIRVAL_DISPLAY=terminal "$@" "$PROGRAM" 2>"$WORK/$name.errors"
echo $? >"$WORK/$name.status"
exec sleep 60
EOF
export WORK=$work PROGRAM=$build/egamirv

# start NAME DIRECTORY SETTINGS...: xterm as a VT340 with enough colour registers, running the
# program; true once its window is up.
start() {
  local name=$1
  xterm -ti vt340 -fn 10x20 -geometry ${columns}x${rows}+0+0 -bg black -fg white \
    -xrm 'XTerm*numColorRegisters: 256' -xrm 'XTerm*decTerminalID: vt340' \
    -e sh "$work/run.sh" "$@" >"$work/$name.xterm" 2>&1 &
  xterm_pid=$!
  window=$(timeout 10 xdotool search --sync --onlyvisible --pid "$xterm_pid" 2>/dev/null | head -n 1)
  if grep -qi "cannot load font" "$work/$name.xterm"; then skip "the 10x20 font is not installed"; fi
  [[ -n $window ]] || { fail "$name: no xterm window appeared"; return 1; }
}
stop() {
  kill "$xterm_pid" 2>/dev/null
  wait "$xterm_pid" 2>/dev/null
  xterm_pid=
}
# Screenshots the screen into FILE once two shots in a row agree and the picture is not all black.
shoot_settled() {
  local file=$1 last= sum
  for _ in $(seq 50); do
    if import -window root -crop 820x500+0+0 +repage "$file" 2>/dev/null; then
      sum=$(convert "$file" -depth 8 rgb:- | cksum)
      if [[ $sum == "$last" ]] && [[ $(convert "$file" -format '%[fx:maxima]' info:) != 0 ]]; then
        return 0
      fi
      last=$sum
    fi
    sleep 0.2
  done
  return 1
}
wait_status() {
  for _ in $(seq 100); do
    [[ -s $work/$1.status ]] && return 0
    sleep 0.1
  done
  return 1
}

# blank_after FILE: true once the screen but for the cursor's cell (top left) is blank, looked at
# every 0.1 s for up to 5 s; FILE holds the last look.
blank_after() {
  for _ in $(seq 50); do
    import -window root -crop 800x460+$((origin + cell_width))+$origin +repage "$1" 2>/dev/null &&
      [[ $(convert "$1" -format '%[fx:maxima]' info:) == 0 ]] && return 0
    sleep 0.1
  done
  return 1
}

# check NAME STATUS DIRECTORY SETTINGS...: the program's picture on the screen is its
# snapshot, and a key ends it with STATUS.
check() {
  local name=$1 status=$2 directory=$3
  shift 3
  start "$name" "$directory" MIRVAL_SNAPSHOT="$work/$name.png" "$@" || return
  if ! shoot_settled "$work/$name-shown.png"; then
    fail "$name: the screen did not settle on a picture"
    stop
    return
  fi
  xdotool windowfocus --sync "$window" key x 2>/dev/null
  if ! wait_status "$name"; then
    fail "$name: a key did not end the program"
    stop
    return
  fi
  [[ $(cat "$work/$name.status") == "$status" ]] ||
    fail "$name: exit status $(cat "$work/$name.status"), not $status"
  local verdict
  verdict=$("$build/tests/picture_check" "$work/$name-shown.png" "$work/$name.png" $origin $origin \
    $((columns * cell_width)) $(((rows - 1) * cell_height)) 2)
  [[ $? == 0 ]] || fail "$name: $verdict"
  echo "$name: $verdict"
  # The screen given back is the shell's again (blank but for the cursor, top left), without the
  # picture, once xterm has drawn what the program wrote last: looked at until it is, for 5 s.
  blank_after "$work/$name-after.png" || fail "$name: something is left on the screen given back"
  if [[ -n ${MIRVAL_KEEP_SCREENSHOTS:-} ]]; then
    cp "$work/$name-shown.png" "$work/$name-after.png" "$MIRVAL_KEEP_SCREENSHOTS/"
  fi
  stop
}

mkdir -p "$work/empty"
check sixel 0 "$source/data" MIRVAL_TERMINAL_GRAPHICS=sixel MIRVAL_SPEED=max
check auto 0 "$source/data" MIRVAL_SPEED=4
# No font anywhere: the failure report is drawn on the raster, and its line goes to stderr.
check failure-report 1 "$work/empty" MIRVAL_TERMINAL_GRAPHICS=sixel MIRVAL_DATA=
grep -q "^egamirv: MIRVAL3.PCX not found" "$work/failure-report.errors" ||
  fail "failure-report: standard error says $(head -c 200 "$work/failure-report.errors")"

[[ $failures -eq 0 ]]
