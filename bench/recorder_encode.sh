# Sourced by the benchmark suites: the command line's encode of a video's frames with the
# recorder's settings, on two cores, as the reference an export is measured against.
#
# recorder_encode VIDEO WORK [SECONDS]: prints the seconds the encode took. The frames of VIDEO
# (its first SECONDS when given) go in raw as 32-bit BGRA, as the renderer hands them to the
# recorder, so both sides convert them to YUV; WORK holds the raw frames and the encoded file.
recorder_encode() {
    local video=$1 work=$2 limit=()
    [ -n "${3:-}" ] && limit=(-t "$3")
    local width height bit_rate start
    read -r width height bit_rate < <(ffprobe -v error -select_streams v:0 \
        -show_entries stream=width,height,bit_rate -of csv=p=0 "$video" | tr ',' ' ')
    ffmpeg -v error -nostdin "${limit[@]}" -i "$video" -an -f rawvideo -pix_fmt bgra \
        "$work/frames.bgra"
    start=$(date +%s.%N)
    taskset -c 0,1 ffmpeg -v error -nostdin -y -f rawvideo -pix_fmt bgra -s "${width}x${height}" \
        -r 30 -i "$work/frames.bgra" -c:v libx264 -preset superfast -rc-lookahead 0 \
        -b:v "$bit_rate" -g 90 -pix_fmt yuv420p -movflags +faststart "$work/encoded.mp4"
    awk -v a="$(date +%s.%N)" -v b="$start" 'BEGIN { print a - b }'
    rm -f "$work/frames.bgra"
}
