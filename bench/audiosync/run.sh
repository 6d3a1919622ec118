#!/usr/bin/env bash
# bench/audiosync/run.sh BUILD: a frame with one synchronizer of each kind (a beat every frame)
# against the same frame without them, and the drawing of that frame at 720x1280, on two cores.
# Last line:
#   audiosync sync_share=S sync_us=X render_us=Y
# S is the synchronizers' extra frame time over the render time; lower is better.
set -euo pipefail
build=${1:?usage: run.sh BUILD_DIR}
program="$build/bench/audiosync/bench_audiosync"
[ -x "$program" ] || { echo "run.sh: $program is missing (build with TAVO_BENCH=ON)" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
taskset -c 0,1 "$program" --benchmark_min_time=0.5 --benchmark_format=console \
    --benchmark_out="$work/result.csv" --benchmark_out_format=csv

awk -F, '
    function microseconds(value, unit) {
        return value * (unit == "ms" ? 1e3 : unit == "ns" ? 1e-3 : unit == "s" ? 1e6 : 1)
    }
    $1 ~ /^"BM_FrameWithSynchronizers"$/ { with_sync = microseconds($4, $5) }
    $1 ~ /^"BM_FrameWithoutSynchronizers"$/ { without = microseconds($4, $5) }
    $1 ~ /^"BM_RenderFrame\/real_time"$/ { render = microseconds($3, $5) }
    END {
        sync = with_sync - without
        printf "audiosync sync_share=%.4f sync_us=%.1f render_us=%.1f\n", sync / render, sync, render
    }' "$work/result.csv"
