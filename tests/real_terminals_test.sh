#!/usr/bin/env bash
# The raster in real terminals, as a person sees it: egamirv in kitty, Konsole, mlterm, foot and
# xterm as a VT340, each at 80 x 24 and 200 x 60 cells, hurried (MIRVAL_SPEED=max) and at the
# default pace, each on a private X server (foot in a nested Wayland compositor on it). The
# finished card on the screen is compared pixel for pixel with the snapshot, the picture fitted
# into the terminal's cells as the presenter fits it, black around it (sixel within its whole
# percents): a wrong pixel anywhere, a stripe beside the picture included, fails. The terminals'
# own background is not black, so that a pixel an image leaves to the terminal shows.
# Then tmux and GNU screen (tests/multiplexer_check.py): the title as it was, no 24-bit colour
# inside screen, the prompt at the start of a line after the run; and on a pseudo-terminal, runs
# with LC_ALL=C: no byte above 127.
# Usage: real_terminals_test.sh BUILD_DIR SOURCE_DIR [TERMINAL...]. Exit 77 (skipped) when a tool
# is missing, unless CI=true, where that fails. MIRVAL_KEEP_SCREENSHOTS=DIR keeps the screenshots.
set -u
build=$(cd "${1:?usage: real_terminals_test.sh BUILD_DIR SOURCE_DIR}" && pwd) || exit 1
source=$(cd "${2:?usage: real_terminals_test.sh BUILD_DIR SOURCE_DIR}" && pwd) || exit 1
shift 2
wanted=("$@")

# shellcheck source=tests/script_support.sh
source "$source/tests/script_support.sh"

missing() {
  if [[ ${CI:-} == true ]]; then
    echo "FAIL: $*"
    exit 1
  fi
  skip "$*"
}
for tool in Xvfb xdotool import convert timeout python3 kitty konsole mlterm xterm weston foot \
  tmux screen; do
  command -v "$tool" >/dev/null || missing "$tool is not installed"
done
for binary in egamirv monomirv tests/picture_check; do
  [[ -x $build/$binary ]] || { echo "FAIL: $build/$binary has not been built"; exit 1; }
done
built "$build" sixel || missing "built without libsixel"

