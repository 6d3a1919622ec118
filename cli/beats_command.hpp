#pragma once
// `tavo beats SONG`: the shared spectrum value of a song frame by frame, and where a
// synchronizer with a given threshold fires, as template authors set their analyser's gain.
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/audio_clip.hpp"

namespace tavo {

// The gain (`speed`) of the bundled beat templates' analysers.
inline constexpr float bundled_template_speed = 16;

struct BeatTraceOptions {
    std::shared_ptr<const audio::AudioClip> song;
    double start = 0;  // seconds into the song
    double end = -1;   // seconds; negative: the song's end
    float speed = bundled_template_speed;
    float threshold = 10;
    double frames_per_second = 30;
};

struct BeatFrame {
    double position = 0;  // the song's position at the frame, in seconds
    float value = 0;      // the shared spectrum value the synchronizer saw
    bool beat = false;    // it fired in this frame
    bool moving = false;  // it was in its beat move after this frame
};

struct BeatTrace {
    std::vector<BeatFrame> frames;
    int beats() const;
    // Beats less than `gap` seconds after the first beat of a run count as one pulse.
    std::vector<double> pulses(double gap = 0.1) const;
};

// Plays the song from `start` in a fixed-step engine at the frame rate, with an analyser of
// that gain on its player and one synchronizer of that threshold, the way the preview and the
// export hear it, and records every frame until `end`.
BeatTrace trace_beats(const BeatTraceOptions& options);

// Draws the value over time with the threshold, the beats and the moves into a PNG under a
// title; false (and nothing at `path`) when it cannot be written.
bool plot_beats(const BeatTrace& trace, const BeatTraceOptions& options, const std::string& title,
                const std::string& path);

// The command: 0 done, 1 the song or the plot failed, 2 bad arguments.
int beats_command(const std::vector<std::string>& args);

}  // namespace tavo
