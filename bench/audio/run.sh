#!/usr/bin/env bash
# bench/audio/run.sh BUILD: song decoding against the ffmpeg command line on the same file, and
# the spectrum query, on two cores. Last line:
#   audio decode_vs_ffmpeg=R2 spectrum_us=X
# R2 is our decode time over ffmpeg's (best of three each); lower is better.
set -euo pipefail
build=${1:?usage: run.sh BUILD_DIR}
program="$build/bench/audio/bench_audio"
[ -x "$program" ] || { echo "run.sh: $program is missing (build with TAVO_BENCH=ON)" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cores=(taskset -c 0,1)

# Four minutes of stereo tones with a little noise, 44.1 kHz, so both sides resample to 48 kHz.
song="$work/song.mp3"
ffmpeg -nostdin -v error -y -f lavfi \
    -i "aevalsrc=0.3*sin(2*PI*220*t)+0.1*sin(2*PI*3300*t)|0.3*sin(2*PI*440*t)+0.05*random(0):s=44100:d=240" \
    -c:a libmp3lame -b:a 192k "$song"

# Wall time of the command line's decode, best of three, in nanoseconds.
best_ffmpeg=0
for _ in 1 2 3; do
    start=$(date +%s%N)
    "${cores[@]}" ffmpeg -nostdin -v error -i "$song" -f f32le -ar 48000 -ac 2 -y /dev/null
    elapsed=$(( $(date +%s%N) - start ))
    if [ "$best_ffmpeg" -eq 0 ] || [ "$elapsed" -lt "$best_ffmpeg" ]; then
        best_ffmpeg=$elapsed
    fi
done

TAVO_BENCH_SONG="$song" "${cores[@]}" "$program" --benchmark_format=console \
    --benchmark_out="$work/result.csv" --benchmark_out_format=csv

# CSV columns: name, iterations, real_time, cpu_time, time_unit, ...; repetitions appear one
# row each before their aggregates (whose names end in _mean, _median, ...).
awk -F, -v ffmpeg_ns="$best_ffmpeg" '
    function nanoseconds(value, unit) {
        return value * (unit == "ms" ? 1e6 : unit == "us" ? 1e3 : unit == "s" ? 1e9 : 1)
    }
    $1 ~ /^"decode_song\/iterations:1\/repeats:3"$/ {
        t = nanoseconds($3, $5); if (decode == "" || t < decode) decode = t
    }
    $1 ~ /^"spectrum_query"$/ { spectrum = nanoseconds($3, $5) }
    END {
        printf "decode: ours %.1f ms, ffmpeg command line %.1f ms\n", decode / 1e6, ffmpeg_ns / 1e6
        printf "audio decode_vs_ffmpeg=%.2f spectrum_us=%.2f\n", decode / ffmpeg_ns, spectrum / 1e3
    }' "$work/result.csv"
