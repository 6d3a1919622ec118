#!/usr/bin/env bash
# bench/render/run.sh BUILD: composes demo-kind 720x1280 frames and encodes them with libx264 in
# the same run, on two cores; the last line is the summary.
set -euo pipefail
build=${1:?usage: run.sh BUILD_DIR}
binary="$build/bench/render/bench_render"
[ -x "$binary" ] || { echo "run.sh: $binary is missing; build with TAVO_BENCH=ON" >&2; exit 2; }
cores=0,1
command -v taskset >/dev/null || { echo "run.sh: taskset is needed" >&2; exit 2; }
exec taskset -c "$cores" "$binary" --png="$build/bench/render/demo_frame.png" \
    --benchmark_min_time=0.5 "${@:2}"
