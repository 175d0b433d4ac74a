#!/usr/bin/env bash
# Runs the benchmarks and the whole-program timing of a build and prints every figure beside its
# target, as one Markdown table, so that builds can be compared. Builds nothing.
#
#   bench/run_benchmarks.sh [BUILD_DIR]      (default: build)
#
# BENCH_REPETITIONS (default 15) sets the repetitions of each timed benchmark, PROGRAM_RUNS
# (default 300) the runs of each program timed, TIMING_ROUNDS (default 15) the interleaved rounds
# they are split into, OWN_WORK_PAIRS (default 2000) the pairs of the run's own work. Needs
# hyperfine. The machine should be otherwise idle: the figures
# are times, and the ratios compare times taken in the same run.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
[[ -d $build ]] || { echo "no build directory $build" >&2; exit 1; }
build=$(cd "$build" && pwd)
repetitions=${BENCH_REPETITIONS:-15}
program_runs=${PROGRAM_RUNS:-300}

for binary in bench/raster_bench bench/strokes_bench bench/title_bench bench/terminal_bench \
  bench/recording_bench bench/empty_program bench/paired_runs cgamirv egamirv; do
  [[ -x $build/$binary ]] || { echo "$build/$binary is missing: build the project first" >&2; exit 1; }
done

# The program reads its font from the working directory: ours in data/, else the tests' fixture.
if [[ -f $root/data/MIRVAL3.PCX ]]; then
  font_dir=$root/data font_note="data font"
else
  font_dir=$root/tests/data/fixture_font font_note="fixture font: data/ has none"
fi