work=$(mktemp -d)
cleanup() {
  # The terminals go with their X servers; a compositor would spin on without its server.
  for pid in $(cat "$work"/*.weston.pid "$work"/*.xvfb 2>/dev/null); do kill "$pid" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
unset MIRVAL_DISPLAY MIRVAL_TERMINAL_GRAPHICS MIRVAL_TEXT_MODE MIRVAL_SPEED MIRVAL_SNAPSHOT
unset COLORTERM TMUX STY WAYLAND_DISPLAY
export LANG=C.UTF-8
unset LC_ALL

# The card as the program draws it, the same at every pace and on every display.
(cd "$source/data" && MIRVAL_DISPLAY=none MIRVAL_SNAPSHOT="$work/card.png" "$build/egamirv" \
  </dev/null >/dev/null 2>&1)
[[ -s $work/card.png ]] || { echo "FAIL: no snapshot of the card"; exit 1; }

# What each terminal runs: the program with the settings given, then a pause that keeps the
# window for the screenshot.
cat >"$work/run.sh" <<'EOF'
name=$1
shift
cd "$SOURCE/data" || exit 1
env MIRVAL_DISPLAY=terminal "$@" "$PROGRAM" 2>"$WORK/$name.errors"
echo $? >"$WORK/$name.status"
exec sleep 600
EOF
export WORK=$work SOURCE=$source PROGRAM=$build/egamirv
readonly background=204060 # the terminals' own background: not black

# launch TERMINAL COLUMNS ROWS NAME SETTINGS...: the terminal on $DISPLAY running the program.
launch() {
  local terminal=$1 columns=$2 rows=$3 name=$4
  shift 4
  local run=(bash "$work/run.sh" "$name" "$@")
  case $terminal in
    kitty)
      LIBGL_ALWAYS_SOFTWARE=1 kitty --config NONE -o "initial_window_width=${columns}c" \
        -o "initial_window_height=${rows}c" -o remember_window_size=no \
        -o "background=#$background" -o window_padding_width=0 "${run[@]}" ;;
    konsole)
      # A profile and colour scheme of its own, in a home of its own.
      local home=$work/$name.home
      mkdir -p "$home/.local/share/konsole"
      printf '[Background]\nColor=32,64,96\n[Foreground]\nColor=255,255,255\n[General]\nDescription=Test\n' \
        >"$home/.local/share/konsole/Test.colorscheme"
      printf '[Appearance]\nColorScheme=Test\n[General]\nName=Test\nTerminalColumns=%s\nTerminalRows=%s\n[Scrolling]\nScrollBarPosition=2\n' \
        "$columns" "$rows" >"$home/.local/share/konsole/Test.profile"
      HOME=$home XDG_DATA_HOME=$home/.local/share XDG_CONFIG_HOME=$home/.config \
        QT_QPA_PLATFORM=xcb konsole --nofork --separate --hide-menubar --hide-tabbar \
        --profile Test -e "${run[@]}" ;;
    mlterm)
      mlterm --geometry "${columns}x${rows}" --bg "#$background" --fg white --sb=false \
        -e "${run[@]}" ;;
    xterm)
      xterm -ti vt340 -fn 10x20 -geometry "${columns}x${rows}+0+0" -bw 0 -bg "#$background" -fg white \
        -xrm 'XTerm*numColorRegisters: 256' -xrm 'XTerm*decTerminalID: vt340' \
        -xrm 'XTerm*maxGraphicSize: 1000x1000' -e "${run[@]}" ;;
    foot)
      # A Wayland compositor in a window of the X server, white and without its panel, foot in
      # it wherever the compositor puts it.
      local runtime=$work/$name.runtime
      mkdir -p "$runtime" && chmod 700 "$runtime"
      printf '[core]\nidle-time=0\n[shell]\npanel-position=none\nbackground-color=0xffffffff\nlocking=false\n' \
        >"$runtime/weston.ini"
      XDG_RUNTIME_DIR=$runtime weston --backend=x11-backend.so --use-pixman --socket=wayland-1 \
        --width=2500 --height=1500 --config="$runtime/weston.ini" >"$work/$name.weston" 2>&1 &
      echo $! >"$work/$name.weston.pid"
      for _ in $(seq 100); do [[ -S $runtime/wayland-1 ]] && break; sleep 0.1; done
      # Its pointer in its top-left corner, away from where it puts windows.
      sleep 0.5 && xdotool mousemove 2 2
      XDG_RUNTIME_DIR=$runtime WAYLAND_DISPLAY=wayland-1 foot --override "colors.background=$background" \
        --override colors.foreground=ffffff --override pad=0x0 \
        --window-size-chars="${columns}x${rows}" "${run[@]}" ;;
  esac
}

# shoot NAME FILE COLUMNS ROWS: once the program has started and the screen (as far as a
# terminal of the size reaches) has not changed for 1.5 s (the card is drawn without pauses that
# long), its shot in FILE.
shoot() {
  local name=$1 file=$2 crop=$(($3 * 12 + 40))x$(($4 * 25 + 40))+0+0 last= sum still=0
  [[ $name == foot* ]] && crop=2500x1500+0+0
  for _ in $(seq 100); do
    sleep 0.3
    [[ -e $work/$name.errors ]] || continue
    import -window root -crop "$crop" +repage "$file" 2>/dev/null || continue
    sum=$(convert "$file" -depth 8 rgb:- | cksum)
    if [[ $sum == "$last" ]]; then
      still=$((still + 1))
      ((still >= 5)) && return 0
    else
      still=0
    fi
    last=$sum
  done
  return 1
}

# job NAME TERMINAL COLUMNS ROWS USABLE_ROWS MOST_WIDTH SETTINGS...: one run on an X server of
# its own (its screen white, so that it tells apart from the terminal's black); the verdict in
# NAME.result. A screen that settles on a wrong picture is looked at again until the time is up,
# in case the terminal was only slow.
job() {
  local name=$1 terminal=$2 columns=$3 rows=$4 usable=$5 most=$6
  shift 6
  (
    mkdir -p "$work/$name"
    start_xvfb 2600x1600 "$work/$name" -wr >/dev/null
    echo "$xvfb_pid" >"$work/$name.xvfb"
    launch "$terminal" "$columns" "$rows" "$name" "$@" >"$work/$name.log" 2>&1 &
    local verdict="the screen did not settle" deadline=$((SECONDS + 40))
    while ((SECONDS < deadline)); do
      shoot "$name" "$work/$name.png" "$columns" "$rows" || break
      verdict=$("$build/tests/picture_check" --cells "$work/$name.png" "$work/card.png" \
        "$columns" "$rows" "$usable" 2 $most) && break
      verdict="FAIL $verdict"
    done
    echo "$verdict" >"$work/$name.result"
    if [[ -n ${MIRVAL_KEEP_SCREENSHOTS:-} && -s $work/$name.png ]]; then
      cp "$work/$name.png" "$MIRVAL_KEEP_SCREENSHOTS/$name.png"
    fi
    # The terminal goes with its X server; the compositor, which would spin on without it, first.
    [[ -s $work/$name.weston.pid ]] && kill "$(<"$work/$name.weston.pid")" 2>/dev/null
    kill "$xvfb_pid" 2>/dev/null
  ) &
}

chosen() {
  [[ ${#wanted[@]} == 0 ]] && return 0
  local name
  for name in "${wanted[@]}"; do [[ $name == "$1" ]] && return 0; done
  return 1
}

# The terminals, their pixel form in auto, and the picture's widest image: xterm takes sixel
# images of up to 1000 x 1000 pixels (its maxGraphicSize, answered when asked), and the images
# are whole cells, two more than the picture at most.
jobs_run=()
for terminal in kitty konsole mlterm foot xterm; do
  chosen "$terminal" || continue
  for size in 80x24 200x60; do
    columns=${size%x*} rows=${size#*x}
    for speed in max default; do
      settings=()
      [[ $speed == max ]] && settings+=(MIRVAL_SPEED=max)
      usable=$((rows - 1)) most=
      case $terminal in
        kitty | konsole) usable=$rows ;;
        xterm) most=$((1000 - 2 * 10)) ;;
      esac
      name=$terminal-$size-$speed
      job "$name" "$terminal" "$columns" "$rows" "$usable" "$most" "${settings[@]}"
      jobs_run+=("$name")
      # Konsole shows sixel too when asked for it by name.
      if [[ $terminal == konsole ]]; then
        job "$name-sixel" konsole "$columns" "$rows" $((rows - 1)) "" "${settings[@]}" \
          MIRVAL_TERMINAL_GRAPHICS=sixel
        jobs_run+=("$name-sixel")
      fi
      # Not all at once: each terminal draws in software.
      while (($(jobs -r | wc -l) >= 8)); do sleep 0.2; done
    done
  done
done
wait

printf '%-28s %s\n' "terminal-size-speed" "verdict"
for name in "${jobs_run[@]}"; do
  result=$(cat "$work/$name.result" 2>/dev/null || echo "FAIL no result")
  printf '%-28s %s\n' "$name" "$result"
  [[ $result == FAIL* || $result == "the screen"* ]] && fail "$name: $result"
done

# The multiplexers and the plain locale, on pseudo-terminals.
python3 "$source/tests/multiplexer_check.py" "$build" "$source" || fail "multiplexers or the plain locale"

[[ $failures -eq 0 ]]
