#!/usr/bin/env bash
# bench/slideshow/run.sh BUILD: on two cores, `tavo render --slideshow` of a movie theme with 30
# photos at 720x1280 against the ffmpeg command line encoding the same frames with the recorder's
# settings; then a preview session that loads 120 photos of 3840x2400 into a slideshow, its peak
# memory, and the time it takes against the command line decoding the same 120 JPEGs. Last line:
#   slideshow realtime_x=A vs_encode=B rss_120_photos_mb=M load_120_vs_decode=L
# A: seconds of video per second of rendering; B: render time per frame over the command line's
# encoding time per frame (its first 30 s of frames); M: peak resident memory of the 120-photo
# session; L: that session's photo loading time (less a one-photo session's) over the decoding.
set -euo pipefail
build=${1:?usage: run.sh BUILD_DIR}
tavo="$build/tavo"
[ -x "$tavo" ] || { echo "run.sh: $tavo is missing" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Photos made here: 30 of 1600x1200 for the export, 120 of 3840x2400 for the load.
ffmpeg -v error -nostdin -f lavfi -i "testsrc2=size=1600x1200:rate=1" -frames:v 30 -q:v 3 \
    "$work/small_%02d.jpg"
ffmpeg -v error -nostdin -f lavfi -i "testsrc2=size=3840x2400:rate=1" -frames:v 120 -q:v 3 \
    "$work/large_%03d.jpg"

# ---- the 30-photo export ----
flags=()
for photo in "$work"/small_*.jpg; do flags+=(--photo "$photo"); done
/usr/bin/time -f "%e %M" -o "$work/time" taskset -c 0,1 "$tavo" render \
    --slideshow TravelJournal "${flags[@]}" --data-dir "$work/data" -o "$work/out.mp4" \
    2>"$work/render.log" || { cat "$work/render.log" >&2; exit 1; }
read -r wall rss_export < "$work/time"
video=$(ffprobe -v error -select_streams v:0 -show_entries stream=duration -of csv=p=0 "$work/out.mp4")

# The first 30 s of the same frames encoded by the command line with the recorder's settings.
source "$(dirname "$0")/../recorder_encode.sh"
encode=$(recorder_encode "$work/out.mp4" "$work" 30)

# ---- 120 photos into the preview ----
session() {
    local photos=$1 script="$work/load_$2.txt"
    {
        echo '{"wait": {"until": "Scene.active", "equals": "_PreviewScreen", "timeout": 60}}'
        echo "{\"send\": [\"LoadSlideshow\", \"ChangeImages\", \"$photos\"]}"
        echo "{\"send\": [\"LoadSlideshow\", \"LoadThemeFromStorage\", \"$build/archives/slideshow_themes.zip?TravelJournal?$build/content/samples/song.mp3?1\"]}"
        echo '{"wait": {"frames": 2}}'
        echo '{"wait": {"until": "LoadSlideshow.ISLoadingTemplate", "equals": false, "timeout": 600}}'
        echo '{"get": "LoadSlideshow.ImageCounter"}'
    } > "$script"
    /usr/bin/time -f "%e %M" -o "$work/time" taskset -c 0,1 "$tavo" session --fps 30 \
        --data-dir "$work/session" "$script" > "$work/session.out" 2>"$work/session.log" ||
        { cat "$work/session.log" >&2; exit 1; }
    cat "$work/time"
}
all=$(ls "$work"/large_*.jpg | paste -sd '?')
read -r wall_one _ < <(session "$work/large_001.jpg" one)
read -r wall_all rss_all < <(session "$all" all)
grep -q '"value":120' "$work/session.out" || { echo "run.sh: not every photo loaded" >&2; exit 1; }
start=$(date +%s.%N)
taskset -c 0,1 ffmpeg -v error -nostdin -i "$work/large_%03d.jpg" -f null -
decode=$(awk -v a="$(date +%s.%N)" -v b="$start" 'BEGIN { print a - b }')

echo "render ${video} s of video: ${wall} s, ${rss_export} kB; encode 30 s: ${encode} s;" \
    "120 photos: ${wall_all} s (one: ${wall_one} s), ${rss_all} kB; decode: ${decode} s"
awk -v v="$video" -v w="$wall" -v e="$encode" -v r="$rss_all" -v a="$wall_all" -v o="$wall_one" \
    -v d="$decode" 'BEGIN {
    printf "slideshow realtime_x=%.2f vs_encode=%.2f rss_120_photos_mb=%.0f load_120_vs_decode=%.2f\n",
        v / w, (w / v) / (e / 30), r / 1024, (a - o) / d }'
