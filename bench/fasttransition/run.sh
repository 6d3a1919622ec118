#!/usr/bin/env bash
# bench/fasttransition/run.sh BUILD: `tavo render --fast-transition` on two cores: a 20-photo
# transition at 720x1280 against the ffmpeg command line encoding the same frames with the
# recorder's settings, and the peak memory of 100 and of 10 photos from 12-megapixel JPEGs.
# Last line:
#   fasttransition realtime_x=A vs_encode=B rss_100_photos_mb=M rss_100_over_10=G
# A: seconds of video per second of rendering (higher is better); B: render time over the
# command line's encoding time; M: peak resident memory of the 100-photo render; G: its peak
# over the 10-photo render's.
set -euo pipefail
build=${1:?usage: run.sh BUILD_DIR}
tavo="$build/tavo"
samples="$build/content/samples"
[ -x "$tavo" ] || { echo "run.sh: $tavo is missing" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
scene=FilmStrip  # the longest bundled scene: 16 s, eight groups

# Photos of their own files: the sample photos for the 20, a 12-megapixel JPEG for the 100.
mkdir -p "$work/photos" "$work/large"
# The sample photos as a phone keeps them: JPEG.
for i in $(seq 1 20); do
    ffmpeg -v error -nostdin -i "$samples/photo_$(((i - 1) % 6 + 1)).png" -q:v 2 \
        "$work/photos/photo_$i.jpg"
done
ffmpeg -v error -nostdin -f lavfi -i "testsrc2=size=4000x3000" -frames:v 1 -q:v 3 \
    "$work/large/source.jpg"
for i in $(seq 1 100); do
    cp "$work/large/source.jpg" "$work/large/photo_$i.jpg"
done

# Wall seconds and peak kilobytes of one render of the first COUNT photos of FOLDER into OUT.
render() {
    local folder=$1 count=$2 out=$3 flags=()
    for file in $(ls "$folder" | grep '^photo_' | sort -t_ -k2 -n | head -n "$count"); do
        flags+=(--photo "$folder/$file")
    done
    /usr/bin/time -f "%e %M" -o "$work/time" taskset -c 0,1 "$tavo" render \
        --fast-transition "$scene" "${flags[@]}" --quality 720 \
        --data-dir "$work/data-$count" -o "$out" -y 2>"$work/render.log" ||
        { cat "$work/render.log" >&2; exit 1; }
    cat "$work/time"
}
read -r wall20 rss20 < <(render "$work/photos" 20 "$work/out20.mp4")
read -r wall100 rss100 < <(render "$work/large" 100 "$work/out100.mp4")
read -r wall10 rss10 < <(render "$work/large" 10 "$work/out10.mp4")
length=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$work/out20.mp4")

# The same frames encoded by the command line with the recorder's settings.
source "$(dirname "$0")/../recorder_encode.sh"
encode=$(recorder_encode "$work/out20.mp4" "$work")

echo "20 photos: ${length} s of video in ${wall20} s, ${rss20} kB; encode: ${encode} s;" \
    "12-megapixel photos: 100 in ${wall100} s, ${rss100} kB; 10 in ${wall10} s, ${rss10} kB"
awk -v l="$length" -v w="$wall20" -v e="$encode" -v r100="$rss100" -v r10="$rss10" 'BEGIN {
    printf "fasttransition realtime_x=%.2f vs_encode=%.2f rss_100_photos_mb=%.0f rss_100_over_10=%.2f\n",
        l / w, w / e, r100 / 1024, r100 / r10 }'
