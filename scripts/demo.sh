#!/usr/bin/env bash
# Builds the engine with its sample content and renders the demo video.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/scripts/deps.sh"
build="$top/build/demo"
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAVO_BENCH=OFF -DTAVO_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target tavo content_archives samples >/dev/null
exec "$build/tavo" demo "$@"
