#!/usr/bin/env bash
# The window display of the graphic programs, run whole on a private X server: the window opens
# with a 4:3 picture, letterboxed when resized, in exactly the colours of the picture the program
# drew (no blending, no blur); Ctrl+Break does not end the program, a key does, and so does
# closing the window, each with exit status 0 and nothing left running.
# Usage: window_test.sh BUILD_DIR SOURCE_DIR. Exit 77 (skipped) when the tools or the window
# support are missing.
set -u
build=$(cd "${1:?usage: window_test.sh BUILD_DIR SOURCE_DIR}" && pwd) || exit 1
source=$(cd "${2:?usage: window_test.sh BUILD_DIR SOURCE_DIR}" && pwd) || exit 1

# shellcheck source=tests/script_support.sh
source "$source/tests/script_support.sh"

for tool in Xvfb xdotool import convert script timeout; do
  command -v "$tool" >/dev/null || skip "$tool is not installed"
done
for program in egamirv cgamirv; do
  [[ -x $build/$program ]] || { echo "FAIL: $build/$program has not been built"; exit 1; }
done
built "$build" window || skip "built without SDL2"

work=$(mktemp -d)
program_pid=
cleanup() {
  [[ -n $program_pid ]] && kill "$program_pid" 2>/dev/null
  [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

start_xvfb 1280x1024 "$work"
unset MIRVAL_DISPLAY MIRVAL_TEXT_MODE MIRVAL_SPEED MIRVAL_SNAPSHOT
export SDL_VIDEODRIVER=x11
# The desktop's own libraries (the message bus, the X client) keep allocations past the end that
# a sanitizer build's leak check would report; every other test checks our code for leaks.
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0
unset WAYLAND_DISPLAY

# The colours of an image, one #RRGGBB a line, sorted.
colours() {
  convert "$1" -alpha off -colorspace sRGB -type TrueColor -depth 8 -unique-colors txt:- |
    awk 'NR > 1 { print $3 }' | sort
}
# The bounding box of an image's non-black pixels as "W H X Y" ("0 0 0 0" when all black).
content_box() {
  convert "$1" -bordercolor black -border 1 -fuzz 0 -trim -format '%w %h %X %Y' info:- 2>/dev/null |
    awk '{ x = $3 - 1; y = $4 - 1; if ($1 <= 1 && $2 <= 1) print "0 0 0 0"; else print $1, $2, x, y }'
}
size_of() { convert "$1" -format '%w %h' info:-; }
# The colours of an image, for a failure message: their count and the first few.
describe_colours() {
  colours "$1" | awk '{ if (++n <= 6) list = list " " $0 } END { print n " colours:" list (n > 6 ? " ..." : "") }'
}

# Checks that the drawn part of the snapshot of PROGRAM appears in SHOT where the picture scaled
# into the rectangle X Y W H puts it, to within the rounding of a few window pixels.
check_placed() {
  local program=$1 shot=$2 x=$3 y=$4 w=$5 h=$6 drawn shown verdict
  drawn=$(content_box "$work/$program.png")
  shown=$(content_box "$shot")
  verdict=$(awk -v drawn="$drawn" -v shown="$shown" -v x="$x" -v y="$y" -v w="$w" -v h="$h" 'BEGIN {
    split(drawn, d, " "); split(shown, s, " ")
    if (d[1] == 0) { print (s[1] == 0 ? "ok" : "something drawn on a blank picture"); exit }
    left = x + d[3] * w / 320; right = x + (d[3] + d[1]) * w / 320
    top = y + d[4] * h / 200; bottom = y + (d[4] + d[2]) * h / 200
    if (abs(s[3] - left) > 3 || abs(s[3] + s[1] - right) > 3 || abs(s[4] - top) > 3 || abs(s[4] + s[2] - bottom) > 3)
      printf "covers %dx%d+%d+%d instead of about %dx%d+%d+%d\n", s[1], s[2], s[3], s[4], right - left, bottom - top, left, top
    else print "ok"
  }
  function abs(v) { return v < 0 ? -v : v }')
  [[ $verdict == ok ]] || fail "$program: in the ${w}x${h}+${x}+${y} picture area of $(basename "$shot") the drawing $verdict"
}

# Starts PROGRAM showing in the window, writing its snapshot to SNAPSHOT (none when empty), on a
# terminal of its own so that its keys come from the window rather than from redirected input.
# Nothing is typed on that terminal: its input is a pipe that stays open and quiet (the end of
# the input would reach the program as a key).
mkfifo "$work/quiet"
exec 3<>"$work/quiet"
start() {
  (cd "$source/data" && if [[ -n $2 ]]; then export MIRVAL_SNAPSHOT=$2; fi &&
    MIRVAL_DISPLAY=window MIRVAL_SPEED=max exec script -qefc "exec $(printf %q "$build/$1")" \
    /dev/null) \
    <&3 >"$work/$1.out" 2>&1 3>&- &
  program_pid=$!
}
# The program's exit status once it ends within SECONDS, else 124 after ending it.
finish() {
  local tenths=$(($1 * 10)) status
  while kill -0 "$program_pid" 2>/dev/null && ((tenths-- > 0)); do sleep 0.1; done
  if kill -0 "$program_pid" 2>/dev/null; then
    pkill -P "$program_pid" 2>/dev/null
    kill "$program_pid"
    wait "$program_pid" 2>/dev/null
    program_pid=
    return 124
  fi
  wait "$program_pid"
  status=$?
  program_pid=
  return "$status"
}
# The id of the window titled NAME, waiting up to a few seconds for it to be shown.
find_window() {
  timeout 10 xdotool search --sync --onlyvisible --name "$1" 2>/dev/null | head -n 1
}
# Screenshots WINDOW into FILE until two shots in a row agree at size W H, for a few seconds at
# most; true when they do.
shoot_settled() {
  local window=$1 file=$2 width=$3 height=$4 last= sum
  for _ in $(seq 15); do
    if import -window "$window" "$file" 2>/dev/null && [[ $(size_of "$file") == "$width $height" ]]; then
      sum=$(convert "$file" -depth 8 rgb:- | cksum)
      [[ $sum == "$last" ]] && return 0
      last=$sum
    fi
    sleep 0.2
  done
  return 1
}
# Asks WINDOW to close as a window manager's close button does; false when it cannot.
close_window() {
  command -v python3 >/dev/null || return 1
  python3 "$(dirname "${BASH_SOURCE[0]}")/close_window.py" "$1"
}

for program in egamirv cgamirv; do
  title=${program^^}
  # Whether the program meets a failure (its report then goes to standard output).
  (cd "$source/data" && MIRVAL_DISPLAY=none timeout 10 "$build/$program") </dev/null \
    >"$work/$program.report" 2>&1

  # Shown: a 4:3 window, letterboxed when resized; Ctrl+Break does not end it, a key does. The
  # snapshot taken at the end is the picture the window must have shown, colour for colour.
  start "$program" "$work/$program.png"
  window=$(find_window "$title")
  if [[ -z $window ]]; then
    fail "$program: no window titled $title appeared"
    finish 1
    continue
  fi
  width=0 height=0
  read -r width height < <(xdotool getwindowgeometry "$window" |
    awk '/Geometry/ { sub("x", " ", $2); print $2 }')
  if ((width < 320 || height < 240 || width * 3 - height * 4 > 12 || height * 4 - width * 3 > 12)); then
    fail "$program: the window is ${width}x${height}, not 4:3"
  fi
  shoot_settled "$window" "$work/shown.png" "$width" "$height" ||
    fail "$program: no settled ${width}x${height} picture in the window"
  xdotool windowmove --sync "$window" 0 0 2>/dev/null
  xdotool windowsize --sync "$window" 1200 600 2>/dev/null
  shoot_settled "$window" "$work/wide.png" 1200 600 ||
    fail "$program: no settled picture in the window resized to 1200x600"

  xdotool windowfocus --sync "$window" 2>/dev/null
  # Waiting for a key after the card (not in a failure's key prompt), Ctrl+Break is no key. The
  # window's events come in order: once it has drawn the picture anew at a size asked for after
  # the key, it has taken the key too, and is still there.
  if [[ ! -s $work/$program.report ]]; then
    xdotool key ctrl+Pause
    xdotool windowsize --sync "$window" 1000 750 2>/dev/null
    if ! shoot_settled "$window" "$work/after-break.png" 1000 750 ||
      ! kill -0 "$program_pid" 2>/dev/null; then
      fail "$program: Ctrl+Break ended the program"
    fi
  fi
  xdotool key space
  finish 5
  status=$?
  ((status == 0)) || fail "$program: after a key the exit status is $status (124: still running)"
  xdotool search --name "$title" >/dev/null 2>&1 && fail "$program: its window is still there"

  if [[ -s $work/$program.png ]]; then
    colours "$work/$program.png" >"$work/expected"
    echo "$program: the picture has $(describe_colours "$work/$program.png")"
    for shot in shown wide; do
      [[ -s $work/$shot.png ]] || continue
      colours "$work/$shot.png" | cmp -s - "$work/expected" ||
        fail "$program: the $shot window shows $(describe_colours "$work/$shot.png")"
    done
    [[ -s $work/shown.png ]] && check_placed "$program" "$work/shown.png" 0 0 "$width" "$height"
    [[ -s $work/wide.png ]] && check_placed "$program" "$work/wide.png" 200 0 800 600
  else
    fail "$program: no snapshot of the shown picture"
  fi
  rm -f "$work/shown.png" "$work/wide.png"

  # Closing the window ends it as its normal end does.
  start "$program" ""
  window=$(find_window "$title")
  if [[ -z $window ]]; then
    fail "$program: no window titled $title appeared the second time"
    finish 1
  elif close_window "$window"; then
    finish 5
    status=$?
    ((status == 0)) ||
      fail "$program: after closing the window the exit status is $status (124: still running)"
  else
    echo "$program: the window cannot be asked to close here (python3 with libX11 needed); not checked"
    xdotool windowfocus --sync "$window" 2>/dev/null
    xdotool key space
    finish 5
  fi
done

((failures == 0)) || exit 1
echo "window display: all checks passed"
