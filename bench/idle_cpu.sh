#!/usr/bin/env bash
# The processor time a program takes while it waits for a key: each program runs in a tmux pane
# of its own (a private server), draws at full speed, and once it waits its user + system time is
# sampled from /proc over a quiet stretch; then a key ends it.
# Usage: idle_cpu.sh [BUILD_DIR]  (default: build next to this script's directory). The stretch
# is IDLE_SECONDS long, 10 unless set.
set -u
here=$(cd "$(dirname "$0")" && pwd)
source=$(dirname "$here")
build=$(cd "${1:-$source/build}" && pwd) || exit 1
seconds=${IDLE_SECONDS:-10}

command -v tmux >/dev/null || { echo "tmux is not installed" >&2; exit 1; }
[[ -r /proc/self/stat ]] || { echo "no /proc to read processor times from" >&2; exit 1; }
for program in monomirv egamirv cgamirv; do
  [[ -x $build/$program ]] || { echo "$build/$program has not been built" >&2; exit 1; }
done

source "$(dirname "$0")/../tests/tmux_server.sh" mirval-idle

# The pane writes the program's pid, then its exit status once it ends.
cat >"$work/pane.sh" <<'EOF'
out=$1
shift
cd "$SOURCE_DATA" || exit 1
sh -c 'echo $$ >"$1"; shift; exec "$@"' sh "$out.pid" "$@"
echo $? >"$out.status"
exec sleep 300
EOF
export SOURCE_DATA=$source/data

ticks_per_second=$(getconf CLK_TCK)
# utime + stime of a process, in clock ticks (fields 14 and 15; the name in field 2 may hold
# spaces, so the fields are counted from its closing parenthesis).
cpu_ticks() {
  local stat fields
  stat=$(<"/proc/$1/stat") || return 1
  read -ra fields <<<"${stat##*) }"
  echo $((fields[11] + fields[12]))
}
# Times the process has gone to sleep of its own accord: one per wait that found no key.
wakeups() { awk '/^voluntary_ctxt_switches/ { print $2 }' "/proc/$1/status"; }
now() { date +%s.%N; }

# measure LABEL COMMAND...: runs the command in a 160 x 50 pane and prints its idle share.
measure() {
  local label=$1 name=case$((++cases)) pid before after start end previous sleeps_before
  local sleeps_after
  shift
  tm new-session -d -s "$name" -x 160 -y 50 sh "$work/pane.sh" "$work/$name" "$@" || return 1
  [[ -n $socket_path ]] || socket_path=$(tm display -p '#{socket_path}' 2>/dev/null)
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
    -v sleeps=$((sleeps_after - sleeps_before)) -v label="$label" \
    'BEGIN { printf "%-44s %5.2f %% of one core (%d ticks in %.1f s, %.0f wake-ups/s)\n",
             label, 100 * ticks / hz / (e - s), ticks, e - s, sleeps / (e - s) }'
  # A key (and Enter, for input read by lines) ends it.
  tm send-keys -t "$name" x Enter
  for _ in $(seq 100); do
    [[ -s $work/$name.status ]] && return 0
    sleep 0.05
  done
  echo "$label: a key did not end it" >&2
  return 1
}

cases=0
measure "egamirv, terminal display" env MIRVAL_DISPLAY=terminal MIRVAL_SPEED=max "$build/egamirv"
measure "cgamirv, terminal display" env MIRVAL_DISPLAY=terminal MIRVAL_SPEED=max "$build/cgamirv"
measure "monomirv, terminal display" env MIRVAL_DISPLAY=terminal "$build/monomirv"
measure "egamirv, no display, keys from the terminal" env MIRVAL_DISPLAY=none "$build/egamirv"
