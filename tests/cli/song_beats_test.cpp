// Beats of whole songs through the player, the analyser and a synchronizer, at the export's
// 30 frames a second with the bundled templates' gain and the default threshold.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "cli/beats_command.hpp"
#include "tests/audio/song_fixture.hpp"

namespace tavo {
namespace {

// The frames with a beat from `from` seconds on.
std::vector<int> beat_frames(const BeatTrace& trace, double from = 0) {
    std::vector<int> frames;
    for (std::size_t i = 0; i < trace.frames.size(); ++i) {
        if (trace.frames[i].beat && trace.frames[i].position >= from) {
            frames.push_back(static_cast<int>(i));
        }
    }
    return frames;
}

BeatTrace trace_song(std::shared_ptr<const audio::AudioClip> song) {
    BeatTraceOptions options;
    options.song = std::move(song);
    return trace_beats(options);
}

// The visible pulses before `until` seconds.
std::size_t pulses_before(const BeatTrace& trace, double until) {
    const std::vector<double> pulses = trace.pulses();
    return static_cast<std::size_t>(
        std::count_if(pulses.begin(), pulses.end(), [&](double p) { return p < until; }));
}

// The songs below start on their held note, out of the silence before them: one pulse as
// they start, then the kicks from 0.5 s.
constexpr double kicks_from = 0.4;

TEST(SongBeats, TheSameSongMasteredQuietOrLoudBeatsInTheSameFrames) {
    testing::SongParts parts;
    parts.seconds = 6;
    parts.kicks = testing::kicks_every(0.3, 0.5, 6);
    parts.kicks.push_back(2.55);  // an off-beat kick
    std::sort(parts.kicks.begin(), parts.kicks.end());
    parts.bass = 0.1;
    const std::vector<int> reference = beat_frames(trace_song(testing::song_at(parts, -14)));
    ASSERT_GE(reference.size(), parts.kicks.size()) << "every kick beats";
    for (float lufs : {-6.0f, -23.0f}) {
        const std::vector<int> frames = beat_frames(trace_song(testing::song_at(parts, lufs)));
        ASSERT_EQ(frames.size(), reference.size()) << lufs << " LUFS";
        for (std::size_t i = 0; i < frames.size(); ++i) {
            EXPECT_LE(std::abs(frames[i] - reference[i]), 1) << lufs << " LUFS, beat " << i;
        }
    }
}

// The scale follows the passage: kicks 12 dB quieter in a verse than in the chorus after it
// still cross the threshold, up on each kick, as the chorus's do.
TEST(SongBeats, AQuietVersePulsesOnItsKicksAsTheLoudChorusDoes) {
    testing::SongParts parts;
    parts.seconds = 5;
    parts.kicks = testing::kicks_every(0.3, 0.5, 4.8);
    const BeatTrace trace = trace_song(testing::quiet_then_loud(parts, 0.2, 0.8));
    const std::vector<double> pulses = trace.pulses();
    for (double offset : {0.0, parts.seconds}) {
        for (double kick : parts.kicks) {
            const double at = kick + offset;
            const bool pulsed = std::any_of(pulses.begin(), pulses.end(), [&](double pulse) {
                return pulse >= at && pulse <= at + 0.07;
            });
            EXPECT_TRUE(pulsed) << "kick at " << at << " s";
        }
    }
    // And rests between them: one pulse up on the kick and one as it fades, no more.
    EXPECT_LE(pulses.size(), 2 * 2 * parts.kicks.size());
}

// A held 55 Hz note turns over twice in every frame; the analysis hears its energy, which is
// steady, so only the kicks on top of it cross the threshold: up on the kick, down as it fades.
TEST(SongBeats, KicksOverAHeldBassNoteFireOnTheKicksNotOnTheNotesCycles) {
    testing::SongParts parts;
    parts.seconds = 6;
    parts.kicks = testing::kicks_every(0.5, 0.6, 5.8);
    parts.bass = 0.3;
    const BeatTrace trace = trace_song(testing::song_at(parts, -12));
    EXPECT_EQ(pulses_before(trace, kicks_from), 1u) << "the note's start";
    const std::vector<int> beats = beat_frames(trace, kicks_from);
    ASSERT_EQ(beats.size(), 2 * parts.kicks.size());
    for (std::size_t k = 0; k < parts.kicks.size(); ++k) {
        const double up = trace.frames[beats[2 * k]].position;
        const double down = trace.frames[beats[2 * k + 1]].position;
        EXPECT_GE(up, parts.kicks[k]) << "kick " << k;
        EXPECT_LE(up, parts.kicks[k] + 0.07) << "kick " << k;
        EXPECT_GT(trace.frames[beats[2 * k]].value, 10) << "kick " << k << " rises";
        EXPECT_LT(down, parts.kicks[k] + 0.3) << "kick " << k << " falls as it fades";
    }
    // The note alone, before the first kick: a steady value under the threshold.
    float lowest = 1e9f, highest = 0;
    for (const BeatFrame& frame : trace.frames) {
        if (frame.position > 0.1 && frame.position < 0.5) {
            lowest = std::min(lowest, frame.value);
            highest = std::max(highest, frame.value);
        }
    }
    EXPECT_LT(highest, 10);
    EXPECT_LT(highest - lowest, 0.05f * highest);
}

// The masking after a hit: a kick's fading, alone or over a held note, falls back under the
// threshold within the 100 ms that a viewer sees as one pulse, and nothing pulses again until
// the next kick.
TEST(SongBeats, EachKickIsOneVisiblePulseAlsoOverAHeldNote) {
    const struct {
        const char* name;
        double bass;
    } cases[] = {{"kicks alone", 0}, {"kicks over a held note", 0.3}, {"over a loud note", 0.6}};
    for (const auto& c : cases) {
        testing::SongParts parts;
        parts.seconds = 6;
        parts.kicks = testing::kicks_every(0.5, 0.6, 5.8);
        parts.bass = c.bass;
        const BeatTrace trace = trace_song(testing::song_at(parts, -12));
        const std::size_t start = c.bass > 0 ? 1 : 0;  // a held note's start
        EXPECT_EQ(pulses_before(trace, kicks_from), start) << c.name;
        const std::vector<int> beats = beat_frames(trace, kicks_from);
        ASSERT_EQ(beats.size(), 2 * parts.kicks.size()) << c.name;
        for (std::size_t k = 0; k < parts.kicks.size(); ++k) {
            const double up = trace.frames[beats[2 * k]].position;
            const double down = trace.frames[beats[2 * k + 1]].position;
            EXPECT_GE(up, parts.kicks[k]) << c.name << ", kick " << k;
            EXPECT_LE(up, parts.kicks[k] + 0.07) << c.name << ", kick " << k;
            EXPECT_LT(down - up, 0.099) << c.name << ", kick " << k << " falls within a pulse";
        }
        EXPECT_EQ(trace.pulses().size(), start + parts.kicks.size()) << c.name;
    }
}

// A bass note that swells and dips by 15 % a few times a second, as a synthesised bass
// wobbles, reads as held: it pulses as it starts but not on each swell, while kicks over it
// still pulse once each.
TEST(SongBeats, ABassNoteThatSwellsIsHeldAndOnlyTheKicksOverItPulse) {
    const struct { double swell, rate; } cases[] = {{0.15, 4}, {0.15, 6}};
    for (const auto& c : cases) {
        for (bool with_kicks : {false, true}) {
            testing::SongParts parts;
            parts.seconds = 6;
            parts.bass = 0.4;
            parts.swell = c.swell;
            parts.swell_rate = c.rate;
            if (with_kicks) {
                parts.kicks = testing::kicks_every(0.5, 0.6, 5.8);
            }
            const BeatTrace trace = trace_song(testing::song_at(parts, -12));
            EXPECT_EQ(trace.pulses().size(), 1 + parts.kicks.size())
                << "swell " << c.swell << " at " << c.rate << " Hz, "
                << (with_kicks ? "with kicks" : "alone");
        }
    }
}

// Whether a visible pulse starts within 70 ms after `onset`.
bool pulses_on(const std::vector<double>& pulses, double onset) {
    return std::any_of(pulses.begin(), pulses.end(),
                       [&](double pulse) { return pulse >= onset && pulse <= onset + 0.07; });
}

// Dense, irregular bass onsets 160 to 300 ms apart, as a drummer's fills and a bass riff fall
// (closer, two frames at 30 fps can merge them into one visible pulse): kicks, whose pitch
// falls from one part of the band into another as they fade, and a bass line played legato,
// each note starting as the one before it stops, at the same strength but in another part of
// the band, so that the band's energy stays level and only the part the new note sounds in
// tells its start. Each onset is one visible pulse, in a slow line and in a dense one.
TEST(SongBeats, DenseIrregularBassOnsetsPulseEach) {
    const std::vector<double> dense = {0.17, 0.16, 0.2, 0.16, 0.27, 0.18, 0.16, 0.22, 0.3, 0.17};
    const std::vector<double> walking = {0.5, 0.35, 0.6, 0.3, 0.45, 0.4, 0.55, 0.3, 0.5, 0.4};
    // Low E, an octave up, C, F sharp, F, B, D, E, C and D: each in another part than the last.
    const double pitches[] = {41.2, 82.4, 130.8, 46.2, 87.3, 123.5, 36.7, 82.4, 130.8, 73.4};
    const struct {
        const char* name;
        const std::vector<double>& gaps;
        bool line;  // a legato bass line instead of kicks
    } cases[] = {
        {"dense kicks", dense, false},
        {"walking bass line", walking, true},
        {"dense bass riff", dense, true},
    };
    for (const auto& c : cases) {
        testing::SongParts parts;
        parts.seconds = 6;
        std::vector<double> onsets;
        double at = 0.5;
        for (std::size_t n = 0; at < 5.5; at += c.gaps[n++ % c.gaps.size()]) {
            onsets.push_back(at);
            if (c.line) {
                parts.notes.push_back(
                    {at, pitches[n % std::size(pitches)], c.gaps[n % c.gaps.size()]});
            } else {
                parts.kicks.push_back(at);
            }
        }
        const BeatTrace trace = trace_song(testing::song_at(parts, -12));
        const std::vector<double> pulses = trace.pulses();
        for (double onset : onsets) {
            EXPECT_TRUE(pulses_on(pulses, onset)) << c.name << ", onset at " << onset << " s";
        }
        EXPECT_EQ(pulses.size(), onsets.size()) << c.name;
    }
}

}  // namespace
}  // namespace tavo
