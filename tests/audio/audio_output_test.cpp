/*
 * Runs a Mixer through AudioOutput, once with SDL's dummy driver and otherwise with a driver name
 * that does not exist, which makes the output fall back to a silent clock. In both modes a
 * background thread pulls blocks from the mixer while the test watches the voice's position or
 * samples_mixed. The driver is read from the environment, so use_driver must come before the
 * AudioOutput is made. Waits poll up to a deadline, so a stuck thread fails the test instead of
 * hanging it.
 */
#include "platform/audio/audio_output.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace tavo::audio {
namespace {

// Selects the SDL audio driver for one test and restores the environment afterwards.
class AudioOutputTest : public ::testing::Test {
  protected:
    void use_driver(const char* name) { setenv("SDL_AUDIODRIVER", name, 1); }
    void TearDown() override { unsetenv("SDL_AUDIODRIVER"); }

    // Lives in the fixture while each AudioOutput is local to its test, so the output is destroyed
    // first and its thread never pulls from a dead mixer.
    Mixer mixer;
    std::vector<std::string> log;
    AudioOutput::Log record = [this](const std::string& line) { log.push_back(line); };
};

TEST_F(AudioOutputTest, DevicePullsTheMixerOnItsOwnThread) {
    use_driver("dummy");
    auto voice = mixer.add_voice();
    // 480000 frames are 10 s, longer than the 5 s deadline below. A clip that ended during the
    // wait would rewind its position to 0.
    voice->set_clip(
        std::make_shared<AudioClip>("quiet", AudioFormat{}, std::vector<float>(2 * 480000)));
    voice->play();

    AudioOutput output(mixer, record, 512);

    ASSERT_TRUE(output.is_open()) << (log.empty() ? "" : log.front());
    EXPECT_EQ(output.driver(), "dummy");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // 4096 samples are eight blocks of 512, enough to show that the device keeps asking.
    while (voice->position_samples() < 4096 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_GE(voice->position_samples(), 4096);
    EXPECT_GE(mixer.samples_mixed(), voice->position_samples());
    // Main-thread control while the device thread mixes.
    for (int i = 0; i < 200; ++i) {
        // Positions reach 19900, well inside the clip, so seeking alone does not end the voice.
        voice->set_position_samples(i * 100);
        voice->set_volume(static_cast<float>(i % 2));
    }
    output.set_paused(true);
    EXPECT_TRUE(log.empty());
}

TEST_F(AudioOutputTest, MissingDeviceIsReportedAndTimeStillRuns) {
    use_driver("no-such-driver");
    auto voice = mixer.add_voice();
    voice->set_clip(
        std::make_shared<AudioClip>("short", AudioFormat{}, std::vector<float>(2 * 2400)));
    voice->play();

    AudioOutput output(mixer, record, 256);

    EXPECT_FALSE(output.is_open());
    EXPECT_EQ(output.driver(), "");
    // Exactly one line: the failure is reported once, not again for each block.
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log.front().find("running silent"), std::string::npos) << log.front();
    // The 50 ms clip plays out on the silent clock and ends.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (voice->is_playing() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_FALSE(voice->is_playing());

    output.set_paused(true);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));  // let a running block finish
    const auto mixed = mixer.samples_mixed();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(mixer.samples_mixed(), mixed) << "paused output kept pulling";
}

TEST_F(AudioOutputTest, SilentClockKeepsThePaceOfRealTime) {
    use_driver("no-such-driver");
    const auto start = std::chrono::steady_clock::now();
    {
        // The inner scope destroys the output before the time is taken, so `elapsed` covers its
        // whole life.
        AudioOutput output(mixer, nullptr, 480);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double mixed = static_cast<double>(mixer.samples_mixed()) / 48000;
    // Not faster than real time, and not far behind it.
    EXPECT_LE(mixed, elapsed + 0.011);
    // A block is 480 samples, 10 ms, so the upper bound allows one block mixed ahead plus 1 ms.
    // The lower bound is only half of the 200 ms slept, to bear a busy machine.
    EXPECT_GE(mixed, 0.1);
}

TEST_F(AudioOutputTest, MissingDeviceWithoutALogStillRuns) {
    use_driver("no-such-driver");
    // Opening fails here as well, but the report has nowhere to go: an empty log must be skipped,
    // not called.
    AudioOutput output(mixer, nullptr);
    EXPECT_FALSE(output.is_open());
}

}  // namespace
}  // namespace tavo::audio
