#!/usr/bin/env bash
# The Debian package of a build, checked as a person installing it would meet it: made with
# `cpack -G DEB`, its control fields and file list, unpacked into a scratch root (`dpkg -x`),
# its programs run from an empty directory under /tmp with nothing shown, their snapshots the
# same bytes as the build tree's (and, under Xvfb, the window module found and loaded from the
# installed layout), the desktop entries valid, the manual pages formatted without a warning and
# found by `man 6 egamirv`.
# With MIRVAL_CI_DPKG_INSTALL=1, run as root on a machine that may be changed, the package is also
# installed with `dpkg -i`, run, removed and purged, and nothing it installed may be left behind.
# Usage: test_package.sh BUILD_DIR. Exit 77 (skipped) when cpack or dpkg's tools are missing.
set -u
build=$(cd "${1:?usage: test_package.sh BUILD_DIR}" && pwd) || exit 1
source=$(cd "$(dirname "$0")/.." && pwd) || exit 1

# shellcheck source=tests/script_support.sh
source "$source/tests/script_support.sh"

for tool in cpack dpkg-deb dpkg-shlibdeps; do
  command -v "$tool" >/dev/null || skip "$tool is not installed"
done
for tool in desktop-file-validate man cmp timeout; do
  command -v "$tool" >/dev/null || skip "$tool is not installed"
done
[[ -f $build/CPackConfig.cmake ]] || { echo "FAIL: $build is not a configured build"; exit 1; }

