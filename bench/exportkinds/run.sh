#!/usr/bin/env bash
# bench/exportkinds/run.sh BUILD: one export of each kind at 720x1280 on two cores, each against
# the ffmpeg command line encoding the same frames with the recorder's settings, the render and
# the encode in turn, three pairs per kind:
#   beat            the bundled beat template over three photos, 30 s of the song;
#   filter          one photo with the filter Neon, 30 s;
#   transition      six photos with the transition Fade, 30 s;
#   video           the template over a 10 s phone-shaped H.264 clip made here from the photos
#                   (it loops), 30 s;
#   fasttransition  FilmStrip, the longest bundled fast transition (16 s), eight photos;
#   slideshow       the movie theme TravelJournal with ten photos (2 s and 3 s in turn, 30 s).
# The photos are the sample photos and, where Debian's wallpapers are installed (the package
# lomiri-wallpapers-20.04 that scripts/deps.sh installs, or any other), landscape and square
# photos among them, as people pick photos that do not fit the slot. Last line:
#   exportkinds beat=R filter=R transition=R video=R fasttransition=R slideshow=R worst_other=R
#       beat_rss_mb=M ... worst_rss_mb=M beat_idle=I ... worst_idle=I
# R: the median over the pairs of render time over encode time (worst_other: the highest of the
# kinds but the beat template); M: the highest peak resident memory of the kind's renders; I: the
# median share of a render's wall time the picture encoder waited for a frame. The line before
# it gives each kind's spread of ratios, CPU-time ratio and times.
set -euo pipefail
build=${1:?usage: run.sh BUILD_DIR}
tavo="$build/tavo"
samples="$build/content/samples"
pairs=${BENCH_PAIRS:-3}  # BENCH_PAIRS=1 for a quick try
[ -x "$tavo" ] || { echo "run.sh: $tavo is missing" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/../recorder_encode.sh"
ffmpeg -v error -nostdin -stream_loop 1 -i "$samples/song.wav" -b:a 192k "$work/song.mp3"

# The photos: a sample photo, then a wallpaper, in turn, while both last.
mapfile -t wallpapers < <(find /usr/share/backgrounds /usr/share/wallpapers \
    -type f \( -name '*.jpg' -o -name '*.png' -o -name '*.webp' \) -size +200k 2>/dev/null |
    LC_ALL=C sort | head -n 3)
[ ${#wallpapers[@]} -gt 0 ] ||
    echo "run.sh: no Debian wallpapers installed (lomiri-wallpapers-20.04); sample photos only" >&2
photos=()
for i in 1 2 3 4 5 6; do
    photos+=("$samples/photo_$i.png")
    if [ $((i - 1)) -lt ${#wallpapers[@]} ]; then photos+=("${wallpapers[$((i - 1))]}"); fi
done
# --photo flags for COUNT photos, going round the list.
photo_flags() {
    local count=$1 i
    for i in $(seq 0 $((count - 1))); do
        printf '%s\n' --photo "${photos[$((i % ${#photos[@]}))]}"
    done
}

# The video: three photos, a little over 3 s each, slowly zooming in, filmed upright at
# 1080x1920 and 30 fps as a phone keeps it. Each photo is cut to the phone's shape once first.
clip_inputs=() clip_filters="" clip_joins=""
for i in 0 1 2; do
    photo=${photos[$((i + 1))]}
    ffmpeg -v error -nostdin -y -i "$photo" -vf "scale=1216:2160:force_original_aspect_ratio=increase,crop=1216:2160" \
        -frames:v 1 -q:v 2 "$work/clip_$i.jpg"
    clip_inputs+=(-loop 1 -framerate 30 -t 3.34 -i "$work/clip_$i.jpg")
    clip_filters+="[$i]zoompan=z='1+0.0012*on':x='iw/2-iw/zoom/2':y='ih/2-ih/zoom/2':d=1"
    clip_filters+=":s=1080x1920:fps=30[v$i];"
    clip_joins+="[v$i]"
done
ffmpeg -v error -nostdin -y "${clip_inputs[@]}" \
    -filter_complex "${clip_filters}${clip_joins}concat=n=3:v=1:a=0,format=yuv420p" \
    -c:v libx264 -preset veryfast -crf 20 -t 10 -movflags +faststart "$work/clip.mp4"

song=(--song "$work/song.mp3" --start 0 --end 30)
# Measures one kind: NAME and its render flags; appends its figures to the summary.
: > "$work/kinds"
measure() {
    local name=$1 folder="$work/$1" measured length
    shift
    mkdir -p "$folder"
    echo "$name:" >&2
    measured=$(paired_measure "$pairs" "$folder" "$folder/out.mp4" "$tavo" render "$@" \
        --data-dir "$folder/data" -o "$folder/out.mp4" -y)
    length=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$folder/out.mp4")
    echo "$name $measured $length" >> "$work/kinds"
    rm -rf "$folder"
}
mapfile -t three < <(photo_flags 3)
mapfile -t six < <(photo_flags 6)
mapfile -t eight < <(photo_flags 8)
mapfile -t ten < <(photo_flags 10)
measure beat "${three[@]}" "${song[@]}"
measure filter --filter Neon --photo "${photos[1]}" "${song[@]}"
measure transition --transition Fade "${six[@]}" "${song[@]}"
measure video --video "$work/clip.mp4" "${song[@]}"
measure fasttransition --fast-transition FilmStrip "${eight[@]}" --song "$work/song.mp3"
measure slideshow --slideshow TravelJournal "${ten[@]}" "${song[@]}"

# Each kind: ratio, spread, CPU ratio, peak, idle share, render, encode and outside seconds,
# fastest over fastest, length.
awk '{ printf "%s: %.1f s of video; render %s s (%s s outside the recording), encode %s s" \
           " (medians); vs_encode %.2f (spread %.2f, fastest over fastest %.2f), cpu %.2f;" \
           " peak %.0f MB; encoder idle %.3f\n",
           $1, $11, $7, $9, $8, $2, $3, $10, $4, $5 / 1024, $6 }' "$work/kinds"
awk '{
    ratio = ratio sprintf(" %s=%.2f", $1, $2)
    rss = rss sprintf(" %s_rss_mb=%.0f", $1, $5 / 1024)
    idle = idle sprintf(" %s_idle=%.3f", $1, $6)
    if ($1 != "beat" && $2 > other) other = $2
    if ($5 > peak) peak = $5
    if ($6 > waited) waited = $6
} END {
    printf "exportkinds%s worst_other=%.2f%s worst_rss_mb=%.0f%s worst_idle=%.3f\n",
        ratio, other, rss, peak / 1024, idle, waited
}' "$work/kinds"
