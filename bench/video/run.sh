#!/usr/bin/env bash
# bench/video/run.sh BUILD: `tavo render --video` exporting 30 s of a template over a 1080x1920
# H.264 video at 720x1280 on two cores, against what the ffmpeg command line needs, on the same
# cores in the same run, to decode those 30 s of the video and to encode 30 s of the output's
# frames with the recorder's settings; and the backdrop's blur on one core. Last line:
#   video export_vs_parts=R realtime_x=A blur_ms=B peak_rss_mb=M
# R: render time over (decode + encode) time; A: seconds of video per second of rendering;
# B: milliseconds to blur one 1080x1920 frame for a 720x1280 backdrop; M: the render's peak
# resident memory.
set -euo pipefail
build=${1:?usage: run.sh BUILD_DIR}
tavo="$build/tavo"
samples="$build/content/samples"
[ -x "$tavo" ] || { echo "run.sh: $tavo is missing" >&2; exit 2; }
[ -f "$samples/video_portrait.mp4" ] || cmake --build "$build" --target sample_videos >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# 30 s of the portrait sample (10 s, three times over), and a song long enough.
ffmpeg -v error -nostdin -stream_loop 2 -i "$samples/video_portrait.mp4" -c copy "$work/video.mp4"
ffmpeg -v error -nostdin -stream_loop 1 -i "$samples/song.wav" -b:a 192k "$work/song.mp3"

/usr/bin/time -f "%e %M" -o "$work/time" taskset -c 0,1 "$tavo" render \
    --video "$work/video.mp4" --song "$work/song.mp3" --start 0 --end 30 \
    --data-dir "$work/data" -o "$work/out.mp4" 2>"$work/render.log" ||
    { cat "$work/render.log" >&2; exit 1; }
read -r wall rss < "$work/time"

seconds_of() {
    local start
    start=$(date +%s.%N)
    "$@"
    awk -v a="$(date +%s.%N)" -v b="$start" 'BEGIN { print a - b }'
}
decode=$(seconds_of taskset -c 0,1 ffmpeg -v error -nostdin -i "$work/video.mp4" -t 30 -an \
    -f null -)
# The output's frames encoded by the command line with the recorder's settings.
source "$(dirname "$0")/../recorder_encode.sh"
encode=$(recorder_encode "$work/out.mp4" "$work")

blur=$(taskset -c 0 "$build/bench/video/bench_video_blur" --benchmark_filter=BlurOfAVideoFrame \
    --benchmark_format=csv 2>/dev/null | awk -F, '/BlurOfAVideoFrame/ { print $3 }')
taskset -c 0 "$build/bench/video/bench_video_blur" --benchmark_filter=BlurredBackdropLayer \
    2>/dev/null | grep BlurredBackdropLayer || true

echo "render 30 s: ${wall} s, ${rss} kB; decode: ${decode} s; encode: ${encode} s"
awk -v w="$wall" -v d="$decode" -v e="$encode" -v r="$rss" -v b="$blur" 'BEGIN {
    printf "video export_vs_parts=%.2f realtime_x=%.2f blur_ms=%.2f peak_rss_mb=%.0f\n",
        w / (d + e), 30 / w, b, r / 1024 }'
