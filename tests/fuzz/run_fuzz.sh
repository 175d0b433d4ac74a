#!/usr/bin/env bash
# Runs each fuzz target for the given number of seconds from a fresh copy of its seed corpus and
# prints what it found. Fails when any target crashed, hung (an input over a second), leaked or
# went over the memory limit.
#
#   tests/fuzz/run_fuzz.sh SECONDS_PER_TARGET [BUILD_DIR] [TARGET...]
#
# BUILD_DIR is a build of the fuzz preset (`cmake --preset fuzz`; default: build-fuzz); TARGET
# is itemfile, strokes or title (default: all three, one after another). MIRVAL_FUZZ_OUT names the directory for corpora, logs and
# artifacts (default: a new temporary directory, kept). MIRVAL_FUZZ_JOBS runs that many fuzzing
# processes per target (default 1).
set -euo pipefail

if [ $# -lt 1 ] || ! [[ $1 =~ ^[0-9]+$ ]]; then
  echo "usage: $0 SECONDS_PER_TARGET [BUILD_DIR] [TARGET...]" >&2
  exit 2
fi
seconds=$1
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
build_dir=$(cd "${2:-$source_dir/build-fuzz}" && pwd)
shift $(($# >= 2 ? 2 : 1))
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(itemfile strokes title)
out=${MIRVAL_FUZZ_OUT:-$(mktemp -d "${TMPDIR:-/tmp}/mirval-fuzz.XXXXXX")}
jobs=${MIRVAL_FUZZ_JOBS:-1}
mkdir -p "$out"
fuzz_dir=$source_dir/tests/fuzz

# The fonts the seeds are made of: ours, else the tests' fixture font.
fonts=()
[ -f "$source_dir/data/MIRVAL3.PCX" ] && fonts+=("$source_dir/data/MIRVAL3.PCX")
fonts+=("$source_dir/tests/data/fixture_font/MIRVAL3.PCX")

# seed_corpus TARGET DIRECTORY: the fonts in the form the target reads, then its saved inputs.
seed_corpus() {
  local target=$1 corpus=$2 font index=0 mix line strings
  mkdir -p "$corpus"
  for font in "${fonts[@]}"; do
    index=$((index + 1))
    case $target in
      title) cp "$font" "$corpus/font-$index" ;;
      itemfile)
        # First byte: the mix of reads and the record length (RunItemReaderInput).
        for mix in '\x00' '\x1f' '\x0e' '\x30' '\xe1'; do
          { printf "$mix"; cat "$font"; } >"$corpus/font-$index-${mix#\\x}"
        done
        ;;
      strokes)
        # Each stroke string of the font, in both modes, and all of them one after another.
        strings=$(tr -d '\r' <"$font" | grep -vE '^[-0-9]+(,[-0-9]+){3}$' | tr -d '"' | sort -u)
        local count=0
        while IFS= read -r line; do
          count=$((count + 1))
          printf '\x00%s' "$line" >"$corpus/font-$index-$count-a"
          printf '\x01%s' "$line" >"$corpus/font-$index-$count-b"
        done <<<"$strings"
        { printf '\x01'; printf '%s\n' "$strings"; } >"$corpus/font-$index-all"
        ;;
    esac
  done
  if [ -d "$fuzz_dir/regressions/$target" ]; then
    cp "$fuzz_dir/regressions/$target"/* "$corpus/" 2>/dev/null || true
  fi
}

failed=0
for target in "${targets[@]}"; do
  binary=$build_dir/tests/fuzz/${target}_fuzz
  [ -x "$binary" ] || { echo "no $binary: build with -DMIRVAL_FUZZ=ON" >&2; exit 2; }
  corpus=$out/$target/corpus
  artifacts=$out/$target/artifacts
  rm -rf "$corpus" "$artifacts" "$out/$target"/fuzz-*.log
  mkdir -p "$artifacts"
  seed_corpus "$target" "$corpus"
  dictionary=()
  [ -f "$fuzz_dir/$target.dict" ] && dictionary=(-dict="$fuzz_dir/$target.dict")
  log=$out/$target/fuzz.log
  status=0
  parallel=()
  [ "$jobs" -gt 1 ] && parallel=(-jobs="$jobs" -workers="$jobs")
  # The sanitizer holds freed memory back to catch late uses, and records where each block was
  # allocated; a small hold and short allocation stacks keep that from counting against the
  # memory limit (and run twice as fast). Leaks are checked after every input that allocates
  # more than it frees. Run from the target's directory: with -jobs each worker writes its
  # fuzz-N.log there.
  (cd "$out/$target" &&
    ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:quarantine_size_mb=4:malloc_context_size=8} \
    UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1} \
    exec "$binary" -max_total_time="$seconds" -timeout=1 -rss_limit_mb=64 -detect_leaks=1 \
    -print_final_stats=1 "${parallel[@]}" -artifact_prefix="$artifacts/" \
    "${dictionary[@]}" "$corpus" >"$log" 2>&1) || status=$?
  logs=("$log")
  for worker_log in "$out/$target"/fuzz-*.log; do
    [ -f "$worker_log" ] && logs+=("$worker_log")
  done
  executions=$(grep -h 'stat::number_of_executed_units' "${logs[@]}" | awk '{s += $2} END {print s + 0}')
  peak_rss=$(grep -h 'stat::peak_rss_mb' "${logs[@]}" | awk '$2 > m {m = $2} END {print m + 0}')
  crashes=$(find "$artifacts" -name 'crash-*' | wc -l)
  hangs=$(find "$artifacts" -name 'timeout-*' | wc -l)
  leaks=$(find "$artifacts" -name 'leak-*' | wc -l)
  ooms=$(find "$artifacts" -name 'oom-*' | wc -l)
  printf '%-9s %4ss  executions %-10s crashes %s  hangs %s  leaks %s  over-memory %s  peak-rss %s MB\n' \
    "$target" "$seconds" "$executions" "$crashes" "$hangs" "$leaks" "$ooms" "$peak_rss"
  if [ "$status" -ne 0 ] || [ $((crashes + hangs + leaks + ooms)) -gt 0 ]; then
    failed=1
    echo "  $target failed (exit $status); log: $log; inputs: $artifacts" >&2
    grep -h -m5 -E 'ERROR|SUMMARY|fuzz: ' "${logs[@]}" | sed 's/^/  /' >&2 || true
  fi
done
echo "logs, corpora and artifacts: $out"
exit $failed
