#!/usr/bin/env bash
# The terminal display, run whole in tmux panes as a user starts the programs: MONOMIRV draws its
# banner in place and leaves it there; the graphic programs draw the card on the alternate screen
# and give the screen back as it was; a letter, Ctrl+C, an F-key or a cursor key ends the key wait
# with status 0, SIGTERM ends it with 143; every way out leaves the terminal in cooked mode with
# the cursor shown. Asked what it shows, tmux gives half-block cells, no answer shows on the
# screen, and a key typed before the answers still ends the wait.
# Usage: terminal_test.sh BUILD_DIR SOURCE_DIR. Exit 77 (skipped) when tmux is missing.
set -u
build=$(cd "${1:?usage: terminal_test.sh BUILD_DIR SOURCE_DIR}" && pwd) || exit 1
source=$(cd "${2:?usage: terminal_test.sh BUILD_DIR SOURCE_DIR}" && pwd) || exit 1

# shellcheck source=tests/script_support.sh
source "$source/tests/script_support.sh"

command -v tmux >/dev/null || skip "tmux is not installed"
for program in monomirv egamirv cgamirv; do
  [[ -x $build/$program ]] || { echo "FAIL: $build/$program has not been built"; exit 1; }
done

source "$(dirname "$0")/tmux_server.sh" mirval-test

# What each pane runs: a marker line, the program (which writes its own pid first), then its exit
# status and the terminal modes it left, and a pause that keeps the pane for inspection. The
# status file appears last, so once it is there the modes are too.
cat >"$work/pane.sh" <<'EOF'
out=$1
shift
cd "$SOURCE_DATA" || exit 1
echo BEFORE-MARKER
sh -c 'echo $$ >"$1"; shift; exec "$@"' sh "$out.pid" "$@"
echo $? >"$out.exit"
stty -a >"$out.stty" 2>&1
mv "$out.exit" "$out.status"
exec sleep 300
EOF
export SOURCE_DATA=$source/data

# start NAME COLUMNS ROWS COMMAND...: the command in a new pane of that size. Every pane stays
# until the end: the server would exit with its last session, and a start racing that exit fails.
start() {
  local name=$1 columns=$2 rows=$3
  shift 3
  tm new-session -d -s "$name" -x "$columns" -y "$rows" sh "$work/pane.sh" "$work/$name" "$@" ||
    fail "$name: tmux could not start the pane"
  [[ -n $socket_path ]] || socket_path=$(tm display -p '#{socket_path}' 2>/dev/null)
}
capture() { tm capture-pane -p -t "$1" 2>/dev/null; }

# Polls COMMAND... every 0.05 s for up to 8 s.
wait_until() {
  local _
  for _ in $(seq 160); do
    "$@" && return 0
    sleep 0.05
  done
  return 1
}

# The program has ended once its status is written.
ended() { [[ -s $work/$1.status ]]; }
wait_end() {
  wait_until ended "$1" || { fail "$1: the program did not end"; return 1; }
}
check_status() {
  local got
  got=$(cat "$work/$1.status")
  [[ $got == "$2" ]] || fail "$1: exit status $got, not $2"
}

# The graphic card is up once half-block cells show and the pane stays the same over a poll.
card_up() {
  local now
  now=$(capture "$1")
  [[ ($now == *▀* || $now == *█*) && $now == "${last_capture-}" ]] && return 0
  last_capture=$now
  return 1
}
wait_card() {
  last_capture=
  wait_until card_up "$1" && return 0
  fail "$1: no card shown; the pane shows:"
  capture "$1" | head -20
  return 1
}

# The terminal is given back: cooked modes, cursor shown, main screen.
check_given_back() {
  local name=$1 mode flags
  for mode in icanon echo isig icrnl opost; do
    grep -Eq "(^|[[:space:]])$mode([[:space:]]|;|$)" "$work/$name.stty" ||
      fail "$name: the terminal is left with -$mode"
  done
  flags=$(tm display -p -t "$name" '#{cursor_flag} #{alternate_on}')
  [[ $flags == "1 0" ]] || fail "$name: cursor shown / alternate screen on = '$flags', not '1 0'"
}

# The marker printed before the program is on the screen again.
check_marker() {
  capture "$1" | head -1 | grep -qx BEFORE-MARKER ||
    fail "$1: the screen from before the program is not back; the first row is '$(capture "$1" | head -1)'"
}

