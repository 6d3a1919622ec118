#!/usr/bin/env bash
# scripts/beat_session.sh BUILD OUT: a headless session that loads the first sample beat template
# with one sample photo and the sample song at 9:16, takes screenshots a few frames apart into
# OUT/, and reads a synchronizer's beat flag frame by frame. The host calls and readings are
# printed as JSON lines (OUT/session.jsonl keeps them).
set -euo pipefail
build=${1:?usage: beat_session.sh BUILD OUT}
out=${2:?usage: beat_session.sh BUILD OUT}
mkdir -p "$out"
samples="$build/content/samples"
archive="$build/archives/beats.zip"
script="$out/session.txt"
{
    echo '{"wait": {"until": "Scene.active", "equals": "_PreviewScreen", "timeout": 20}}'
    payload="{\"imagesPath\": [\"$samples/photo_1.png\"], \"ParticleBundlePath\": \"$archive\", \"PrefabName\": \"NeonPulse\", \"SongPath\": \"$samples/song.wav\", \"AudioStartTime\": \"0\", \"AudioEndTime\": \"30\", \"CurrentSize\": \"0\", \"IsVideo\": \"0\"}"
    payload=${payload//\\/\\\\}
    payload=${payload//\"/\\\"}
    echo "{\"send\": [\"TemplateLoader\", \"LoadWholeData\", \"$payload\"]}"
    echo '{"wait": {"until": "TemplateLoader.IsDataLoading", "equals": false, "timeout": 30}}'
    echo '{"wait": {"frames": 10}}'
    # The song's kicks fall every half second; a screenshot on a kick and between kicks.
    for shot in 1 2 3 4; do
        echo "{\"screenshot\": \"$out/preview_$shot.png\"}"
        echo '{"wait": {"frames": 8}}'
    done
    for frame in $(seq 1 60); do
        echo '{"get": "Tavo.SelectMusic.CurrentSoundTime"}'
        echo '{"get": "AudioSynchronizer.SynchronizeScale.m_isBeat"}'
        echo '{"wait": {"frames": 1}}'
    done
} > "$script"
"$build/tavo" session --fps 30 --data-dir "$out/data" "$script" | tee "$out/session.jsonl"
