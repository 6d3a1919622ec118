#!/usr/bin/env bash
# bench/load/run.sh BUILD: a whole load of the first sample beat template with the 12-megapixel
# sample photo and a 3-minute MP3, against the ffmpeg command line decoding that song and photo;
# and the share of a frame's drawing that beat detection and the synchronizers take, on two
# cores; and the 12-megapixel sample photo as a HEIC decoded by the photo decoder against
# libheif's command line, on the same two cores. Last line:
#   load load_vs_decode=R sync_share=S ... heic_vs_heif_dec=H ...
set -euo pipefail
build=${1:?usage: run.sh BUILD_DIR}
top=$(cd "$(dirname "$0")/../.." && pwd)
program="$build/bench/load/bench_load"
[ -x "$program" ] || { echo "run.sh: $program is missing (build with TAVO_BENCH=ON)" >&2; exit 2; }
samples="$build/content/samples"
archive="$build/archives/beats.zip"
prefab=$("$build/tavo" inspect "$archive" |
    awk '/^templates:/ { listed = 1; next } listed && /^  [^ ]/ { sub(":.*", "", $1); print $1; exit }')
[ -n "$prefab" ] || { echo "run.sh: no template in $archive" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Six times the 30-second sample song: three minutes.
ffmpeg -v error -nostdin -stream_loop 5 -i "$samples/song.wav" -b:a 192k "$work/song.mp3"
# The large photo as a phone would save it (HEVC in HEIF), encoded on every core.
heif-enc --quality 85 -o "$work/photo_large.heic" "$samples/photo_large.jpg" >/dev/null
taskset -c 0,1 "$program" "$top/content" "$archive" "$prefab" "$samples/photo_large.jpg" \
    "$work/song.mp3" "$work/photo_large.heic"
