# Sourced by the script tests (and the package check): how a check is skipped or failed, and a
# private X server.
#
#   source tests/script_support.sh   then: skip WHY, fail WHAT, $failures, start_xvfb SIZE DIR,
#                                          built BUILD_DIR FEATURE

# Ends the script as skipped (ctest's SKIP_RETURN_CODE), saying why. Under CI=true, whose machine
# has every tool installed and every feature built, a skip is a failure.
skip() {
  if [[ ${CI:-} == true ]]; then
    echo "FAIL: would skip, but CI=true has every tool: $*"
    exit 1
  fi
  echo "skipped: $*"
  exit 77
}

# built BUILD_DIR FEATURE: true when the build made FEATURE (window, recording, sixel, sanitize),
# as its mirval-features file says.
built() {
  grep -qx "$2=ON" "$1/mirval-features" 2>/dev/null
}

# Notes a failed check and goes on; the script ends by looking at $failures.
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# start_xvfb WIDTHxHEIGHT DIR [OPTION...]: a private X server of that screen size (and the
# server options given), its display exported as DISPLAY and its process id in xvfb_pid; skips
# when it does not start. A free display number is chosen by the server itself and written once
# it accepts clients.
xvfb_pid=
start_xvfb() {
  local size=$1 directory=$2
  shift 2
  Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp "$@" 3>"$directory/display" \
    >"$directory/xvfb.log" 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 100); do
    [[ -s $directory/display ]] && break
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.05
  done
  [[ -s $directory/display ]] || skip "Xvfb did not start: $(head -c 300 "$directory/xvfb.log")"
  export DISPLAY=:$(tr -d '\n' <"$directory/display")
}
