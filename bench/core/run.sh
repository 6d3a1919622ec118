#!/usr/bin/env bash
# bench/core/run.sh BUILD: runs the core benchmarks of an optimised build; the last line is
#   core frame_10k_us=X dispatch_per_s=Y task_ns=Z
# frame_10k_us: one frame with 10 000 active components that update (microseconds);
# dispatch_per_s: host messages posted to one object and delivered in the next frame, per second;
# task_ns: starting a frame task that finishes at once, with its share of the frame that clears it.
set -euo pipefail
build=${1:?usage: run.sh BUILD}
out=$(mktemp)
trap 'rm -f "$out"' EXIT
"$build/bench/core/bench_core" --benchmark_out="$out" --benchmark_out_format=json
python3 - "$out" <<'PY'
import json, sys
runs = {b["name"].split("/")[0]: b for b in json.load(open(sys.argv[1]))["benchmarks"]}
frame_us = runs["frame_with_updating_components"]["real_time"]
dispatch = runs["host_message_dispatch"]["items_per_second"]
task_ns = 1e9 / runs["task_start_and_finish_at_once"]["items_per_second"]
print(f"core frame_10k_us={frame_us:.1f} dispatch_per_s={dispatch:.3g} task_ns={task_ns:.0f}")
PY
