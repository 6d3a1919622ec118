#!/usr/bin/env bash
# bench/archive/run.sh BUILD: opening and loading a template of 500 objects and 50 sprites
# (goal 50 ms) and copying it into a scene (goal 5 ms); the last line sums it up.
set -euo pipefail
build=${1:?usage: run.sh BUILD}
json=$(mktemp)
trap 'rm -f "$json"' EXIT
"$build/bench/archive/bench_archive" --benchmark_repetitions=5 \
    --benchmark_report_aggregates_only=true --benchmark_out="$json" --benchmark_out_format=json
python3 - "$json" <<'PY'
import json, sys
runs = {b["run_name"]: b for b in json.load(open(sys.argv[1]))["benchmarks"]
        if b.get("aggregate_name") == "median"}
ms = lambda name: runs[name]["real_time"]  # reported in milliseconds
print(f"archive open_ms={ms('BM_OpenAndLoadTemplate'):.2f} instantiate_ms={ms('BM_Instantiate'):.2f}")
PY
