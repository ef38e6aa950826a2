#!/usr/bin/env bash
# Writes the golden traces of tests/golden anew from the host build, then
# shows what changed: review the diff before committing it.  The tests never
# write them themselves.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset host >/dev/null
cmake --build --preset host --target test_golden
QMDRV_UPDATE_GOLDEN=1 ctest --preset host -R '^Scenarios/GoldenTrace\.' --output-on-failure >/dev/null
git status --short tests/golden
git diff --stat tests/golden
