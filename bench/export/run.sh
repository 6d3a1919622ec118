#!/usr/bin/env bash
# bench/export/run.sh BUILD: `tavo render` exporting 30 s and 60 s of the demo at 720x1280 on
# two cores, against the ffmpeg command line encoding the same 30 s of frames with the same
# settings. The 30 s render and the encode run in turn, five pairs, so that each ratio is taken
# under one load of the machine. Last line:
#   export realtime_x=A vs_encode=B peak_rss_mb=M rss_60s_over_30s=G encoder_idle_share=I
#          vs_encode_spread=S vs_encode_cpu=C vs_encode_best=F
# A: seconds of video per second of rendering (higher is better); B: the median over the pairs
# of render time over the command line's encoding time; M: peak resident memory of the 30 s
# renders; G: the 60 s render's peak memory over the 30 s one's; I: the median share of the
# 30 s render's wall time the picture encoder spent waiting for a frame (the recorder's own
# count, from its log line); S: the highest less the lowest of the pairs' ratios; C: the median
# of render CPU time (user + system) over the encode's; F: the fastest render over the fastest
# encode, each the run the machine's load disturbed least.
set -euo pipefail
build=${1:?usage: run.sh BUILD_DIR}
tavo="$build/tavo"
samples="$build/content/samples"
pairs=5
[ -x "$tavo" ] || { echo "run.sh: $tavo is missing" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ffmpeg -v error -nostdin -stream_loop 1 -i "$samples/song.wav" -b:a 192k "$work/song60.mp3"
source "$(dirname "$0")/../recorder_encode.sh"

# The render of SECONDS of video into OUT.
render=("$tavo" render --photo "$samples/photo_1.png" --photo "$samples/photo_2.png"
    --photo "$samples/photo_3.png" --song "$work/song60.mp3" --start 0 -y)
measured=$(paired_measure "$pairs" "$work" "$work/out30.mp4" \
    "${render[@]}" --end 30 --data-dir "$work/data-30" -o "$work/out30.mp4")
read -r ratio spread cpu rss30 idle wall30 encode outside best <<< "$measured"
sixty=$(timed_render "$work" "${render[@]}" --end 60 --data-dir "$work/data-60" \
    -o "$work/out60.mp4")
read -r wall60 _ rss60 _ <<< "$sixty"

echo "render 30 s: ${wall30} s (median of $pairs; ${outside} s of it outside the recording)," \
    "${rss30} kB; 60 s: ${wall60} s, ${rss60} kB; encode: ${encode} s (median)"
awk -v w="$wall30" -v b="$ratio" -v r30="$rss30" -v r60="$rss60" -v i="$idle" -v s="$spread" \
    -v c="$cpu" -v f="$best" 'BEGIN {
    printf "export realtime_x=%.2f vs_encode=%.2f peak_rss_mb=%.0f rss_60s_over_30s=%.2f",
        30 / w, b, r30 / 1024, r60 / r30
    printf " encoder_idle_share=%.3f vs_encode_spread=%.2f vs_encode_cpu=%.2f", i, s, c
    printf " vs_encode_best=%.2f\n", f }'
