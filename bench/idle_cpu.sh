#!/usr/bin/env bash
# What a program costs while it waits for a key: each program runs in a tmux pane of its own (a
# private server), draws at full speed, and once it waits its wake-ups (the context switches of
# all its threads, from /proc) and its user + system time are sampled over a quiet stretch; then
# a key ends it. In the terminal display, with nothing shown (the terminal's keys), and in a
# window on a private X server (the window's and the terminal's keys); and each of them with
# redirected input from a pipe that stays open and quiet (a byte written to it then ends it).
# Usage: idle_cpu.sh [BUILD_DIR]  (default: build next to this script's directory). The stretch
# is IDLE_SECONDS long, 5 unless set. Targets: at most 1 wake-up a second, under 0.1 % of a core.
set -u
here=$(cd "$(dirname "$0")" && pwd)
source=$(dirname "$here")
build=$(cd "${1:-$source/build}" && pwd) || exit 1
seconds=${IDLE_SECONDS:-5}

command -v tmux >/dev/null || { echo "tmux is not installed" >&2; exit 1; }
[[ -r /proc/self/stat ]] || { echo "no /proc to read processor times from" >&2; exit 1; }
for program in monomirv egamirv cgamirv; do
  [[ -x $build/$program ]] || { echo "$build/$program has not been built" >&2; exit 1; }
done

source "$source/tests/tmux_server.sh" mirval-idle
source "$source/tests/script_support.sh"

# The pane writes the program's pid, then its exit status once it ends. Its standard input is
# the pane's terminal, or the file named (- : the terminal).
cat >"$work/pane.sh" <<'PANE'
out=$1 input=$2
shift 2
cd "$SOURCE_DATA" || exit 1
[ "$input" = - ] || exec <"$input"
sh -c 'echo $$ >"$1"; shift; exec "$@"' sh "$out.pid" "$@"
echo $? >"$out.status"
exec sleep 300
PANE
export SOURCE_DATA=$source/data

ticks_per_second=$(getconf CLK_TCK)
# utime + stime of a process and all its threads, in clock ticks (fields 14 and 15; the name in
# field 2 may hold spaces, so the fields are counted from its closing parenthesis).
cpu_ticks() {
  local stat fields
  stat=$(<"/proc/$1/stat") || return 1
  read -ra fields <<<"${stat##*) }"
  echo $((fields[11] + fields[12]))
}
# Every time a thread of the process went off the processor: it slept (voluntary) or was taken
# off (nonvoluntary). Each wake-up of a waiting program is one.
wakeups() {
  cat /proc/"$1"/task/*/status 2>/dev/null |
    awk '/^(voluntary|nonvoluntary)_ctxt_switches/ { n += $2 } END { print n + 0 }'
}
now() { date +%s.%N; }

# measure LABEL COMMAND...: runs the command in a 160 x 50 pane and prints its idle figures.
# With input=pipe its standard input is a named pipe that this script holds open for writing.
failed=0
measure() {
  local label=$1 name=case$((++cases)) pid before after start end previous sleeps_before
  local sleeps_after from=- writer=
  shift
  if [[ ${input:-} == pipe ]]; then
    from=$work/$name.in
    mkfifo "$from" || return 1
    # Opened for reading too, so that the open does not wait for the program.
    exec {writer}<>"$from"
  fi
  tm new-session -d -s "$name" -x 160 -y 50 sh "$work/pane.sh" "$work/$name" "$from" "$@" ||
    return 1
  for _ in $(seq 100); do
    [[ -s $work/$name.pid ]] && break
    sleep 0.05
  done
  pid=$(<"$work/$name.pid") || { echo "$label: did not start" >&2; return 1; }
  # Waiting for a key once the drawing is done: no processor time over half a second.
  previous=-1
  for _ in $(seq 30); do
    sleep 0.5
    before=$(cpu_ticks "$pid") || { echo "$label: ended early" >&2; return 1; }
    [[ $before == "$previous" ]] && break
    previous=$before
  done
  start=$(now)
  before=$(cpu_ticks "$pid")
  sleeps_before=$(wakeups "$pid")
  sleep "$seconds"
  after=$(cpu_ticks "$pid") || { echo "$label: ended early" >&2; return 1; }
  sleeps_after=$(wakeups "$pid")
  end=$(now)
  awk -v ticks=$((after - before)) -v hz="$ticks_per_second" -v s="$start" -v e="$end" \
    -v sleeps=$((sleeps_after - sleeps_before)) -v label="$label" '
    BEGIN {
      cpu = 100 * ticks / hz / (e - s); rate = sleeps / (e - s)
      met = (cpu < 0.1 && rate <= 1) ? "yes" : "NO"
      printf "%-46s %5.2f %% of one core, %4.1f wake-ups/s (%d ticks, %d switches in %.1f s)  %s\n",
             label, cpu, rate, ticks, sleeps, e - s, met
      exit (met == "yes" ? 0 : 1)
    }' || failed=1
  # A key (and Enter, for input read by lines) ends it; a byte, for redirected input.
  if [[ -n $writer ]]; then
    printf x >&"$writer"
  else
    tm send-keys -t "$name" x Enter
  fi
  for _ in $(seq 100); do
    [[ -s $work/$name.status ]] && break
    sleep 0.05
  done
  [[ -n $writer ]] && exec {writer}>&-
  [[ -s $work/$name.status ]] && return 0
  echo "$label: a key did not end it" >&2
  return 1
}

cases=0
measure "egamirv, terminal display" env MIRVAL_DISPLAY=terminal MIRVAL_SPEED=max "$build/egamirv"
measure "cgamirv, terminal display" env MIRVAL_DISPLAY=terminal MIRVAL_SPEED=max "$build/cgamirv"
measure "monomirv, terminal display" env MIRVAL_DISPLAY=terminal "$build/monomirv"
measure "egamirv, no display, keys from the terminal" env MIRVAL_DISPLAY=none "$build/egamirv"
measure "monomirv, no display, keys from the terminal" env MIRVAL_DISPLAY=none "$build/monomirv"
input=pipe measure "egamirv, terminal display, input from a pipe" env MIRVAL_DISPLAY=terminal \
  MIRVAL_SPEED=max "$build/egamirv"
input=pipe measure "monomirv, terminal display, input from a pipe" env MIRVAL_DISPLAY=terminal \
  "$build/monomirv"
input=pipe measure "egamirv, no display, input from a pipe" env MIRVAL_DISPLAY=none \
  "$build/egamirv"
if command -v Xvfb >/dev/null; then
  start_xvfb 1024x768 "$work"
  measure "egamirv, window (and the terminal's keys)" env MIRVAL_DISPLAY=window MIRVAL_SPEED=max \
    DISPLAY="$DISPLAY" "$build/egamirv"
  measure "monomirv, window (and the terminal's keys)" env MIRVAL_DISPLAY=window \
    DISPLAY="$DISPLAY" "$build/monomirv"
  input=pipe measure "egamirv, window, input from a pipe" env MIRVAL_DISPLAY=window \
    MIRVAL_SPEED=max DISPLAY="$DISPLAY" "$build/egamirv"
  input=pipe measure "cgamirv, desktop's choice, input from a pipe" env MIRVAL_SPEED=max \
    DISPLAY="$DISPLAY" "$build/cgamirv"
  input=pipe measure "monomirv, window, input from a pipe" env MIRVAL_DISPLAY=window \
    DISPLAY="$DISPLAY" "$build/monomirv"
  kill "$xvfb_pid" 2>/dev/null
else
  echo "window: Xvfb is not installed" >&2
  failed=1
fi
exit "$failed"
