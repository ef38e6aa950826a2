#!/usr/bin/env bash
# The binary interface of libqmdrv_switch.so that the host process relies on,
# against what the repository keeps of it in abi/:
#   abi/libqmdrv_switch.abi   the ABI of the card's (32-bit ARM) build: every
#                             exported function and global with its types and
#                             the records they reach (abidw)
#   abi/exported-names.txt    every exported name with its kind: function,
#                             global, command (a shell command record) or
#                             reserved (the reserved jump-table areas)
#
#   tools/abi.sh dump LIB OUT               write LIB's ABI to OUT
#   tools/abi.sh check LIB BASELINE         compare LIB with the baseline; fails on
#                                           any change but added functions and globals
#   tools/abi.sh names LIB NM               print LIB's exported names with their kind
#   tools/abi.sh check-names LIB NM LIST    fails when a name of LIST is no longer
#                                           exported, or no longer of its kind
# tools/abi-update.sh regenerates both files.
set -euo pipefail

usage() { sed -n '2,18p' "$0" | sed 's/^# \{0,1\}//' >&2; exit 2; }

# abidw with nothing that depends on the build machine or on source lines
# (translation units named relative to the source tree).
dump() {
  local src
  src=$(cd "$(dirname "$0")/.." && pwd)
  abidw --no-corpus-path --no-comp-dir-path --no-show-locs --type-id-style hash --out-file "$2.tmp" "$1"
  sed "s#path='$src/#path='#" "$2.tmp" >"$2"
  rm -f "$2.tmp"
}

check() {
  local lib=$1 baseline=$2 report rc=0
  command -v abidiff >/dev/null || { echo "FAIL: abidiff not found (Debian package abigail-tools)"; return 1; }
  [ -f "$baseline" ] || { echo "FAIL: no ABI baseline at $baseline"; return 1; }
  if command -v readelf >/dev/null && ! readelf -S "$lib" | grep -q '\.debug_info'; then
    echo "FAIL: $lib has no debug information; the ABI gate needs a build with -g (preset armhf)"
    return 1
  fi
  report=$(abidiff --no-added-syms "$baseline" "$lib" 2>&1) || rc=$?
  if [ "$rc" -eq 0 ]; then
    echo "ABI: compatible with $(basename "$baseline") (added functions and globals are allowed)"
    return 0
  fi
  echo "$report"
  # abidiff's result bits: 1 error, 2 usage error, 4 change, 8 incompatible change.
  if (( rc & 3 )); then
    echo "FAIL: abidiff could not compare $lib with $baseline (status $rc)"
  else
    echo "FAIL: the library's binary interface changed (abidiff status $rc; 8 = certainly incompatible)."
    echo "      A host built against the baseline may break.  If the change is intended, run"
    echo "      tools/abi-update.sh and commit abi/ with it."
  fi
  return 1
}

# "kind name" for every defined dynamic symbol, sorted by name.  C++ names
# (_Z...) are left out: they are the library's own, no host relies on them,
# and their mangling differs between the card's build and the host's
# (size_t is another type on each).
names() {
  local lib=$1 nm=$2
  "$nm" -D --defined-only "$lib" | awk '
    NF >= 3 {
      type = $(NF - 1); name = $NF; sub(/@.*/, "", name)
      if (name ~ /^_Z/) next
      if (type ~ /^[TWi]$/) kind = "function"
      else if (name ~ /^qmpJumpTableEntry(Begin|End)_[0-9]+$/) kind = "reserved"
      else if (name ~ /^cl_.*_cmd$/) kind = "command"
      else kind = "global"
      print kind, name
    }' | sort -k2,2 -u
}

check_names() {
  local lib=$1 nm=$2 list=$3
  [ -f "$lib" ] || { echo "FAIL: no library at $lib"; return 1; }
  [ -f "$list" ] || { echo "FAIL: no list of exported names at $list"; return 1; }
  names "$lib" "$nm" | awk -v list="$(basename "$list")" '
    FNR == NR { now[$2] = $1; next }            # the library
    /^#/ || NF != 2 { next }                     # the list
    {
      listed[$2] = 1; total++
      if (!($2 in now)) { print "FAIL: " $1 " " $2 " is no longer exported"; gone++ }
      else if (now[$2] != $1) { print "FAIL: " $2 " was a " $1 " and is now a " now[$2]; gone++ }
    }
    END {
      for (n in now) if (!(n in listed)) { added++; if (added <= 5) some = some " " n }
      if (added) print "note: " added " exported name(s) not in " list " yet (tools/abi-update.sh names adds them):" some
      if (gone) {
        print "FAIL: " gone " name(s) the host may rely on are gone or changed kind; if that is intended,"
        print "      run tools/abi-update.sh names and commit abi/exported-names.txt with the change."
        exit 1
      }
      print "exported names: all " total " of " list " still exported"
    }' - "$list"
}

[ $# -ge 1 ] || usage
cmd=$1; shift
case "$cmd" in
  dump)        [ $# -eq 2 ] || usage; dump "$@" ;;
  check)       [ $# -eq 2 ] || usage; check "$@" ;;
  names)       [ $# -eq 2 ] || usage; names "$@" ;;
  check-names) [ $# -eq 3 ] || usage; check_names "$@" ;;
  *) usage ;;
esac