command -v hyperfine >/dev/null || { echo "hyperfine is missing (package hyperfine)" >&2; exit 1; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# bench NAME BINARY FILTER: the binary's benchmarks matching FILTER, repeated, as JSON.
bench() {
  "$build/bench/$2" --benchmark_filter="$3" --benchmark_repetitions="$repetitions" \
    --benchmark_min_time=0.05 --benchmark_enable_random_interleaving=true \
    --benchmark_report_aggregates_only=true --benchmark_format=json >"$scratch/$1.json" 2>/dev/null
}

# field FILE RUN FIELD: a field of one run of a JSON benchmark report; times are given in ns.
field() {
  awk -v run="\"$2\"" -v want="\"$3\"" '
    /"name":/ { current = $2; sub(/,$/, "", current); unit = "" }
    current == run && /"time_unit":/ { unit = $2; gsub(/[",]/, "", unit) }
    current == run && $1 == want ":" { value = $2; sub(/,$/, "", value) }
    current == run && /^ *}/ { if (value != "") { found = value; found_unit = unit }; current = "" }
    END {
      if (found == "") exit 1
      scale = 1
      if (want ~ /_time"$/) scale = (found_unit == "us") ? 1e3 : (found_unit == "ms") ? 1e6 : (found_unit == "s") ? 1e9 : 1
      printf "%.6g\n", found * scale
    }' "$1"
}

echo "Running the benchmarks of $build ..." >&2
bench raster raster_bench 'PlaceBlock|PlaceNewBlock|Memcpy|CaptureBlock'
bench strokes strokes_bench 'Fill|LongStroke'
bench title title_bench '.'
"$build/bench/terminal_bench" --benchmark_min_time=0.2 --benchmark_format=json \
  >"$scratch/terminal.json" 2>/dev/null
bench recording recording_bench '.'

raster() { field "$scratch/raster.json" "$1" "${2:-real_time}"; }
place4=$(raster BM_PlaceBlockXor4Colour_min)
place16=$(raster BM_PlaceBlockXor16Colour_min)
memcpy_block=$(raster BM_MemcpyBlockPixels_min)
memcpy_rows=$(raster BM_MemcpyBlockRows_min)
allocs4=$(raster BM_PlaceBlockXor4Colour_min allocs)
allocs16=$(raster BM_PlaceBlockXor16Colour_min allocs)
place_new4=$(raster BM_PlaceNewBlockXor4Colour_min)
place_new16=$(raster BM_PlaceNewBlockXor16Colour_min)
capture4=$(raster BM_CaptureBlock4Colour_median)
capture16=$(raster BM_CaptureBlock16Colour_median)
fill_empty=$(field "$scratch/strokes.json" BM_FillEmptyScreen_median real_time)
fill_outline=$(field "$scratch/strokes.json" BM_FillClosedOutline_median real_time)
strokes=$(field "$scratch/strokes.json" BM_LongStrokeString_median real_time)
strokes_turned=$(field "$scratch/strokes.json" BM_LongStrokeStringTurned_median real_time)
load_font=$(field "$scratch/title.json" BM_LoadFont_median real_time)
sequence4=$(field "$scratch/title.json" BM_TitleSequence4Colour_median real_time)
sequence16=$(field "$scratch/title.json" BM_TitleSequence16Colour_median real_time)
terminal_bytes=$(field "$scratch/terminal.json" BM_TerminalBlockStep bytes || echo "")
terminal_mean=$(field "$scratch/terminal.json" BM_TerminalBlockStep bytes_mean || echo "")
terminal_mean=$(awk -v v="$terminal_mean" 'BEGIN { printf "%.0f", v }')
# The recording in process: each run with and without it, and its film's bytes.
recording() { field "$scratch/recording.json" "$1/record:$2_median" "${3:-real_time}"; }
film_added() { awk -v a="$(recording "$1" 1)" -v b="$(recording "$1" 0)" 'BEGIN { print (a - b) / 1e6 }'; }
film4_bytes=$(recording BM_Title4Colour 1 bytes)
film16_bytes=$(recording BM_Title16Colour 1 bytes)
film_banner_bytes=$(recording BM_Banner 1 bytes)
film4_ms=$(film_added BM_Title4Colour)
film16_ms=$(film_added BM_Title16Colour)
film_banner_ms=$(film_added BM_Banner)
# The raster in pixels: FORM (Kitty, Sixel, Blocks) at SIZE (80x24, 200x60).
raster() { field "$scratch/terminal.json" "BM_Raster$1$2/$3" "$4" || echo ""; }

# The whole program: cgamirv with nothing shown and empty standard input, against a program that
# does nothing but load the same C++ runtime, and against the same binary's --version (start-up,
# settings and the runtime, but no run). Timed by hyperfine in interleaved rounds: each round
# runs the commands in turn, so that a change of the machine's load meets all of them alike; the
# figures are the medians over the rounds of each round's medians, the spread the least and the
# greatest round.
echo "Timing the programs ..." >&2
export MIRVAL_DISPLAY=none
cd "$font_dir"
if ! "$build/cgamirv" </dev/null >/dev/null 2>&1; then
  echo "warning: cgamirv did not end with exit code 0 in $font_dir" >&2
fi
rounds=${TIMING_ROUNDS:-15}
rounds_note=$rounds
runs_per_round=$(( (program_runs + rounds - 1) / rounds ))
# timed_rounds NAME COMMAND...: per round, one line of each command's median run in ms.
timed_rounds() {
  local name=$1 round
  shift
  for ((round = 0; round < rounds; ++round)); do
    hyperfine -N --warmup 3 --runs "$runs_per_round" --export-json "$scratch/$name.json" "$@" \
      </dev/null >/dev/null 2>&1
    awk '/"median":/ { v = $2; sub(/,$/, "", v); printf "%s%.4f", (n++ ? " " : ""), v * 1000 }
         END { print "" }' "$scratch/$name.json"
  done >"$scratch/$name.rounds"
}
# summary FILE EXPRESSION: median, least and greatest over the rounds of an awk expression of
# the round's fields ($1, $2, ...).
summary() {
  awk "{ print $2 }" "$1" | sort -g | awk '{ v[NR] = $1 }
    END { printf "%.3f %.3f %.3f\n", (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2), v[1], v[NR] }'
}
timed_rounds programs "$build/cgamirv" "$build/cgamirv --version" "$build/bench/empty_program"
read -r program_ms _ _ < <(summary "$scratch/programs.rounds" '$1')
read -r empty_ms _ _ < <(summary "$scratch/programs.rounds" '$3')
read -r whole whole_low whole_high < <(summary "$scratch/programs.rounds" '$1 / $3')
# The run's own work is a tenth of a run, less than a busy machine's speed changes between two
# of hyperfine's blocks of runs: it is timed in pairs by turns, the run and then its --version
# or the other way round, and is the median of the pairs' differences.
own_pairs=${OWN_WORK_PAIRS:-2000}
read -r _ own_version_ms own_ms own_low own_high < <(
  "$build/bench/paired_runs" "$own_pairs" "$build/cgamirv" -- "$build/cgamirv" --version)
peak_kib=""
if [[ -x /usr/bin/time ]]; then
  for _ in 1 2 3 4 5; do
    /usr/bin/time -v "$build/cgamirv" </dev/null >/dev/null 2>"$scratch/time.txt" || true
    kib=$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$scratch/time.txt")
    if [[ -z $peak_kib || $kib -gt $peak_kib ]]; then peak_kib=$kib; fi
  done
fi
# The whole program with and without its recording: egamirv, nothing shown, empty input.
echo "Timing the recording ..." >&2
rounds=$(( (rounds + 2) / 3 ))
timed_rounds recording "env MIRVAL_RECORD=$scratch/timed.gif $build/egamirv" "env $build/egamirv"
read -r recorded_ms _ _ < <(summary "$scratch/recording.rounds" '$1')
read -r plain_ms _ _ < <(summary "$scratch/recording.rounds" '$2')
read -r record_added_ms _ _ < <(summary "$scratch/recording.rounds" '$1 - $2')
cd "$root"

# check FIGURE LIMIT: yes when FIGURE < LIMIT (<= when a third argument says so).
check() {
  [[ -n $1 ]] || { echo "n/a"; return; }
  awk -v f="$1" -v l="$2" -v le="${3:-}" 'BEGIN { print ((le ? f <= l : f < l) ? "yes" : "**no**") }'
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
kb() { awk -v v="$1" 'BEGIN { printf "%.1f KB", v / 1000 }'; }
ms() { awk -v v="$1" 'BEGIN { printf "%.1f ms", v }'; }
ns() { awk -v v="$1" 'BEGIN { printf "%.0f ns", v }'; }
us() { awk -v v="$1" 'BEGIN { printf "%.1f µs", v / 1e3 }'; }

r4=$(ratio "$place4" "$memcpy_block")
r16=$(ratio "$place16" "$memcpy_block")
row() { printf '| %s | %s | %s |\n' "$1" "$2" "$3"; }

echo
echo "Build: $build ($(awk -F= '/^CMAKE_BUILD_TYPE:/ { print $2 }' "$build/CMakeCache.txt" 2>/dev/null)), $font_note"
echo
row "target" "figure" "met?"
row "---" "---" "---"
row "PlaceBlock 231 × 21 Xor, 4 colours, ≤ 2 × memcpy" \
  "$(ns "$place4") = $r4 × memcpy of 4851 bytes ($(ns "$memcpy_block"))" "$(check "$r4" 2 le)"
row "PlaceBlock 231 × 21 Xor, 16 colours, ≤ 2 × memcpy" \
  "$(ns "$place16") = $r16 × memcpy ($(ns "$memcpy_block"))" "$(check "$r16" 2 le)"
row "PlaceBlock allocates nothing" "$allocs4 and $allocs16 allocations a placement" \
  "$(check "$(awk -v a="$allocs4" -v b="$allocs16" 'BEGIN { print a + b }')" 0 le)"
row "(PlaceBlock beside a row-by-row memcpy of the 21 rows)" \
  "$(ratio "$place4" "$memcpy_rows") and $(ratio "$place16" "$memcpy_rows") × $(ns "$memcpy_rows")" "—"
row "(PlaceBlock of a block not placed before, 4 / 16 colours)" \
  "$(ns "$place_new4") / $(ns "$place_new16")" "—"
row "(CaptureBlock 231 × 21, 4 / 16 colours)" "$(us "$capture4") / $(us "$capture16")" "—"
row "FillArea of the empty screen < 200 µs" "$(us "$fill_empty")" "$(check "$fill_empty" 200000)"
row "(FillArea of a closed outline)" "$(us "$fill_outline")" "—"
row "(long stroke string, plain / turned)" "$(us "$strokes") / $(us "$strokes_turned")" "—"
row "(LoadFont of the $font_note)" "$(us "$load_font")" "—"
row "(whole title sequence unpaced, 4 / 16 colours)" "$(us "$sequence4") / $(us "$sequence16")" "—"
row "cgamirv unpaced run < 2 × the empty program (hyperfine, median of $rounds_note rounds)" \
  "$program_ms ms = $(printf %.2f "$whole") × $empty_ms ms (rounds $(printf %.2f "$whole_low")–$(printf %.2f "$whole_high") ×)" \
  "$(check "$whole" 2)"
row "the run's own work (cgamirv less its own --version) < 0.3 ms" \
  "$(printf %.3f "$own_ms") ms, median of $own_pairs pairs by turns (quartiles $(printf %.3f "$own_low")–$(printf %.3f "$own_high"); --version $(printf %.3f "$own_version_ms") ms)" \
  "$(check "$own_ms" 0.3)"
if [[ -n $peak_kib ]]; then
  row "cgamirv peak memory < 8 MiB" "$(awk -v k="$peak_kib" 'BEGIN { printf "%.1f MiB", k / 1024 }')" \
    "$(check "$peak_kib" 8192)"
else
  row "cgamirv peak memory < 8 MiB" "n/a: /usr/bin/time is missing (package time)" "n/a"
fi
if [[ -n $terminal_bytes ]]; then
  row "terminal bytes for one block step of move 2, 160 columns < 16 KiB" \
    "$terminal_bytes bytes at most (mean $terminal_mean; a step's two placements are one update)" \
    "$(check "$terminal_bytes" 16384)"
else
  row "terminal bytes for one block step of move 2, 160 columns < 16 KiB" \
    "n/a: see bench/terminal_bench" "n/a"
fi
row "egamirv recording < 300 KB" "$(kb "$film16_bytes")" "$(check "$film16_bytes" 300000)"
row "(cgamirv / monomirv recording)" "$(kb "$film4_bytes") / $(kb "$film_banner_bytes")" "—"
row "recording adds < 50 ms to an unpaced egamirv run (hyperfine, median)" \
  "$record_added_ms ms ($recorded_ms against $plain_ms ms)" "$(check "$record_added_ms" 50)"
row "(recording added in process, cgamirv / egamirv / monomirv)" \
  "$(ms "$film4_ms") / $(ms "$film16_ms") / $(ms "$film_banner_ms")" "—"

# kib BYTES: bytes as KiB with one decimal.
kib() { awk -v v="$1" 'BEGIN { printf "%.1f", v / 1024 }'; }
ns_as_ms() { awk -v v="$1" 'BEGIN { printf "%.2f", v / 1e6 }'; }
for form in Kitty Sixel; do
  case $form in Kitty) limit=8 ;; Sixel) limit=48 ;; esac
  small=$(raster BlockStep "$form" 80x24 bytes) large=$(raster BlockStep "$form" 200x60 bytes)
  if [[ -n $small && -n $large ]]; then
    row "${form,,} bytes for one block step of move 2 ≤ $limit KiB (80×24 / 200×60 cells of 10×20 px)" \
      "$(kib "$small") / $(kib "$large") KiB at most (the step's two placements in one update)" \
      "$(check "$(awk -v a="$small" -v b="$large" 'BEGIN { print (a > b ? a : b) }')" $((limit * 1024)) le)"
  else
    row "${form,,} bytes for one block step of move 2 ≤ $limit KiB" "n/a: see bench/terminal_bench" "n/a"
  fi
done
cards=
for size in 80x24 200x60; do
  cards+="${cards:+; }${size/x/×}: $(kib "$(raster BlockStep Kitty $size card_bytes)") / $(kib "$(raster BlockStep Sixel $size card_bytes)") / $(kib "$(raster BlockStep Blocks $size card_bytes)")"
done
row "(bytes of the whole paced card, kitty / sixel / blocks, KiB)" "$cards" "—"
steps= slowest=0
for form in Kitty Sixel; do
  for size in 80x24 200x60; do
    time_ns=$(raster BlockStep "$form" $size real_time)
    [[ -n $time_ns ]] || continue
    steps+="${steps:+ / }$(ns_as_ms "$time_ns")"
    slowest=$(awk -v a="$slowest" -v b="$time_ns" 'BEGIN { print (b > a ? b : a) }')
  done
done
row "encoding a block step's frame ≤ 1 ms (kitty 80×24 / 200×60, sixel 80×24 / 200×60)" \
  "${steps:-n/a} ms" "$( [[ -n $steps ]] && check "$slowest" 1000000 le || echo n/a)"
means=
for form in Kitty Sixel Blocks; do
  for size in 80x24 200x60; do
    card_ns=$(raster PacedCard "$form" $size real_time) frames=$(raster PacedCard "$form" $size frames)
    [[ -n $card_ns && -n $frames ]] && means+="${means:+ / }$(awk -v t="$card_ns" -v n="$frames" 'BEGIN { printf "%.2f", t / n / 1e6 }')"
  done
done
row "(a frame of the paced card on average, kitty / sixel / blocks, 80×24 and 200×60)" "${means:-n/a} ms" "—"
wholes=
for form in Kitty Sixel; do
  for size in 80x24 200x60; do
    whole_ns=$(raster WholeFrame "$form" $size real_time)
    [[ -n $whole_ns ]] && wholes+="${wholes:+ / }$(ns_as_ms "$whole_ns")"
  done
done
row "(a whole picture, kitty 80×24 / 200×60, sixel 80×24 / 200×60)" "${wholes:-n/a} ms" "—"
