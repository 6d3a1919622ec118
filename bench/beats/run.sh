#!/usr/bin/env bash
# bench/run beats: the beats a viewer sees on real recorded music, against a bass-onset
# reference computed independently of the engine (the ffmpeg command line's low-pass at 150 Hz,
# then a rise of energy; checked first on a generated song with known kicks and bass notes), and the cost of
# one spectrum query. Last line:
#   beats precision=P recall=R lag_ms=L bursts_per_onset=B spectrum_us=S
# P: share of visible pulses (beats under 100 ms apart count as one) within 70 ms of an onset;
# R: share of onsets with a pulse within 70 ms; L: mean pulse time minus onset time of those
# pulses; B: visible pulses per onset; S: microseconds per query. The synchronizer runs at the
# default slider (threshold 10) with the bundled templates' gain, at the export's 30 fps
# (TAVO_BEATS_SPEED=V tries another gain).
#
# The songs are free game soundtracks from Debian packages, read where they install; a missing
# one is skipped and named. Install them with
#   apt-get install fretsonfire-songs-muldjord fretsonfire-songs-sectoid asc-music colobot-common-sounds
set -euo pipefail
build=${1:?usage: run.sh BUILD_DIR}
program="$build/bench/beats/bench_beats"
[ -x "$program" ] || { echo "run.sh: $program is missing (build with TAVO_BENCH=ON)" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# song, start, seconds: metal, rock, a ballad, electronic, ambient and orchestral game music,
# masters from about -6 to -27 LUFS; each excerpt from the song's full part, not its intro (the
# scale is fitted to the whole song, so a quiet intro pulses little, as it should). A passage
# in which the reference finds no bass onset (an ambient pad) is named and counts only for
# the pulses it gives.
songs=(
    "/usr/share/games/fretsonfire/data/songs/muldjord/chaos_god/song.ogg" 30 20
    "/usr/share/games/fretsonfire/data/songs/muldjord/internal_degeneration/song.ogg" 40 20
    "/usr/share/games/fretsonfire/data/songs/sectoid/War of freedom/song.ogg" 30 20
    "/usr/share/games/fretsonfire/data/songs/sectoid/Feelings/song.ogg" 60 20
    "/usr/share/games/colobot/music/Prototype.ogg" 40 20
    "/usr/share/games/colobot/music/Constructive.ogg" 160 20
    "/usr/share/games/asc/music/machine_wars.mp3" 40 20
    "/usr/share/games/asc/music/frontiers.mp3" 60 20
    # Every other song of the same four packages, 20 s from 40 % of the way in (the last 20 s
    # of a shorter one), chosen by that rule alone: more genres and masterings, among them
    # ambient and electronic game music.
    "/usr/share/games/fretsonfire/data/songs/muldjord/armygeddon/song.ogg" 79.1 20
    "/usr/share/games/fretsonfire/data/songs/muldjord/mutilated_mime/song.ogg" 77.5 20
    "/usr/share/games/fretsonfire/data/songs/sectoid/Metal madness/song.ogg" 57.5 20
    "/usr/share/games/fretsonfire/data/songs/sectoid/Escape from chaosland/song.ogg" 82.5 20
    "/usr/share/games/asc/music/time_to_strike.mp3" 129.7 20
    "/usr/share/games/colobot/music/Humanitarian.ogg" 116.9 20
    "/usr/share/games/colobot/music/Hv2.ogg" 97.2 20
    "/usr/share/games/colobot/music/Infinite.ogg" 151.4 20
    "/usr/share/games/colobot/music/Intro1.ogg" 4.0 20
    "/usr/share/games/colobot/music/Intro2.ogg" 49.9 20
    "/usr/share/games/colobot/music/Proton.ogg" 64.9 20
    "/usr/share/games/colobot/music/Quite.ogg" 82.7 20
    "/usr/share/games/colobot/music/music002.ogg" 76.5 20
    "/usr/share/games/colobot/music/music003.ogg" 72.0 20
    "/usr/share/games/colobot/music/music004.ogg" 57.6 20
    "/usr/share/games/colobot/music/music005.ogg" 61.6 20
    "/usr/share/games/colobot/music/music006.ogg" 70.4 20
    "/usr/share/games/colobot/music/music007.ogg" 85.6 20
    "/usr/share/games/colobot/music/music008.ogg" 70.4 20
    "/usr/share/games/colobot/music/music009.ogg" 70.4 20
    "/usr/share/games/colobot/music/music010.ogg" 33.6 20
    "/usr/share/games/colobot/music/music011.ogg" 33.4 20
    "/usr/share/games/colobot/music/music012.ogg" 101.5 20
    "/usr/share/games/colobot/music/music013.ogg" 78.3 20
)

low_pass() {  # SONG START SECONDS OUT: channel 0, low-passed, 48 kHz float
    # Seeking after the input decodes from the start: some Ogg files seek to silence otherwise.
    ffmpeg -nostdin -v error -y -i "$1" -ss "$2" -t "$3" \
        -af "pan=mono|c0=c0,lowpass=f=150,lowpass=f=150" -ar 48000 -f f32le "$4"
}

"$program" make-check "$work/check.wav" "$work/check.onsets"
low_pass "$work/check.wav" 0 1000 "$work/check.low"
args=("$work/check.wav" "$work/check.low" "$work/check.onsets")
for ((i = 0; i < ${#songs[@]}; i += 3)); do
    song=${songs[i]}
    if [ ! -f "$song" ]; then
        echo "skipped (not installed): $song"
        continue
    fi
    low="$work/song$i.low"
    low_pass "$song" "${songs[i + 1]}" "${songs[i + 2]}" "$low"
    args+=("$song" "${songs[i + 1]}" "${songs[i + 2]}" "$low")
done
taskset -c 0 "$program" measure "${args[@]}"
