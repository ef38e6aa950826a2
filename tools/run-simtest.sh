#!/usr/bin/env bash
# Seeded simulation testing of the card (tests/simtest): random operation
# sequences through the exported API, processor faults at random, an oracle
# after every step, a fresh card replaying the successful steps, traffic at
# the end.  Builds the host preset's simtest program when needed.
#
#   tools/run-simtest.sh --seeds A-B --steps N [--faults P] [--jobs J] [--shrink]
#   tools/run-simtest.sh --seed S [--steps N] [--faults P] [--verbose] [--shrink]
#   tools/run-simtest.sh --sequence FILE [--verbose] [--shrink]
#   tools/run-simtest.sh --selfcheck
# Further options: --diff-interval K, --no-traffic, --tasks (docs/testing.md).
# --jobs defaults to the number of processors.  Exit status 0 when every run
# passed; a failure prints its seed, its step and the steps up to it.
# The program runs in the caller's directory, so that --sequence FILE and
# --journal-dir DIR are read there and a failure's journal is written there.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
if [ "${QMDRV_SIMTEST_NO_BUILD:-}" != 1 ]; then
  (cd "$repo" && cmake --preset host >/dev/null && cmake --build --preset host --target simtest >/dev/null)
fi
args=("$@")
have_jobs=0
for a in "${args[@]}"; do
  [ "$a" = --jobs ] && have_jobs=1
done
[ $have_jobs = 1 ] || args+=(--jobs "$(nproc)")
exec "$repo/build/host/tests/simtest" "${args[@]}"