# --- MONOMIRV: the banner, exactly, at the top of the screen, which the program first cleared.
# The expected rows are code page 437; the terminal shows the same shades as Unicode.
LC_ALL=C sed -e 's/\r$//' -e 's/ *$//' -e 's/\xb0/░/g' -e 's/\xb1/▒/g' -e 's/\xb2/▓/g' \
  -e 's/\xdb/█/g' "$source/tests/data/banner.expected" >"$work/banner"
for _ in 1 2 3 4 5; do echo; done >>"$work/banner"
banner_shown() { capture "$1" | head -25 | cmp -s - "$work/banner"; }

# With the display left to choose: a terminal is there, so it is used.
start mono-key 100 30 env "$build/monomirv"
if wait_until banner_shown mono-key; then
  [[ $(tm display -p -t mono-key '#{alternate_on}') == 0 ]] ||
    fail "mono-key: the banner is drawn on the alternate screen"
  tm send-keys -t mono-key x
  if wait_end mono-key; then
    check_status mono-key 0
    banner_shown mono-key || fail "mono-key: the banner is gone from the screen after the end"
    check_given_back mono-key
  fi
else
  fail "mono-key: the first 25 rows are not the banner; they are:"
  capture mono-key | head -25 | diff "$work/banner" - | head -20
fi

# Ctrl+C is a keystroke like any other: the program ends normally, no signal kills it.
start mono-ctrl-c 100 30 env MIRVAL_DISPLAY=terminal "$build/monomirv"
if wait_until banner_shown mono-ctrl-c; then
  tm send-keys -t mono-ctrl-c C-c
  if wait_end mono-ctrl-c; then
    check_status mono-ctrl-c 0
    check_given_back mono-ctrl-c
  fi
else
  fail "mono-ctrl-c: no banner shown"
fi

# --- The graphic programs: the card on the alternate screen, then the screen from before.
# run_card NAME PROGRAM ENDING EXPECTED_STATUS: ENDING is a tmux key name, or TERM for the signal.
run_card() {
  local name=$1 program=$2 ending=$3 expected=$4 pid
  start "$name" 160 50 env MIRVAL_DISPLAY=terminal MIRVAL_SPEED=max "$build/$program"
  if wait_card "$name"; then
    [[ $(tm display -p -t "$name" '#{alternate_on}') == 1 ]] ||
      fail "$name: the card is not drawn on the alternate screen"
    if [[ $ending == TERM ]]; then
      pid=$(cat "$work/$name.pid")
      kill -TERM "$pid" || fail "$name: no process $pid to signal"
    else
      tm send-keys -t "$name" "$ending"
    fi
    if wait_end "$name"; then
      check_status "$name" "$expected"
      check_marker "$name"
      check_given_back "$name"
    fi
  fi
}
run_card ega-key egamirv x 0
run_card cga-key cgamirv x 0
run_card ega-term egamirv TERM 143
run_card ega-f1 egamirv F1 0
run_card cga-up cgamirv Up 0

# --- Asking the terminal what it shows: tmux answers the device attributes itself, without
# sixel, and drops the kitty graphics query, so auto gives half-block cells; no answer shows on
# the screen, where only block characters and blanks belong.
start ega-auto 160 50 env MIRVAL_DISPLAY=terminal MIRVAL_SPEED=max "$build/egamirv"
if wait_card ega-auto; then
  capture ega-auto | sed 's/[▀█]//g' | grep -q '[[:graph:]]' &&
    fail "ega-auto: text beside the card: $(capture ega-auto | sed 's/[▀█]//g' | grep '[[:graph:]]' | head -3)"
  tm send-keys -t ega-auto x
  if wait_end ega-auto; then
    check_status ega-auto 0
    check_marker ega-auto
    check_given_back ega-auto
  fi
fi

# A key typed before the answers come is not lost: it waits unread (the terminal already raw and
# unechoed, as a file made then tells) while the program starts and asks, and then ends the
# program's wait for a key.
start ega-early 160 50 sh -c 'stty raw -echo; : >"$1"; sleep 1; exec env MIRVAL_DISPLAY=terminal \
  MIRVAL_SPEED=max "$0"' "$build/egamirv" "$work/ega-early.raw"
wait_until test -e "$work/ega-early.raw" || fail "ega-early: the terminal was not made raw"
tm send-keys -t ega-early x
if wait_end ega-early; then
  check_status ega-early 0
  check_marker ega-early
fi

[[ $failures -eq 0 ]]
