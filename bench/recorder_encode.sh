# Sourced by the benchmark suites: the command line's encode of a video's frames with the
# recorder's settings, on two cores, as the reference an export is measured against.
#
# recorder_encode VIDEO FOLDER [SECONDS]: prints the seconds the encode took. The frames of VIDEO
# (its first SECONDS when given) go in raw as 32-bit BGRA, as the renderer hands them to the
# recorder, so both sides convert them to YUV; FOLDER holds the raw frames and the encoded file.
recorder_encode() {
    local video=$1 folder=$2 timed
    recorder_frames "$video" "$folder" "${3:-}" || exit 1
    timed=$(recorder_encode_frames "$folder") || exit 1
    echo "${timed%% *}"
    rm -f "$folder/frames.bgra"
}

# recorder_frames VIDEO FOLDER [SECONDS]: writes the frames of VIDEO (its first SECONDS when
# given) raw to FOLDER/frames.bgra, and its size and the bit rate the recorder sets for that size
# to FOLDER/frames.size, once, for any number of timed encodes. The recorder's setting, not the
# rate the file reached: a short video ends above it, before the rate control settles.
recorder_frames() {
    local video=$1 folder=$2 limit=() width height
    [ -n "${3:-}" ] && limit=(-t "$3")
    read -r width height < <(ffprobe -v error -select_streams v:0 \
        -show_entries stream=width,height -of csv=p=0 "$video" | tr ',' ' ') || true
    [ -n "${height:-}" ] || { echo "recorder_frames: cannot read $video" >&2; exit 1; }
    # The recorder's rates by quality, the shorter side: 720, 480, 360.
    awk -v w="$width" -v h="$height" 'BEGIN { q = w < h ? w : h
        rate = q >= 720 ? 5909760 : q >= 480 ? 4500000 : 3000000; print w, h, rate }' \
        > "$folder/frames.size" &&
        ffmpeg -v error -nostdin -y "${limit[@]}" -i "$video" -an -f rawvideo -pix_fmt bgra \
            "$folder/frames.bgra" || { echo "recorder_frames: cannot read $video" >&2; exit 1; }
}

# recorder_encode_frames FOLDER: encodes FOLDER/frames.bgra as the recorder would and prints
# "WALL CPU": wall seconds, and user plus system seconds of the encoder.
recorder_encode_frames() {
    local folder=$1 width height bit_rate
    read -r width height bit_rate < "$folder/frames.size"
    /usr/bin/time -f "%e %U %S" -o "$folder/encode.time" taskset -c 0,1 ffmpeg -v error -nostdin \
        -y -f rawvideo -pix_fmt bgra -s "${width}x${height}" -r 30 -i "$folder/frames.bgra" \
        -c:v libx264 -preset superfast -rc-lookahead 0 -b:v "$bit_rate" -g 90 -pix_fmt yuv420p \
        -movflags +faststart "$folder/encoded.mp4" ||
        { echo "recorder_encode_frames: the reference encode failed" >&2; exit 1; }
    awk '{ print $1, $2 + $3 }' "$folder/encode.time"
}

# timed_render FOLDER COMMAND...: runs a render on two cores; prints "WALL CPU PEAK_KB WAITED
# RECORDING": wall seconds, user plus system seconds, peak resident kilobytes, and from the
# recorder's log line (COMMAND is run with --loglevel info) the seconds the picture encoder
# waited for frames and the seconds the recording took. A failed render shows its log and stops
# the suite.
timed_render() {
    local folder=$1 counts
    shift
    /usr/bin/time -f "%e %U %S %M" -o "$folder/render.time" taskset -c 0,1 "$@" \
        --loglevel info 2>"$folder/render.log" || {
        cat "$folder/render.log" >&2
        echo "timed_render: the render failed: $*" >&2
        exit 1
    }
    counts=$(sed -n 's/.*the encoder waited \([0-9.]*\) s for frames in \([0-9.]*\) s.*/\1 \2/p' \
        "$folder/render.log" | tail -1)
    awk -v c="${counts:-0 0}" '{ print $1, $2 + $3, $4, c }' "$folder/render.time"
}

# paired_measure COUNT FOLDER OUT COMMAND...: runs the render COMMAND (which writes OUT) and the
# reference encode of its frames in turn, COUNT pairs, so both sides of each ratio meet the same
# load of a shared machine. The first render's frames are the reference. Prints one line:
#   WALL_RATIO SPREAD CPU_RATIO PEAK_KB IDLE_SHARE RENDER_S ENCODE_S OUTSIDE_S BEST_RATIO
# the median over the pairs of render wall time over encode wall time, the spread of those ratios
# (highest less lowest), the median of render CPU time over encode CPU time, the highest peak
# memory of the renders, the median share of a render's wall time the encoder waited for frames,
# the median render and encode wall seconds, and the median seconds of a render outside its
# recording (loading before it, finishing the file after), and the fastest render over the
# fastest encode (each the run the load disturbed least). Each pair also goes to standard error.
paired_measure() {
    local count=$1 folder=$2 out=$3 pair render encode
    shift 3
    : > "$folder/pairs"
    for pair in $(seq 1 "$count"); do
        render=$(timed_render "$folder" "$@") || exit 1
        if [ "$pair" -eq 1 ]; then recorder_frames "$out" "$folder" || exit 1; fi
        encode=$(recorder_encode_frames "$folder") || exit 1
        echo "$render $encode" >> "$folder/pairs"
        echo "  pair $pair: render (wall cpu peak_kb waited recording) $render;" \
            "encode (wall cpu) $encode" >&2
    done
    rm -f "$folder/frames.bgra"
    awk '
        function median(values, n,    i, j, t) {
            for (i = 2; i <= n; i++)
                for (j = i; j > 1 && values[j - 1] > values[j]; j--) {
                    t = values[j]; values[j] = values[j - 1]; values[j - 1] = t
                }
            return n % 2 ? values[(n + 1) / 2] : (values[n / 2] + values[n / 2 + 1]) / 2
        }
        {
            n++; wall[n] = $1 / $6; cpu[n] = $2 / $7; idle[n] = $4 / $1
            render[n] = $1; encode[n] = $6; outside[n] = $1 - $5
            if ($3 > peak) peak = $3
            if (n == 1 || $1 < fastest) fastest = $1
            if (n == 1 || $6 < quickest) quickest = $6
        }
        END {
            low = high = wall[1]
            for (i = 2; i <= n; i++) { if (wall[i] < low) low = wall[i]; if (wall[i] > high) high = wall[i] }
            spread = high - low
            printf "%.4f %.4f %.4f %d %.4f %.2f %.2f %.2f %.4f\n", median(wall, n), spread,
                median(cpu, n), peak, median(idle, n), median(render, n), median(encode, n),
                median(outside, n), fastest / quickest
        }' "$folder/pairs"
}