work=$(mktemp -d /tmp/mirval-package.XXXXXX) || exit 1
xvfb_pid=
system_install=
cleanup() {
  [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  [[ -n $system_install ]] && dpkg --purge mirval >/dev/null 2>&1
  rm -rf "$work"
}
trap cleanup EXIT

# The programs run with none of the caller's MIRVAL_ settings, nothing shown, input at its end.
# Usage: run_program PROGRAM DIRECTORY SNAPSHOT [VARIABLE=VALUE...]; the status is the program's.
run_program() {
  local program=$1 directory=$2 snapshot=$3
  shift 3
  local unset=()
  for variable in $(compgen -e | grep '^MIRVAL_'); do unset+=(-u "$variable"); done
  (cd "$directory" && timeout 60 env "${unset[@]}" MIRVAL_DISPLAY=none MIRVAL_SNAPSHOT="$snapshot" \
    "$@" "$program" </dev/null >"$snapshot.out" 2>"$snapshot.err")
}
# Checks that PROGRAM (a path), run from DIRECTORY, writes the same snapshots as the build tree's.
# Usage: check_snapshots LABEL PROGRAM DIRECTORY [VARIABLE=VALUE...]
check_snapshots() {
  local label=$1 program=$2 directory=$3
  shift 3
  local name endings
  name=$(basename "$program")
  endings=(png)
  [[ $name == monomirv ]] && endings=(png txt)
  for ending in "${endings[@]}"; do
    local snapshot=$work/$label-$name.$ending status=0
    run_program "$program" "$directory" "$snapshot" "$@" || status=$?
    if [[ $status -ne 0 ]]; then
      fail "$label $name exited with status $status in $directory: $(head -c 400 "$snapshot.err")"
    elif ! cmp -s "$snapshot" "$work/reference-$name.$ending"; then
      fail "$label $name wrote a different .$ending snapshot from the build tree's" \
        "(its output: $(head -c 200 "$snapshot.out" | tr '\r\n' '  '))"
    fi
  done
}

# ---------------------------------------------------------------------------------------------
# The package.
if ! (cd "$build" && cpack -G DEB -B "$work/package") >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log"
  echo "FAIL: cpack -G DEB failed"
  exit 1
fi
packages=("$work"/package/mirval_*.deb)
[[ ${#packages[@]} -eq 1 && -f ${packages[0]} ]] || { echo "FAIL: no single mirval_*.deb made"; exit 1; }
package=${packages[0]}
echo "package: $(basename "$package"), $(stat -c %s "$package") bytes"

field() { dpkg-deb --field "$package" "$1"; }
[[ $(field Package) == mirval ]] || fail "the package is called '$(field Package)'"
[[ $(field Section) == games ]] || fail "the package's section is '$(field Section)'"
[[ -n $(field Maintainer) ]] || fail "the package names no maintainer"
[[ -n $(field Description) ]] || fail "the package has no description"
depends=$(field Depends)
[[ $depends == *libc6* ]] || fail "the dependencies were not computed: '$depends'"
if [[ -f $build/libmirval_window.so ]]; then
  [[ $depends == *libsdl2* ]] || fail "the window module's SDL2 is not a dependency: '$depends'"
fi
echo "depends: $depends"

# Every path of the package, as "usr/...", directories with a trailing slash.
dpkg-deb --fsys-tarfile "$package" | tar -t | sed -e 's|^\./||' -e '/^$/d' >"$work/contents"
outside=$(grep -v '^usr/' "$work/contents")
[[ -z $outside ]] || fail "the package installs outside /usr: $outside"

root=$work/root
dpkg -x "$package" "$root"
expected=(usr/bin/cgamirv usr/bin/egamirv usr/bin/monomirv usr/share/mirval/MIRVAL3.PCX
          usr/share/doc/mirval/README.md
          usr/share/applications/egamirv.desktop usr/share/applications/cgamirv.desktop)
for size in 32 48 64 128 256; do
  for program in egamirv cgamirv; do
    expected+=("usr/share/icons/hicolor/${size}x${size}/apps/$program.png")
  done
done
if [[ -n $(find "$build" -maxdepth 3 -name mirvalfont -type f -perm -u+x -print -quit) ]]; then
  expected+=(usr/bin/mirvalfont)
  compgen -G "$root/usr/share/man/man1/mirvalfont.1*" >/dev/null ||
    fail "the package has no manual page for mirvalfont"
fi
for path in "${expected[@]}"; do
  [[ -f $root/$path ]] || fail "the package has no $path"
done
for name in egamirv cgamirv monomirv; do
  compgen -G "$root/usr/share/man/man6/$name.6*" >/dev/null || fail "the package has no $name.6"
done
module=$(find "$root/usr/lib" -name libmirval_window.so -print -quit 2>/dev/null)
if [[ -f $build/libmirval_window.so && -z $module ]]; then
  fail "the package has no window module"
fi

# One version (the build's version.h): what every installed program says is the package's.
for program in cgamirv egamirv monomirv mirvalfont; do
  [[ -x $root/usr/bin/$program ]] || continue
  said=$("$root/usr/bin/$program" --version 2>&1)
  [[ $said == "$program $(field Version)" ]] ||
    fail "$program --version says '$said'; the package is version $(field Version)"
done

# Nothing installed names the build: the installed tree must work from wherever it is.
baked=$(grep -rlF "$build" "$root" 2>/dev/null)
[[ -z $baked ]] || fail "installed files hold the build directory's path: $baked"

# ---------------------------------------------------------------------------------------------
# The installed programs, run from an empty directory under /tmp, find their font beside
# themselves and draw what the build tree's programs draw.
for program in cgamirv egamirv monomirv; do
  snapshot=$work/reference-$program
  run_program "$build/$program" "$source/data" "$snapshot.png" ||
    { echo "FAIL: the build tree's $program failed: $(head -c 400 "$snapshot.png.err")"; exit 1; }
done
run_program "$build/monomirv" "$source/data" "$work/reference-monomirv.txt" ||
  { echo "FAIL: the build tree's monomirv failed to write text"; exit 1; }
mkdir "$work/run"
for program in cgamirv egamirv monomirv; do
  check_snapshots unpacked "$root/usr/bin/$program" "$work/run"
done

# The window module, found from the installed programs by the installed layout and loaded; the
# key comes from the redirected input.
if [[ -n $module ]]; then
  if command -v Xvfb >/dev/null; then
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 100); do
      [[ -s $work/display ]] && break
      kill -0 "$xvfb_pid" 2>/dev/null || break
      sleep 0.05
    done
    if [[ -s $work/display ]]; then
      snapshot=$work/window-egamirv.png
      if ! (cd "$work/run" && printf x | timeout 60 env -u WAYLAND_DISPLAY \
        DISPLAY=":$(tr -d '\n' <"$work/display")" SDL_VIDEODRIVER=x11 MIRVAL_DISPLAY=window \
        MIRVAL_SPEED=max MIRVAL_SNAPSHOT="$snapshot" "$root/usr/bin/egamirv" \
        >"$snapshot.out" 2>"$snapshot.err"); then
        fail "the installed egamirv could not show its window: $(head -c 400 "$snapshot.err")"
      elif ! cmp -s "$snapshot" "$work/reference-egamirv.png"; then
        fail "the installed egamirv in its window wrote a different snapshot" \
          "(its output: $(head -c 200 "$snapshot.out" | tr '\r\n' '  '))"
      fi
    else
      echo "note: the window check did not run, Xvfb did not start"
    fi
  else
    echo "note: the window check did not run, Xvfb is not installed"
  fi
fi

# ---------------------------------------------------------------------------------------------
# The desktop entries: valid, and naming a program and an icon the package installs.
for entry in "$root"/usr/share/applications/*.desktop; do
  name=$(basename "$entry")
  report=$(desktop-file-validate "$entry" 2>&1) || fail "desktop-file-validate rejects $name"
  [[ -z $report ]] && continue
  fail "desktop-file-validate complains about $name: $report"
done
for entry in "$root"/usr/share/applications/*.desktop; do
  exec_line=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$entry")
  icon=$(sed -n 's/^Icon=//p' "$entry")
  [[ -x $root/usr/bin/$exec_line ]] || fail "$(basename "$entry") runs '$exec_line', not installed"
  compgen -G "$root/usr/share/icons/hicolor/*/apps/$icon.png" >/dev/null ||
    fail "$(basename "$entry") shows the icon '$icon', not installed"
done

# ---------------------------------------------------------------------------------------------
# The manual pages: formatted without a warning, with a name line, and found by section.
export MANWIDTH=80 MANPAGER=cat PAGER=cat LC_ALL=C.UTF-8
for page in "$root"/usr/share/man/man*/*; do
  name=${page#"$root"/usr/share/man/}
  warnings=$(man --warnings -l "$page" 2>&1 >"$work/page.txt") || fail "man cannot format $name"
  [[ -z $warnings ]] || fail "man --warnings complains about $name: $warnings"
  [[ -s $work/page.txt ]] || fail "$name formats to nothing"
  if command -v lexgrog >/dev/null; then
    lexgrog "$page" >/dev/null 2>&1 || fail "lexgrog finds no name line in $name"
  fi
done
# One page serves the three names (the other two are links, which man follows).
for name in egamirv cgamirv monomirv; do
  found=$(MANPATH=$root/usr/share/man man -w 6 "$name" 2>&1)
  [[ $found == "$root"/usr/share/man/man6/* ]] || fail "man 6 $name finds '$found'"
  MANPATH=$root/usr/share/man man 6 "$name" 2>&1 | grep -q MIRVAL_DISPLAY ||
    fail "man 6 $name does not show the page"
done

# ---------------------------------------------------------------------------------------------
# Installed on the system, run, removed: only where that is asked for and allowed.

# Whether dpkg's configuration keeps the file /PATH off this system (path-exclude, as slim images
# do with manual pages and documents); the last rule that matches decides.
excluded() {
  local path=/$1 verdict=1 rule glob
  while read -r rule glob; do
    # shellcheck disable=SC2053 # the rule's glob is a pattern
    [[ $path == $glob ]] || continue
    [[ $rule == path-exclude ]] && verdict=0 || verdict=1
  done < <(cat /etc/dpkg/dpkg.cfg /etc/dpkg/dpkg.cfg.d/* 2>/dev/null |
    sed -n 's/^\(path-exclude\|path-include\)[= ]*/\1 /p')
  return $verdict
}
if [[ ${MIRVAL_CI_DPKG_INSTALL:-} == 1 ]]; then
  if [[ $(id -u) != 0 ]]; then
    fail "MIRVAL_CI_DPKG_INSTALL=1 needs root to install the package"
  elif dpkg-query -W -f='${Status}' mirval 2>/dev/null | grep -q 'ok installed'; then
    fail "mirval is already installed on this machine; it is left as it is"
  else
    # Which of the package's paths the system had before, so that removing may leave only those.
    : >"$work/existing"
    while read -r path; do
      [[ -e /$path || -L /${path%/} ]] && echo "$path" >>"$work/existing"
    done <"$work/contents"
    if dpkg -i "$package" >"$work/dpkg.log" 2>&1; then
      system_install=yes
      for path in "${expected[@]}"; do
        [[ -f /$path ]] || excluded "$path" || fail "dpkg -i did not install /$path"
      done
      for program in cgamirv egamirv monomirv; do
        check_snapshots installed "/usr/bin/$program" "$work/run"
      done
      if ! excluded usr/share/man/man6/egamirv.6.gz; then
        found=$(env -u MANPATH man -w 6 egamirv 2>&1)
        [[ $found == /usr/share/man/man6/egamirv.6* ]] || fail "installed, man 6 egamirv finds '$found'"
      fi
      dpkg -r mirval >>"$work/dpkg.log" 2>&1 || fail "dpkg -r mirval failed: $(tail -5 "$work/dpkg.log")"
      dpkg --purge mirval >>"$work/dpkg.log" 2>&1 || fail "dpkg --purge mirval failed"
      system_install=
      status=$(dpkg-query -W -f='${Status}' mirval 2>/dev/null)
      [[ -z $status || $status == *not-installed ]] || fail "after the purge mirval is '$status'"
      while read -r path; do
        grep -qxF "$path" "$work/existing" && continue
        [[ -e /$path || -L /${path%/} ]] && fail "removing the package left /$path behind"
      done <"$work/contents"
    else
      fail "dpkg -i failed: $(tail -5 "$work/dpkg.log")"
    fi
  fi
fi

if [[ $failures -gt 0 ]]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "the package installs, runs, validates and is found by man"
