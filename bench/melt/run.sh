#!/usr/bin/env bash
# bench/melt/run.sh BUILD: on two cores, `tavo render --slideshow StoryPolaroid` (the story
# theme, portrait: 720x1280) of the six sample photos and the sample song, against Debian's melt
# making a six-photo slideshow of the same photos and song with luma wipes, at the same size,
# frame rate, length, x264 preset (superfast) and bit rate (the recorder's, 5909760 bit/s). melt
# is only the yardstick: skipped, and said so, when it is not installed. The two renders run in
# turn, three pairs; then each side's plain encode of its own frames with the recorder's settings
# (our theme moves where melt's photos stand still, so the encoder itself works harder on ours).
# Last line:
#   melt vs_melt=R spread=S vs_melt_cpu=C ours_s=O melt_s=M ours_encode_s=E melt_encode_s=F
#        ours_rss_mb=P melt_rss_mb=Q encode_ratio=X
# R: the median over the pairs of our render time over melt's; S: the highest less the lowest of
# those ratios; C: the median of our CPU time (user + system) over melt's; O, M: the median
# wall seconds of the renders; E, F: the median wall seconds of the command line's encode of
# each output's frames; P, Q: the renders' highest peak memory; X: E over F.
set -euo pipefail
build=${1:?usage: run.sh BUILD_DIR}
tavo="$build/tavo"
samples="$build/content/samples"
pairs=3
bit_rate=5909760
[ -x "$tavo" ] || { echo "run.sh: $tavo is missing" >&2; exit 2; }
if ! command -v melt >/dev/null; then
    echo "run.sh: melt is not installed (Debian package melt); vs_melt skipped" >&2
    echo "melt vs_melt=skipped"
    exit 0
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/../recorder_encode.sh"
mkdir -p "$work/ours" "$work/melt"
photos=()
for i in 1 2 3 4 5 6; do photos+=("$samples/photo_$i.png"); done
ours=("$tavo" render --slideshow StoryPolaroid --orientation portrait --song "$samples/song.mp3"
    --data-dir "$work/ours/data" -o "$work/ours/out.mp4" -y)
for photo in "${photos[@]}"; do ours+=(--photo "$photo"); done

# melt's slideshow as long as ours, in FRAMES: six photos, each wiped into the next over half a
# second by the luma mixer, and the song; the consumer encodes as the recorder does.
melt_command() {
    local frames=$1 mix=15 each last i
    each=$(((frames + 5 * mix) / 6))
    last=$((frames + 5 * mix - 5 * each))
    cat > "$work/melt/profile" <<EOF
description=720x1280 30 fps
frame_rate_num=30
frame_rate_den=1
width=720
height=1280
progressive=1
sample_aspect_num=1
sample_aspect_den=1
display_aspect_num=9
display_aspect_den=16
colorspace=709
EOF
    melt=(melt -quiet -profile "$work/melt/profile")
    for i in 0 1 2 3 4 5; do
        melt+=("${photos[$i]}" out=$((i == 5 ? last - 1 : each - 1)))
        if [ "$i" -gt 0 ]; then melt+=(-mix "$mix" -mixer luma); fi
    done
    melt+=(-audio-track "$samples/song.mp3" out=$((frames - 1))
        -consumer "avformat:$work/melt/out.mp4" vcodec=libx264 preset=superfast vb="$bit_rate"
        g=90 rc-lookahead=0 pix_fmt=yuv420p acodec=aac ab=128k ar=44100 ac=2 real_time=-2
        movflags=+faststart)
}

# Renders in turn: ours, then melt's, PAIRS times. timed_render adds --loglevel info, which
# melt does not take, so melt runs under its own timer here.
: > "$work/renders"
for pair in $(seq 1 "$pairs"); do
    ours_figures=$(timed_render "$work/ours" "${ours[@]}")
    if [ "$pair" -eq 1 ]; then
        frames=$(ffprobe -v error -count_packets -select_streams v:0 \
            -show_entries stream=nb_read_packets -of csv=p=0 "$work/ours/out.mp4")
        melt_command "$frames"
    fi
    /usr/bin/time -f "%e %U %S %M" -o "$work/melt/time" taskset -c 0,1 "${melt[@]}" \
        >"$work/melt/log" 2>&1 || { cat "$work/melt/log" >&2; echo "run.sh: melt failed" >&2; exit 1; }
    melt_figures=$(awk '{ print $1, $2 + $3, $4 }' "$work/melt/time")
    echo "$ours_figures $melt_figures" >> "$work/renders"
    echo "  pair $pair: ours (wall cpu peak_kb waited recording) $ours_figures;" \
        "melt (wall cpu peak_kb)" \
        "$melt_figures" >&2
done
melt_frames=$(ffprobe -v error -count_packets -select_streams v:0 \
    -show_entries stream=nb_read_packets -of csv=p=0 "$work/melt/out.mp4")

# Each side's plain encode of its own frames, in turn, PAIRS times.
recorder_frames "$work/ours/out.mp4" "$work/ours"
recorder_frames "$work/melt/out.mp4" "$work/melt"
: > "$work/encodes"
for pair in $(seq 1 "$pairs"); do
    ours_encode=$(recorder_encode_frames "$work/ours")
    melt_encode=$(recorder_encode_frames "$work/melt")
    echo "${ours_encode%% *} ${melt_encode%% *}" >> "$work/encodes"
done
rm -f "$work/ours/frames.bgra" "$work/melt/frames.bgra"

median() { sort -g | awk '{ v[NR] = $1 } END { print NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
ratio=$(awk '{ print $1 / $6 }' "$work/renders" | median)
spread=$(awk '{ r = $1 / $6; if (NR == 1 || r < lo) lo = r; if (NR == 1 || r > hi) hi = r }
    END { print hi - lo }' "$work/renders")
cpu=$(awk '{ print $2 / $7 }' "$work/renders" | median)
ours_s=$(awk '{ print $1 }' "$work/renders" | median)
ours_outside=$(awk '{ print $1 - $5 }' "$work/renders" | median)
melt_s=$(awk '{ print $6 }' "$work/renders" | median)
ours_rss=$(awk '$3 > m { m = $3 } END { print m }' "$work/renders")
melt_rss=$(awk '$8 > m { m = $8 } END { print m }' "$work/renders")
ours_encode=$(awk '{ print $1 }' "$work/encodes" | median)
melt_encode=$(awk '{ print $2 }' "$work/encodes" | median)

echo "ours: ${frames} frames, ${ours_s} s (${ours_outside} s outside the recording)," \
    "${ours_rss} kB; melt: ${melt_frames} frames," \
    "${melt_s} s, ${melt_rss} kB; plain encodes: ours ${ours_encode} s, melt's ${melt_encode} s" \
    "(medians of $pairs)"
awk -v r="$ratio" -v s="$spread" -v c="$cpu" -v o="$ours_s" -v m="$melt_s" -v e="$ours_encode" \
    -v f="$melt_encode" -v p="$ours_rss" -v q="$melt_rss" 'BEGIN {
    printf "melt vs_melt=%.2f spread=%.2f vs_melt_cpu=%.2f ours_s=%.2f melt_s=%.2f", r, s, c, o, m
    printf " ours_encode_s=%.2f melt_encode_s=%.2f ours_rss_mb=%.0f melt_rss_mb=%.0f", e, f,
        p / 1024, q / 1024
    printf " encode_ratio=%.2f\n", e / f }'
