#!/usr/bin/env bash
# Installs a built tree into a scratch prefix and checks what the sysop gets; then makes the Debian
# package (under a tight umask, as a careless packer might), runs lintian on it, unpacks it into a
# scratch root and runs the packaged program from there.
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

version=$(sed -n 's/^project(tavrin VERSION \([0-9.]*\).*/\1/p' "$source/CMakeLists.txt")
[[ -n $version ]] || fail "no version in $source/CMakeLists.txt"

# A gzip file as Debian wants it: compressed at the highest level (XFL 2), with neither the original
# name nor a time stamp in its header, so that two builds give the same bytes.
check_gzip() {
  local file=$1
  local -a header
  read -r -a header < <(od -An -tu1 -N9 "$file")
  [[ ${header[0]:-} == 31 && ${header[1]:-} == 139 ]] || { fail "$file is not gzip"; return; }
  ((header[3] & 8)) && fail "$file keeps the original file name (gzip without -n)"
  [[ "${header[*]:4:4}" == "0 0 0 0" ]] || fail "$file keeps a time stamp (gzip without -n)"
  [[ ${header[8]} == 2 ]] || fail "$file is not compressed with gzip -9"
}

# The manual as a Linux sysop reads it with less: the UTF-8 source as it is, LF line ends,
# 80 characters a line at most, and only signs that code page 437 has, like the program's own texts.
check_manual() {
  local dok=$1
  cmp -s "$source/docs/TAVR.DOK.in" "$dok" || fail "TAVR.DOK differs from docs/TAVR.DOK.in"
  iconv -f UTF-8 -t UTF-8 "$dok" >/dev/null 2>&1 || fail "TAVR.DOK is not UTF-8"
  iconv -f UTF-8 -t CP437 "$dok" >/dev/null 2>&1 || fail "TAVR.DOK has a sign code page 437 lacks"
  LC_ALL=C grep -q $'\r' "$dok" && fail "TAVR.DOK has a CR; its lines end with LF alone"
  local wide
  wide=$(LC_ALL=C.UTF-8 grep -nE '^.{81}' "$dok" | cut -d: -f1 | tr '\n' ' ') || true
  [[ -z $wide ]] || fail "TAVR.DOK lines wider than 80 characters: $wide"
  grep -qF "■ Tavrin {Quorvel} V1.20.ß4" "$dok" || fail "TAVR.DOK lacks its UTF-8 title line"
  # Every refusal the program can show must be explained in the manual, letter for letter.
  local texts=(
    "ERR-CODE[]: NONE" "No config-file found!" "Can't find output-file"
    "config-error (name!)" "Your Maximus version isn't supported by Tavrin yet!"
    "No filebase-path found!" "Can't find output-file! [<path>]" "No config-file found! [<file>]"
    "has CR LF line ends: Maximus for Linux misreads them"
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
    grep -qF -- "$t" "$dok" || fail "TAVR.DOK does not explain: $t"
  done
}

# The files of one installation under $1 (a prefix, or <root>/usr for the package).
check_tree() {
  local top=$1 doc=$1/share/doc/tavrin
  [[ -x $top/bin/tavrin ]] || fail "$top/bin/tavrin missing or not executable"
  local man=$top/share/man/man1/tavrin.1.gz
  if [[ -f $man ]]; then
    check_gzip "$man"
    gzip -dc "$man" | cmp -s "$source/docs/tavrin.1" - || fail "tavrin.1.gz is not docs/tavrin.1"
  else
    fail "$man missing"
  fi
  [[ -e $top/share/man/man1/tavrin.1 ]] && fail "uncompressed man page installed"
  cmp -s "$source/docs/tavr.cfg" "$doc/tavr.cfg" || fail "tavr.cfg differs"
  if [[ -f $doc/changelog.gz ]]; then
    check_gzip "$doc/changelog.gz"
    [[ $(gzip -dc "$doc/changelog.gz" | head -n1) == "tavrin ($version) "* ]] ||
      fail "changelog.gz does not start with the entry for $version"
  else
    fail "$doc/changelog.gz missing"
  fi
  # The copyright file in the machine-readable form, its licence paragraph the terms of LICENSE.
  if [[ -f $doc/copyright ]]; then
    [[ $(head -n1 "$doc/copyright") == "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ]] ||
      fail "copyright is not in the machine-readable format"
    # The text after the last "License: Expat" line, each line indented, blank lines as " .".
    diff <(sed -n '/^Permission is hereby granted/,$p' "$source/LICENSE") \
         <(awk '/^License: Expat$/ { body = ""; next } { body = body $0 "\n" }
                END { printf "%s", body }' "$doc/copyright" | sed 's/^ //; s/^\.$//') >/dev/null ||
      fail "the licence in copyright is not the one in LICENSE"
  else
    fail "$doc/copyright missing"
  fi
  if [[ -s $doc/TAVR.DOK ]]; then
    check_manual "$doc/TAVR.DOK"
  else
    fail "$doc/TAVR.DOK missing"
  fi
}

# The program's plain-text modes: run as from a script, with no terminal and nothing to type.
# Case: arguments | exit code | text standard output must hold (one per | field after the 2nd).
check_program() {
  local program=$1 out=$scratch/out err=$scratch/err status
  local cases=(
    "--version|0|tavrin $version"
    "--help|0|/verify|--version|--help|share/doc/tavrin/TAVR.DOK"
  )
  local c args expected needs n
  for c in "${cases[@]}"; do
    IFS='|' read -r -a fields <<<"$c"
    args=${fields[0]} expected=${fields[1]}
    status=0
    timeout 20 "$program" "$args" </dev/null >"$out" 2>"$err" || status=$?
    [[ $status -eq $expected ]] || fail "$program $args exited with $status, not $expected"
    LC_ALL=C grep -q $'\x1b' "$out" && fail "$program $args wrote terminal sequences"
    for ((n = 2; n < ${#fields[@]}; n++)); do
      grep -qF -- "${fields[n]}" "$out" || fail "$program $args does not print: ${fields[n]}"
    done
    # --version prints the one line and nothing else.
    if [[ $args == --version && $(cat "$out") != "tavrin $version" ]]; then
      fail "$program --version printed: $(head -c 200 "$out" | cat -v)"
    fi
  done

  # Like a start from a shell with nothing to type: the help screen must end by itself.
  status=0
  timeout 20 "$program" /? </dev/null >"$out" 2>&1 || status=$?
  [[ $status -eq 0 ]] || fail "$program /? exited with $status"
  # The screen comes as ANSI sequences; the text between them is what the sysop reads.
  # (grep without -q: with pipefail, a grep that stops early would fail the writer with SIGPIPE.)
  LC_ALL=C sed 's/\x1b\[[0-9;?]*[A-Za-z]//g' "$out" | grep "parameters:" >/dev/null ||
    fail "$program /? did not show the help screen"
}

# 1. cmake --install into a scratch prefix.
cmake --install "$build" --prefix "$scratch/prefix" >/dev/null
check_tree "$scratch/prefix"
check_program "$scratch/prefix/bin/tavrin"

# 2. The Debian package. A umask of 077 must not leak into the modes of what it installs.
(umask 077 && cd "$build" && cpack -G DEB -B "$scratch/cpack" >"$scratch/cpack.log" 2>&1) || {
  cat "$scratch/cpack.log" >&2
  fail "cpack -G DEB failed"
}
debs=("$scratch"/cpack/tavrin_*.deb)
if [[ -f ${debs[0]} ]]; then
  deb=${debs[0]}
  field() { dpkg-deb -f "$deb" "$1"; }
  [[ $(field Package) == tavrin ]] || fail "package name is not tavrin"
  [[ $(field Version) == "$version" ]] || fail "package version is $(field Version), not $version"
  contact='^[^<]*[^ <] <[^@> ]+@[^@> ]+>$'
  [[ $(field Maintainer) =~ $contact ]] ||
    fail "Maintainer is not a name and an address: $(field Maintainer)"
  [[ $(field Section) == utils ]] || fail "Section is $(field Section), not utils"
  [[ $(field Priority) == optional ]] || fail "Priority is $(field Priority), not optional"
  description=$(field Description)
  (($(wc -l <<<"$description") >= 3)) || fail "Description has no extended text: $description"
  depends=$(field Depends)
  [[ $depends == *libc6* ]] || fail "Depends lacks libc6: $depends"

  # Modes and owners as Debian's policy wants them, whatever the umask above.
  while read -r mode owner _ _ _ path; do
    case $mode:$path in
      d*) want=drwxr-xr-x ;;
      *:./usr/bin/tavrin) want=-rwxr-xr-x ;;
      *) want=-rw-r--r-- ;;
    esac
    [[ $mode == "$want" ]] || fail "$path has mode $mode, not $want"
    [[ $owner == root/root ]] || fail "$path belongs to $owner, not root/root"
  done < <(dpkg-deb -c "$deb")
  while read -r mode _ _ _ _ path; do
    [[ $mode == -rw-r--r-- ]] || fail "control file $path has mode $mode"
  done < <(dpkg-deb --ctrl-tarfile "$deb" | tar -tvf - | grep -v '^d')

  # lintian: no error, no warning, and none of its hardening notes either.
  if command -v lintian >/dev/null; then
    lintian --fail-on error,warning --display-info "$deb" >"$scratch/lintian.log" 2>&1 || {
      grep -v 'running with root privileges' "$scratch/lintian.log" >&2 || true
      fail "lintian finds errors or warnings in the package"
    }
    if grep -E '^[EWI]: tavrin: hardening-' "$scratch/lintian.log" >&2; then
      fail "lintian finds the packaged tavrin not hardened"
    fi
  elif [[ ${CI:-} == true ]]; then
    fail "lintian is not installed (scripts/test installs it)"
  else
    echo "NOTE: lintian is not installed; the lintian check is skipped"
  fi

  # Installed into a scratch root, as dpkg would unpack it.
  dpkg -x "$deb" "$scratch/root"
  check_tree "$scratch/root/usr"
  binary=$scratch/root/usr/bin/tavrin
  # A shipped program: stripped, without the compiler's .comment, position-independent, its
  # relocations read-only and bound at start, its C library calls fortified.
  sections=$(readelf -SW "$binary")
  [[ $sections == *" .symtab "* ]] && fail "the packaged tavrin is not stripped"
  [[ $sections == *" .comment "* ]] && fail "the packaged tavrin keeps its .comment section"
  readelf -hW "$binary" | grep 'Type: *DYN' >/dev/null || fail "the packaged tavrin is not PIE"
  readelf -lW "$binary" | grep GNU_RELRO >/dev/null || fail "the packaged tavrin has no RELRO"
  readelf -dW "$binary" | grep BIND_NOW >/dev/null || fail "the packaged tavrin is not bound at start"
  nm -D --undefined-only "$binary" | grep -E ' __[a-z_]+_chk(@|$)' >/dev/null ||
    fail "the packaged tavrin calls no fortified C library function"
  check_program "$binary"
else
  fail "cpack made no tavrin_*.deb"
fi

if ((failures)); then
  echo "package test: $failures checks failed"
  exit 1
fi
echo "package test passed"
