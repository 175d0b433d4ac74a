#!/usr/bin/env bash
# Every Hershey font of the system's hershey-fonts-data imports, checks clean, and both title
# programs draw the card with it, exit 0.
# Usage: hershey_fonts_test.sh BUILD_DIR SOURCE_DIR
set -u

build_dir=$1
source_dir=$2
source "$source_dir/tests/script_support.sh"
fonts_dir=/usr/share/hershey-fonts

shopt -s nullglob
fonts=("$fonts_dir"/*.jhf)
if [[ ${#fonts[@]} -eq 0 ]]; then
  # CI installs the package: there its absence is a fault, not a reason to skip.
  [[ ${CI:-} == true ]] && { echo "FAIL: no fonts in $fonts_dir (hershey-fonts-data)"; exit 1; }
  skip "no fonts in $fonts_dir (the package hershey-fonts-data)"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for font in "${fonts[@]}"; do
  name=$(basename "$font" .jhf)
  mkdir "$work/$name"
  imported=$work/$name/MIRVAL3.PCX
  if ! "$build_dir/mirvalfont" import "$font" "$imported" --card 2>"$work/$name/import.err"; then
    fail "$name: the import ended with $?: $(head -c 300 "$work/$name/import.err")"
    continue
  fi
  # What it leaves out it says, and the height it chose for the card; a problem of the written
  # font it must not have.
  if grep -v -e ' is not composed: ' -e ' left out' -e ': warning: ' \
    -e ' pixels tall, the largest at which the card reads ' -e ': the card reads at no height ' \
    "$work/$name/import.err" |
    grep -q .; then
    fail "$name: the import says: $(head -c 300 "$work/$name/import.err")"
  fi
  check=$("$build_dir/mirvalfont" check "$imported")
  status=$?
  if [[ $status -ne 0 ]] || grep -v ': warning: ' <<<"$check" | grep -q .; then
    fail "$name: check ended with $status: ${check:0:300}"
  fi
  # From the font's directory, which is drive C: then, and as the data directory too.
  for program in cgamirv egamirv; do
    (cd "$work/$name" && MIRVAL_DISPLAY=none MIRVAL_DATA="$work/$name" \
      MIRVAL_SNAPSHOT="$work/$name/$program.png" "$build_dir/$program" </dev/null >/dev/null \
      2>"$work/$name/$program.err")
    status=$?
    [[ $status -eq 0 ]] || fail "$name: $program ended with $status: $(cat "$work/$name/$program.err")"
    [[ -s $work/$name/$program.png ]] || fail "$name: $program made no snapshot"
  done
done
# The README's cards are what the importer and egamirv make of Script and Gothic; a new one is
# left in the build folder to look at.
for card in "scripts egamirv-script --weight 2" "gothiceng egamirv-gothic"; do
  read -r name picture options <<<"$card"
  mkdir -p "$work/readme-$name"
  # shellcheck disable=SC2086  # the options are words
  "$build_dir/mirvalfont" import "$fonts_dir/$name.jhf" "$work/readme-$name/MIRVAL3.PCX" --card \
    $options 2>/dev/null
  (cd "$work/readme-$name" && MIRVAL_DISPLAY=none MIRVAL_DATA= \
    MIRVAL_SNAPSHOT="$work/readme-$name/card.png" "$build_dir/egamirv" </dev/null >/dev/null 2>&1)
  if ! cmp -s "$work/readme-$name/card.png" "$source_dir/docs/$picture.png"; then
    cp "$work/readme-$name/card.png" "$build_dir/$picture.png" 2>/dev/null
    fail "the $name card differs from docs/$picture.png; the new one is $build_dir/$picture.png"
  fi
done
echo "${#fonts[@]} fonts imported and drawn, $failures failures"
[[ $failures -eq 0 ]]
