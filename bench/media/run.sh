#!/usr/bin/env bash
# bench/media/run.sh BUILD: the recorder against the ffmpeg command line on two cores, then the
# peak memory of a 60 s 720x1280 recording. Last line: media recorder_vs_ffmpeg=R1 rss_mb=M
set -euo pipefail
build=${1:?usage: run.sh BUILD_DIR}
binary=$build/bench/media/bench_media
[ -x "$binary" ] || { echo "run.sh: $binary is not built" >&2; exit 2; }
result=$(mktemp)
trap 'rm -f "$result"' EXIT
taskset -c 0,1 "$binary" --benchmark_out="$result" --benchmark_out_format=csv \
    --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true
# The median "fps" of the benchmark whose name starts with $1.
fps() {
    awk -F, -v name="\"$1" 'index($0, "name,") == 1 { for (i = 1; i <= NF; i++) if ($i == "\"fps\"") column = i }
        column && index($1, name) == 1 && $1 ~ /_median"$/ { print $column }' "$result"
}
recorder=$(fps BM_Recorder)
command_line=$(fps BM_FfmpegCommandLine)
ratio=$(awk -v a="$recorder" -v b="$command_line" 'BEGIN { printf "%.2f", a / b }')
rss=$(taskset -c 0,1 "$binary" --rss-seconds=60 | sed -n 's/^rss_mb=//p')
echo "recorder ${recorder} fps, ffmpeg command line ${command_line} fps"
# Songs and the spectrum are measured by the audio suite; its summary joins this one.
audio=$(bash "$(dirname "$0")/../audio/run.sh" "$build" | tail -1)
decode=$(echo "$audio" | sed -n 's/.*decode_vs_ffmpeg=\([^ ]*\).*/\1/p')
spectrum=$(echo "$audio" | sed -n 's/.*spectrum_us=\([^ ]*\).*/\1/p')
echo "media recorder_vs_ffmpeg=${ratio} decode_vs_ffmpeg=${decode} spectrum_us=${spectrum} rss_mb=${rss}"
