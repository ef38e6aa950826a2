#!/usr/bin/env bash
# Builds the library and its stand-ins and starts the simulated card.
# Arguments are passed to the simulator program (see --help).
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/deps.sh
cmake --preset host >/dev/null
cmake --build --preset host -j "$(nproc)" --target qmdrv_sim
exec ./build/host/tools/qmdrv_sim "$@"
