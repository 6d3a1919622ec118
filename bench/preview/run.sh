#!/usr/bin/env bash
# bench/preview/run.sh BUILD: on two cores, `tavo preview` in real time at 720x1280 with the
# demo template, the filter catalogue open (its live pictures) and sound, for 30 s, in a window
# on an X server of its own (headless when Xvfb cannot start). Last line:
#   preview frame_p95_ms=P frame_p50_ms=Q audio_underruns=U
# P, Q: the 95th and 50th percentile of the time a frame takes (step, drawing, showing);
# U: audio blocks the device asked for that were not mixed in time.
set -euo pipefail
build=${1:?usage: run.sh BUILD_DIR}
tavo="$build/tavo"
[ -x "$tavo" ] || { echo "run.sh: $tavo is missing" >&2; exit 2; }
work=$(mktemp -d)
server=
cleanup() {
    [ -n "$server" ] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

window=(--headless)
if command -v Xvfb >/dev/null; then
    exec 3>"$work/display"
    Xvfb -displayfd 3 -screen 0 1600x1600x24 -nolisten tcp >/dev/null 2>&1 &
    server=$!
    for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
    if [ -s "$work/display" ]; then
        export DISPLAY=":$(head -1 "$work/display")"
        window=(--window 720x1280)
    fi
fi
samples="$build/content/samples"
taskset -c 0,1 "$tavo" preview "${window[@]}" --seconds 30 --statistics --press F \
    --photo "$samples/photo_1.png" --song "$samples/song.mp3" --data-dir "$work/data" \
    >"$work/out.txt" 2>"$work/err.txt" || { cat "$work/err.txt" >&2; exit 1; }
grep -v '^ALSA lib' "$work/err.txt" >&2 || true
tail -1 "$work/out.txt"
