#!/usr/bin/env bash
# Builds and runs the test suite.
#   tools/run-tests.sh            host, sanitizers (address+undefined, thread) and 32-bit ARM under qemu;
#                                 the host and ARM builds are then packaged (tools/package-check.sh)
#   tools/run-tests.sh host asan  only the presets named (host, asan, tsan, clang, armhf)
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/deps.sh

presets=("$@")
[ ${#presets[@]} -gt 0 ] || presets=(host asan tsan armhf)
jobs=$(nproc)
status=0
for p in "${presets[@]}"; do
  echo "=== $p: configure and build"
  cmake --preset "$p" >/dev/null
  cmake --build --preset "$p" -j "$jobs"
  echo "=== $p: test"
  if ! ctest --preset "$p" -j "$jobs"; then
    echo "=== $p: FAILED"
    status=1
  fi
  if [ "$p" = host ] || [ "$p" = armhf ]; then
    echo "=== $p: Debian packages"
    bash tools/package-check.sh "build/$p" || { echo "=== $p: packages FAILED"; status=1; }
  fi
done
exit $status
