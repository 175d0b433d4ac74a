#!/usr/bin/env bash
# The whole MONOMIRV program with standard input and output redirected: the exact banner bytes,
# the key wait, and a bad setting refused at start.
# Usage: banner_test.sh BUILD_DIR SOURCE_DIR
set -u

build_dir=$1
source_dir=$2
program=$build_dir/monomirv
expected=$source_dir/tests/data/banner.expected

work=$(mktemp -d)
trap 'exec 3>&-; rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# The program with nothing shown and every other setting at its default.
run() {
  env -u MIRVAL_SNAPSHOT -u MIRVAL_TEXT_MODE -u MIRVAL_SPEED MIRVAL_DISPLAY=none "$program"
}

same_as_expected() {
  if ! cmp -s "$expected" "$1"; then
    fail "$2: the output is not the banner of tests/data/banner.expected"
    cmp -l "$expected" "$1" | head -5 >&2
  fi
}

# Input already at its end: the banner, then the first key poll ends the program.
run </dev/null >"$work/empty.out" 2>"$work/empty.err"
status=$?
[ "$status" -eq 0 ] || fail "empty input: exit code $status, not 0"
same_as_expected "$work/empty.out" "empty input"
[ ! -s "$work/empty.err" ] || fail "empty input: wrote to standard error: $(cat "$work/empty.err")"

# One key on an input that stays open: the key wait takes it and the program ends without waiting
# for the input's end (a program that kept reading would hang here until timeout kills it).
mkfifo "$work/keys"
exec 3<>"$work/keys"
printf x >&3
timeout 30 env -u MIRVAL_SNAPSHOT -u MIRVAL_TEXT_MODE -u MIRVAL_SPEED MIRVAL_DISPLAY=none \
  "$program" <"$work/keys" >"$work/key.out" 2>"$work/key.err" 3>&-
status=$?
exec 3>&-
[ "$status" -eq 0 ] || fail "one key: exit code $status, not 0"
same_as_expected "$work/key.out" "one key"

# The same through a plain pipe.
printf x | run >"$work/pipe.out" 2>/dev/null
status=$?
[ "$status" -eq 0 ] || fail "key through a pipe: exit code $status, not 0"
same_as_expected "$work/pipe.out" "key through a pipe"

# A display choice outside the list: one line on standard error naming it, exit code 2, no banner.
MIRVAL_DISPLAY=bogus "$program" </dev/null >"$work/bogus.out" 2>"$work/bogus.err"
status=$?
[ "$status" -eq 2 ] || fail "MIRVAL_DISPLAY=bogus: exit code $status, not 2"
[ "$(wc -l <"$work/bogus.err")" -eq 1 ] ||
  fail "MIRVAL_DISPLAY=bogus: standard error is not one line: $(cat "$work/bogus.err")"
grep -q MIRVAL_DISPLAY "$work/bogus.err" || fail "MIRVAL_DISPLAY=bogus: the error does not name it"
[ ! -s "$work/bogus.out" ] || fail "MIRVAL_DISPLAY=bogus: wrote to standard output"

[ "$failures" -eq 0 ]
