#!/usr/bin/env bash
# Installs a built tree into a scratch prefix and checks what the sysop gets; then makes the Debian
# package, unpacks it into a scratch root and runs the packaged program from there.
# Usage: package_test.sh <build dir> <source dir>
set -euo pipefail

build=$1
source=$2
scratch=$(mktemp -d "${TMPDIR:-/tmp}/tavrin-package.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# The files of one installation under $1 (a prefix, or <root>/usr for the package).
check_tree() {
  local top=$1
  [[ -x $top/bin/tavrin ]] || fail "$top/bin/tavrin missing or not executable"
  [[ -s $top/share/man/man1/tavrin.1 ]] || fail "$top/share/man/man1/tavrin.1 missing"
  cmp -s "$source/docs/tavrin.1" "$top/share/man/man1/tavrin.1" || fail "tavrin.1 differs"
  cmp -s "$source/docs/tavr.cfg" "$top/share/doc/tavrin/tavr.cfg" || fail "tavr.cfg differs"
  local dok=$top/share/doc/tavrin/TAVR.DOK
  if [[ ! -s $dok ]]; then
    fail "$dok missing"
    return
  fi
  # The manual is read on the sysop's machine as code page 437 with CR LF line ends, 80 columns.
  LC_ALL=C awk '
    !/\r$/ { print "line " NR " has no CR LF"; bad = 1 }
    { sub(/\r$/, "") }
    /\r/ { print "line " NR " has a lone CR"; bad = 1 }
    length($0) > 80 { print "line " NR " is " length($0) " columns wide"; bad = 1 }
    END { exit bad }' "$dok" || fail "TAVR.DOK is not 80-column CR LF text"
  LC_ALL=C grep -q $'\xFE Tavrin {Quorvel} V1.20.\xE1'4 "$dok" || fail "TAVR.DOK is not code page 437"
  iconv -f UTF-8 -t UTF-8 "$dok" >/dev/null 2>&1 && fail "TAVR.DOK is UTF-8, not code page 437"
  # Every refusal the program can show must be explained in the manual, letter for letter.
  local texts=(
    "ERR-CODE[]: NONE" "No config-file found!" "Can't find output-file"
    "config-error (name!)" "Your Maximus version isn't supported by Tavrin yet!"
    "No filebase-path found!" "Can't find output-file! [<file>]"
    "ERROR[54]: parameter error! - Please check your settings ..."
    "ERROR[11]: reading filearea.ctl failed! - Please check your config!"
    "error while reading filearea.ctl !" "Can't create filearea. - input procedure failed!"
    "Aborted by operator!" "ERROR[32/0]: config-file already exists!" "ERR[00]: ---"
    "ERROR[23]: Your Max version isn't supported by Tavrin! - Setting"
    "Runtime error <n> at <location>."
    "%backup-file created by Tavrin V1.20."
  )
  local code
  for code in "000" "054" "088" "?77" "023" "011"; do texts+=("  $code   "); done
  local t
  for t in "${texts[@]}"; do
    LC_ALL=C grep -qF -- "$t" "$dok" || fail "TAVR.DOK does not explain: $t"
  done
}

# Like a start from a shell with nothing to type: the help screen must end by itself.
run_help() {
  local program=$1 out=$scratch/help.out status=0
  timeout 20 "$program" /? </dev/null >"$out" 2>&1 || status=$?
  [[ $status -eq 0 ]] || fail "$program /? exited with $status"
  # The screen comes as ANSI sequences; the text between them is what the sysop reads.
  LC_ALL=C sed 's/\x1b\[[0-9;?]*[A-Za-z]//g' "$out" | grep -q "parameters:" ||
    fail "$program /? did not show the help screen"
}

# 1. cmake --install into a scratch prefix.
cmake --install "$build" --prefix "$scratch/prefix" >/dev/null
check_tree "$scratch/prefix"
run_help "$scratch/prefix/bin/tavrin"

# 2. The Debian package, unpacked as dpkg would install it.
(cd "$build" && cpack -G DEB -B "$scratch/cpack" >"$scratch/cpack.log" 2>&1) || {
  cat "$scratch/cpack.log" >&2
  fail "cpack -G DEB failed"
}
debs=("$scratch"/cpack/tavrin_*.deb)
if [[ -f ${debs[0]} ]]; then
  deb=${debs[0]}
  [[ $(dpkg-deb -f "$deb" Package) == tavrin ]] || fail "package name is not tavrin"
  [[ $(dpkg-deb -f "$deb" Maintainer) == "the Tavrin authors" ]] || fail "wrong maintainer"
  depends=$(dpkg-deb -f "$deb" Depends)
  [[ $depends == *libc6* ]] || fail "Depends lacks libc6: $depends"
  dpkg -x "$deb" "$scratch/root"
  check_tree "$scratch/root/usr"
  run_help "$scratch/root/usr/bin/tavrin"
else
  fail "cpack made no tavrin_*.deb"
fi

if ((failures)); then
  echo "0 passed, $failures failed"
  exit 1
fi
echo "package test passed"
