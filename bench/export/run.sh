#!/usr/bin/env bash
# bench/export/run.sh BUILD: `tavo render` exporting 30 s and 60 s of the demo at 720x1280 on
# two cores, against the ffmpeg command line encoding the same 30 s of frames with the same
# settings. Last line:
#   export realtime_x=A vs_encode=B peak_rss_mb=M rss_60s_over_30s=G encoder_idle_share=I
# A: seconds of video per second of rendering (higher is better); B: render time over the
# command line's encoding time; M: peak resident memory of the 30 s render; G: the 60 s
# render's peak memory over the 30 s one's; I: the share of the 30 s render's wall time the
# picture encoder spent waiting for a frame (the recorder's own count, from its log line).
set -euo pipefail
build=${1:?usage: run.sh BUILD_DIR}
tavo="$build/tavo"
samples="$build/content/samples"
[ -x "$tavo" ] || { echo "run.sh: $tavo is missing" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ffmpeg -v error -nostdin -stream_loop 1 -i "$samples/song.wav" -b:a 192k "$work/song60.mp3"

# Wall seconds and peak kilobytes of one render of SECONDS of video into OUT.
render() {
    local seconds=$1 out=$2
    /usr/bin/time -f "%e %M" -o "$work/time" taskset -c 0,1 "$tavo" render \
        --photo "$samples/photo_1.png" --photo "$samples/photo_2.png" \
        --photo "$samples/photo_3.png" --song "$work/song60.mp3" --start 0 --end "$seconds" \
        --data-dir "$work/data-$seconds" -o "$out" --loglevel info 2>"$work/render.log" ||
        { cat "$work/render.log" >&2; exit 1; }
    cat "$work/time"
}
read -r wall30 rss30 < <(render 30 "$work/out30.mp4")
waited=$(sed -n 's/.*the encoder waited \([0-9.]*\) s for frames.*/\1/p' "$work/render.log" | tail -1)
read -r wall60 rss60 < <(render 60 "$work/out60.mp4")

# The same frames encoded by the command line with the recorder's settings.
source "$(dirname "$0")/../recorder_encode.sh"
encode=$(recorder_encode "$work/out30.mp4" "$work")

echo "render 30 s: ${wall30} s, ${rss30} kB, encoder waiting ${waited:-?} s; 60 s: ${wall60} s," \
    "${rss60} kB; encode: ${encode} s"
awk -v w="$wall30" -v e="$encode" -v r30="$rss30" -v r60="$rss60" -v i="${waited:-0}" 'BEGIN {
    printf "export realtime_x=%.2f vs_encode=%.2f peak_rss_mb=%.0f rss_60s_over_30s=%.2f",
        30 / w, w / e, r30 / 1024, r60 / r30
    printf " encoder_idle_share=%.3f\n", i / w }'
