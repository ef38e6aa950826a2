#!/usr/bin/env bash
# Builds the libFuzzer targets (preset fuzz: clang, the library and the
# stand-ins instrumented, nothing else) and runs each for a bounded time.
#   tools/run-fuzz.sh                 every target, QMDRV_FUZZ_SECONDS (5) each
#   tools/run-fuzz.sh transparent acl only the targets named
# New inputs go to build/fuzz/corpus/<target> (the seeds in fuzz/corpus are
# read, never written); a finding is kept in build/fuzz/artifacts and fails
# the run.  build/fuzz/last-run.txt records how many inputs each target tried.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${QMDRV_FUZZ_SECONDS:-5}
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for f in fuzz/fuzz_*.cpp; do
    n=$(basename "$f" .cpp)
    targets+=("${n#fuzz_}")
  done
fi

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc)"

out=build/fuzz
mkdir -p "$out/artifacts"
: > "$out/last-run.txt"
status=0
for t in "${targets[@]}"; do
  mkdir -p "$out/corpus/$t"
  log="$out/$t.log"
  if "$out/fuzz/fuzz_$t" -max_total_time="$seconds" -print_final_stats=1 \
      -artifact_prefix="$out/artifacts/$t-" "$out/corpus/$t" "fuzz/corpus/$t" >"$log" 2>&1; then
    runs=$(sed -n 's/^Done \([0-9]*\) runs.*/\1/p' "$log" | tail -1)
    echo "fuzz $t: ${runs:-?} inputs in ${seconds} s, no finding" | tee -a "$out/last-run.txt"
  else
    echo "fuzz $t: FINDING (artifacts in $out/artifacts)" | tee -a "$out/last-run.txt"
    tail -40 "$log"
    status=1
  fi
done
exit $status
