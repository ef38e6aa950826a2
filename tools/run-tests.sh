#!/usr/bin/env bash
# Builds and runs the test suite.
#   tools/run-tests.sh            host, sanitizers (address+undefined, thread) and 32-bit ARM under qemu;
#                                 the host and ARM builds are then packaged and their packages proved
#                                 (tools/package-check.sh: lintian, an empty root, the example),
#                                 then each fuzz target runs for a few seconds (tools/run-fuzz.sh)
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
  if [ "$p" = host ] || [ "$p" = armhf ]; then
    echo "=== $p: Debian packages"
    bash tools/package-check.sh "build/$p" || { echo "=== $p: packages FAILED"; status=1; }
  fi
  # Every benchmark once, briefly, with no thresholds: they still build and run.
  if [ -d "build/$p/bench" ]; then
    echo "=== $p: benchmarks (one short run each)"
    mkdir -p "build/$p/bench/smoke"
    for b in "build/$p/bench"/bench_*; do
      [ -f "$b" ] && [ -x "$b" ] || continue
      log="build/$p/bench/smoke/$(basename "$b").log"
      if ! "$b" --benchmark_min_time=0 >"$log" 2>&1 || grep -q "ERROR OCCURRED" "$log"; then
        echo "=== $p: $(basename "$b") FAILED"
        tail -n 20 "$log"
        status=1
      fi
    done
  fi
done
exit $status
