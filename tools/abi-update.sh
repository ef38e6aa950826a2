#!/usr/bin/env bash
# Regenerates what the repository keeps of the library's binary interface,
# from the card's 32-bit ARM build (preset armhf):
#   tools/abi-update.sh            both files of abi/
#   tools/abi-update.sh baseline   abi/libqmdrv_switch.abi (the ABI gate's baseline)
#   tools/abi-update.sh names      abi/exported-names.txt (the names the host relies on)
# Run it in the change that alters the interface, review "git diff abi/" and
# commit abi/ with that change.
set -euo pipefail
cd "$(dirname "$0")/.."
what=${1:-all}
case "$what" in all | baseline | names) ;; *) sed -n '2,8p' "$0" | sed 's/^# \{0,1\}//' >&2; exit 2 ;; esac

bash tools/deps.sh
cmake --preset armhf >/dev/null
cmake --build --preset armhf --target qmdrv_switch
lib=build/armhf/src/libqmdrv_switch.so
nm=$(sed -n 's/^CMAKE_NM:FILEPATH=//p' build/armhf/CMakeCache.txt)
mkdir -p abi

if [ "$what" != names ]; then
  bash tools/abi.sh dump "$lib" abi/libqmdrv_switch.abi
  echo "wrote abi/libqmdrv_switch.abi"
fi
if [ "$what" != baseline ]; then
  {
    echo "# Every name libqmdrv_switch.so exports, with its kind: function, global,"
    echo "# command (a command record of the host shell) or reserved (the reserved"
    echo "# jump-table areas).  The test LibraryAbi.ExportedNamesKept fails when one"
    echo "# of them is no longer exported.  Written by tools/abi-update.sh names."
    bash tools/abi.sh names "$lib" "$nm"
  } >abi/exported-names.txt
  echo "wrote abi/exported-names.txt ($(grep -cv '^#' abi/exported-names.txt) names)"
fi
git --no-pager diff --stat -- abi/ || true
