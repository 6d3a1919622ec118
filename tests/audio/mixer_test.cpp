/*
 * Checks the mixer without a device: the tests call mix themselves, so each result is exact and
 * repeatable. FixedStepSamples turns a step of time into a whole number of samples, the mixer
 * fills a block of that size from its voices, and each playing voice moves on by what was taken
 * from it. The tests compare the mixed values, the voices' positions and what taps receive with
 * numbers worked out by hand. Most use the numbered clip, in which a sample's value tells which
 * frame it came from.
 */
#include "platform/audio/mixer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

namespace tavo::audio {
namespace {

// A stereo clip whose every sample is distinct and exact in float: left = frame + 1,
// right = -(frame + 1). Any dropped, doubled or shifted frame shows in a comparison.
std::shared_ptr<const AudioClip> numbered_clip(std::int64_t frames) {
    std::vector<float> samples(static_cast<std::size_t>(frames) * 2);
    for (std::int64_t i = 0; i < frames; ++i) {
        // Counting from 1 keeps 0 out of the clip, so a 0 in the mix always means silence. Floats
        // hold whole numbers exactly up to 16777216, far above the longest clip here, so
        // comparisons need no tolerance.
        samples[2 * i] = static_cast<float>(i + 1);
        samples[2 * i + 1] = -static_cast<float>(i + 1);
    }
    return std::make_shared<AudioClip>("numbered", AudioFormat{}, std::move(samples));
}

// Left sample of frame i of the numbered clip.
float numbered(std::int64_t frame) {
    return static_cast<float>(frame + 1);
}

// A step lasts numerator / denominator seconds. Keeping it as a fraction lets 1001/30000 be stated
// exactly.
struct StepCase {
    int rate;
    std::int64_t numerator;
    std::int64_t denominator;
};

class FixedSteps : public ::testing::TestWithParam<StepCase> {};

TEST_P(FixedSteps, CarryTheFractionSoTotalsNeverDrift) {
    const auto [rate, numerator, denominator] = GetParam();
    FixedStepSamples steps(rate, numerator, denominator);
    const double exact = static_cast<double>(rate) * numerator / denominator;
    for (std::int64_t n = 1; n <= 100000; ++n) {
        const int count = steps.next();
        // A step is the exact length rounded down or one more. At 44100 Hz and 1/24 s that is 1837
        // or 1838, so the half sample is made up every second step.
        ASSERT_TRUE(count == static_cast<int>(exact) || count == static_cast<int>(exact) + 1)
            << "step " << n << " gave " << count << " for " << exact;
        // The total must equal the exact time rounded down after each step. For 48000 and 1/7 the
        // totals are 6857, 13714, 20571 and so on to 48000 at step 7, where the step is 6858.
        // Starting the product with the 64-bit n keeps it from overflowing an int.
        ASSERT_EQ(steps.total(), n * rate * numerator / denominator) << "after " << n << " steps";
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, FixedSteps,
                         ::testing::Values(StepCase{48000, 1, 30},       // whole 1600
                                           StepCase{44100, 1, 60},       // whole 735
                                           StepCase{44100, 1, 24},       // 1837.5
                                           StepCase{48000, 1, 7},        // 6857.14...
                                           StepCase{48000, 1001, 30000}  // 29.97 fps
                                           ));

TEST(FixedStepsAtThirtyFramesPerSecond, GiveExactly1600SamplesEachAt48kHz) {
    auto steps = FixedStepSamples::per_second(48000, 30);
    for (int i = 0; i < 90; ++i) {
        ASSERT_EQ(steps.next(), 1600);
    }
    // A denominator of 0 would mean dividing by zero, so it is refused when the object is made.
    EXPECT_THROW(FixedStepSamples(48000, 1, 0), AudioError);
}

class MixerTest : public ::testing::Test {
  protected:
    // Runs `count` fixed steps of 1/30 s and returns the left channel of everything mixed.
    std::vector<float> run_steps(int count) {
        // The left channel is enough, as the right one is its negative in the numbered clip. A
        // step of 1600 frames arrives as 3200 floats and adds 1600 here.
        std::vector<float> left;
        for (int i = 0; i < count; ++i) {
            const auto block = mixer.mix(steps.next());
            for (std::size_t s = 0; s < block.size(); s += 2) {
                left.push_back(block[s]);
            }
        }
        return left;
    }

    // Must be declared before `voice`, whose initializer calls it; members are initialized in
    // order of declaration.
    Mixer mixer;
    FixedStepSamples steps = FixedStepSamples::per_second(48000, 30);
    std::shared_ptr<Voice> voice = mixer.add_voice();
};

TEST_F(MixerTest, PositionAfterFixedStepsIsTheSamplesMixed) {
    voice->set_clip(numbered_clip(96000));
    voice->play();

    const auto left = run_steps(15);

    EXPECT_EQ(voice->position_samples(), 15 * 1600);
    EXPECT_DOUBLE_EQ(voice->position_seconds(), 0.5);
    EXPECT_TRUE(voice->is_playing());
    ASSERT_EQ(left.size(), 24000u);
    EXPECT_EQ(left.front(), numbered(0));
    EXPECT_EQ(left.back(), numbered(23999));
    EXPECT_EQ(mixer.samples_mixed(), 24000);
}

TEST_F(MixerTest, PlayingFromASetPositionStartsThere) {
    voice->set_clip(numbered_clip(96000));
    // 1.25 s is frame 60000, and one step of 1600 then ends at 61600.
    voice->set_position_seconds(1.25);
    voice->play();

    const auto left = run_steps(1);

    EXPECT_EQ(left.front(), numbered(60000));
    EXPECT_EQ(voice->position_samples(), 61600);
}

TEST_F(MixerTest, PositionIsClampedToTheClip) {
    voice->set_clip(numbered_clip(1000));
    // The clip's length is itself a valid position, one past the last frame, so 5000 becomes 1000
    // and not 999.
    voice->set_position_samples(5000);
    EXPECT_EQ(voice->position_samples(), 1000);
    voice->set_position_seconds(-3);
    EXPECT_EQ(voice->position_samples(), 0);
}

TEST_F(MixerTest, StopRewindsAndSilences) {
    voice->set_clip(numbered_clip(96000));
    voice->play();
    run_steps(3);

    voice->stop();
    const auto left = run_steps(2);

    EXPECT_EQ(voice->state(), VoiceState::stopped);
    EXPECT_EQ(voice->position_samples(), 0);
    EXPECT_TRUE(std::all_of(left.begin(), left.end(), [](float s) { return s == 0; }));
    voice->play();
    EXPECT_EQ(run_steps(1).front(), numbered(0));
}

TEST_F(MixerTest, PauseHoldsThePositionAndUnpauseGoesOnFromIt) {
    voice->set_clip(numbered_clip(96000));
    voice->play();
    run_steps(2);

    voice->pause();
    const auto paused = run_steps(4);
    EXPECT_FALSE(voice->is_playing());
    EXPECT_EQ(voice->state(), VoiceState::paused);
    // The two steps before the pause account for all 3200 samples; the four steps during it add
    // nothing, and unpausing goes on with the very next frame.
    EXPECT_EQ(voice->position_samples(), 3200);
    EXPECT_TRUE(std::all_of(paused.begin(), paused.end(), [](float s) { return s == 0; }));

    voice->unpause();
    EXPECT_EQ(run_steps(1).front(), numbered(3200));
    EXPECT_EQ(voice->position_samples(), 4800);
}

TEST_F(MixerTest, PlayWithoutAClipDoesNothing) {
    voice->play();
    EXPECT_FALSE(voice->is_playing());
}

TEST_F(MixerTest, UnpauseDoesNotStartAStoppedVoice) {
    voice->set_clip(numbered_clip(96000));
    // Unpause resumes only a paused voice. A stopped one needs play, so a blanket unpause cannot
    // start sounds that were never running.
    voice->unpause();
    EXPECT_EQ(voice->state(), VoiceState::stopped);
}

TEST_F(MixerTest, ClipWithoutLoopEndsInsideAStepAndStops) {
    voice->set_clip(numbered_clip(2000));  // ends 400 samples into the second step
    voice->play();

    const auto left = run_steps(3);

    EXPECT_EQ(left[1999], numbered(1999));
    // The step is not cut short when the clip ends: its remaining 1200 samples are filled with
    // silence, and the voice rewinds to 0 as after stop.
    EXPECT_EQ(left[2000], 0.0f);
    EXPECT_FALSE(voice->is_playing());
    EXPECT_EQ(voice->position_samples(), 0);
}

TEST_F(MixerTest, ClipEndingExactlyOnAStepStopsInThatStep) {
    // 3200 is exactly two steps. The end must be noticed in the step that uses up the last sample,
    // or the voice would count as playing for one step too long.
    voice->set_clip(numbered_clip(3200));
    voice->play();
    run_steps(2);
    EXPECT_FALSE(voice->is_playing());
}

TEST_F(MixerTest, LoopWrapsWithoutAGapAndKeepsPlaying) {
    voice->set_clip(numbered_clip(2000));
    voice->set_loop(true);
    voice->play();

    // The wraps fall at samples 2000 and 4000, both inside a step, so a block must be put together
    // from two passes. 4800 mod 2000 leaves the position at 800.
    const auto left = run_steps(3);  // 4800 samples: 2.4 passes

    for (std::size_t i = 0; i < left.size(); ++i) {
        ASSERT_EQ(left[i], numbered(static_cast<std::int64_t>(i % 2000))) << "sample " << i;
    }
    EXPECT_TRUE(voice->is_playing());
    EXPECT_EQ(voice->position_samples(), 800);
}

TEST_F(MixerTest, MuteSilencesButKeepsAdvancing) {
    voice->set_clip(numbered_clip(96000));
    // Mute leaves time running, so after two muted steps the sound comes back at frame 3200.
    // Compare set_silent in the next test, which holds the position.
    voice->set_mute(true);
    voice->play();

    const auto muted = run_steps(2);
    EXPECT_TRUE(std::all_of(muted.begin(), muted.end(), [](float s) { return s == 0; }));
    EXPECT_EQ(voice->position_samples(), 3200);
    EXPECT_TRUE(voice->is_playing());

    voice->set_mute(false);
    EXPECT_EQ(run_steps(1).front(), numbered(3200));
}

TEST_F(MixerTest, SilentVoiceNeitherSoundsNorAdvances) {
    voice->set_clip(numbered_clip(96000));
    voice->play();
    run_steps(1);

    // The voice still counts as playing while silent, but it stays at 1600 and goes on from there,
    // so no sound is lost.
    voice->set_silent(true);
    const auto silent = run_steps(2);
    EXPECT_TRUE(std::all_of(silent.begin(), silent.end(), [](float s) { return s == 0; }));
    EXPECT_EQ(voice->position_samples(), 1600);
    EXPECT_TRUE(voice->is_playing());

    voice->set_silent(false);
    EXPECT_EQ(run_steps(1).front(), numbered(1600));
}

TEST_F(MixerTest, VolumeScalesAndIsClamped) {
    voice->set_clip(numbered_clip(96000));
    voice->set_volume(0.5f);
    voice->play();
    // Sample 9 has the value 10, and half of it is exactly 5, so plain equality works.
    EXPECT_EQ(run_steps(1)[9], 0.5f * numbered(9));

    voice->set_volume(4.0f);
    EXPECT_EQ(voice->volume(), 1.0f);
    voice->set_volume(-1.0f);
    EXPECT_EQ(voice->volume(), 0.0f);
}

TEST_F(MixerTest, VoicesAreSummedAndRemovedVoicesFallSilent) {
    auto second = mixer.add_voice();
    voice->set_clip(numbered_clip(96000));
    second->set_clip(numbered_clip(96000));
    second->set_position_samples(10);
    voice->play();
    second->play();

    // The values are 1 and 11, so the mix must be 12. The sum is therefore not limited to the
    // range -1 to 1.
    EXPECT_EQ(run_steps(1)[0], numbered(0) + numbered(10));

    mixer.remove_voice(second);
    // One step has been played, so the first voice is at frame 1600 and is now heard alone.
    EXPECT_EQ(run_steps(1)[0], numbered(1600));
}

TEST_F(MixerTest, ClipOfAnotherFormatIsRefused) {
    // Ten samples are whole frames in mono and in stereo, so building the clips succeeds and it is
    // set_clip that refuses them.
    auto mono = std::make_shared<AudioClip>("mono", AudioFormat{48000, 1}, std::vector<float>(10));
    EXPECT_THROW(voice->set_clip(mono), AudioError);
    auto slow = std::make_shared<AudioClip>("slow", AudioFormat{44100, 2}, std::vector<float>(10));
    EXPECT_THROW(voice->set_clip(slow), AudioError);
}

// Records every block it is given.
class RecordingTap : public AudioTap {
  public:
    // Copies the samples into its own vector, so the test can compare them after the calls to mix
    // are over.
    void receive(std::int64_t first_sample, std::span<const float> samples, int channels) override {
        timestamps.push_back(first_sample);
        frames.push_back(static_cast<std::int64_t>(samples.size()) / channels);
        received.insert(received.end(), samples.begin(), samples.end());
    }
    std::vector<std::int64_t> timestamps;
    std::vector<std::int64_t> frames;
    std::vector<float> received;
};

TEST_F(MixerTest, TapReceivesExactlyTheSamplesPutOutWithTheirTimestamps) {
    auto clip = numbered_clip(10000);
    voice->set_clip(clip);
    auto tap = std::make_shared<RecordingTap>();
    voice->attach_tap(tap);
    FixedStepSamples odd_steps(48000, 1, 7);  // 6857 or 6858 samples a step

    // Also moves the mixer's clock to 500. Timestamps count samples mixed and not the position in
    // the clip, so the first one is 500 although the voice starts at 100.
    mixer.mix(500);  // before the voice plays: nothing reaches the tap
    voice->set_position_samples(100);
    voice->play();
    std::vector<float> mixed;
    for (int i = 0; i < 3; ++i) {
        const auto block = mixer.mix(odd_steps.next());
        mixed.insert(mixed.end(), block.begin(), block.end());
    }

    // 9900 samples remained: one full step and the rest of the clip in the second.
    ASSERT_EQ(tap->timestamps, (std::vector<std::int64_t>{500, 500 + 6857}));
    // The second block holds only the 3043 frames that were left, without the silence that fills
    // the step, and the third step delivers nothing because the voice has stopped.
    EXPECT_EQ(tap->frames, (std::vector<std::int64_t>{6857, 9900 - 6857}));
    // Skips 100 frames, which are 200 floats.
    const std::vector<float> expected(clip->samples().begin() + 200, clip->samples().end());
    EXPECT_EQ(tap->received, expected);
    // Listening does not take the sound away.
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), mixed.begin()));
}

TEST_F(MixerTest, TapHearsMutedSilenceAndStopsHearingWhenDetached) {
    voice->set_clip(numbered_clip(96000));
    auto tap = std::make_shared<RecordingTap>();
    voice->attach_tap(tap);
    voice->attach_tap(tap);  // attaching twice delivers once
    voice->set_mute(true);
    voice->play();

    mixer.mix(100);
    // 100 frames are 200 floats; a tap attached twice and served twice would hold 400. Muted
    // samples are delivered as zeros, so a listener's timeline has no gap.
    ASSERT_EQ(tap->received.size(), 200u);
    EXPECT_TRUE(
        std::all_of(tap->received.begin(), tap->received.end(), [](float s) { return s == 0; }));

    voice->detach_tap(tap);
    mixer.mix(100);
    // The voice goes on playing after the detach, so an unchanged count shows that the tap was
    // really let go.
    EXPECT_EQ(tap->received.size(), 200u);
}

}  // namespace
}  // namespace tavo::audio
