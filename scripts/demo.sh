#!/usr/bin/env bash
# Builds the engine and runs the demo on the bundled content.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/scripts/deps.sh"
cmake -S "$top" -B "$top/build/release" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAVO_BENCH=OFF -DTAVO_TESTS=OFF >/dev/null
cmake --build "$top/build/release" -j "$(nproc)" --target tavo >/dev/null
exec "$top/build/release/tavo" demo "$@"
