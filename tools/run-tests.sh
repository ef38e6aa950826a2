#!/usr/bin/env bash
# Builds and runs the test suite.
#   tools/run-tests.sh            host, sanitizers (address+undefined, thread), 32-bit ARM under qemu,
#                                 then each fuzz target for a few seconds (tools/run-fuzz.sh)
#   tools/run-tests.sh host asan  only the presets named (host, asan, tsan, clang, armhf, fuzz)
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/deps.sh

presets=("$@")
[ ${#presets[@]} -gt 0 ] || presets=(host asan tsan armhf fuzz)
jobs=$(nproc)
status=0
for p in "${presets[@]}"; do
  if [ "$p" = fuzz ]; then
    echo "=== fuzz: build the targets and run each"
    bash tools/run-fuzz.sh || { echo "=== fuzz: FAILED"; status=1; }
    continue
  fi
  echo "=== $p: configure and build"
  cmake --preset "$p" >/dev/null
  cmake --build --preset "$p" -j "$jobs"
  echo "=== $p: test"
  if ! ctest --preset "$p" -j "$jobs"; then
    echo "=== $p: FAILED"
    status=1
  fi
done
exit $status
