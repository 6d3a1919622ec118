// Audio players in the frame loop: positions advance by exactly the samples of each frame.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/core/game_object.hpp"
#include "platform/sound/sound.hpp"
#include "tests/audio/media_fixture.hpp"
#include "tests/support/media_files.hpp"

namespace tavo {
namespace {

std::shared_ptr<const audio::AudioClip> tone(const std::string& name, double seconds, double hz) {
    audio::AudioFormat format;
    auto frames = static_cast<std::size_t>(seconds * format.sample_rate);
    std::vector<float> samples(frames * 2);
    for (std::size_t i = 0; i < frames; ++i) {
        float value =
            static_cast<float>(std::sin(2 * 3.14159265358979 * hz * i / format.sample_rate));
        samples[2 * i] = samples[2 * i + 1] = value;
    }
    return std::make_shared<audio::AudioClip>(name, format, std::move(samples));
}

class Players : public ::testing::Test {
  protected:
    Players() : engine_(options()) {
        engine_.log().set_echo_to_stderr(false);
        engine_.types().add<AudioSource>();
        audio_ = std::make_shared<AudioSystem>(engine_);
        engine_.provide(audio_);
        clip_ = std::make_unique<AudioClip>(tone("song", 2.0, 375));
        object_ = &engine_.persistent_scene().create_object("Music");
        source_ = object_->add_component<AudioSource>();
        source_->clip = clip_.get();
    }
    static Engine::Options options() {
        Engine::Options options;
        options.frames_per_second = 30;
        return options;
    }

    Engine engine_;
    std::shared_ptr<AudioSystem> audio_;
    std::unique_ptr<AudioClip> clip_;
    GameObject* object_;
    AudioSource* source_;
};

TEST_F(Players, PositionAdvancesExactlyOneFrameOfSamplesPerStep) {
    EXPECT_EQ(clip_->name(), "song");
    EXPECT_FLOAT_EQ(clip_->length(), 2.0f);
    source_->Play();
    engine_.run_frames(7);
    EXPECT_EQ(source_->timeSamples(), 7 * 1600);
    EXPECT_TRUE(source_->isPlaying());
}

TEST_F(Players, PauseStopMuteAndInactiveObjects) {
    source_->Play();
    engine_.run_frames(3);
    source_->Pause();
    engine_.run_frames(3);
    EXPECT_EQ(source_->timeSamples(), 3 * 1600) << "paused players keep their place";
    source_->UnPause();
    source_->mute = true;
    engine_.run_frames(3);
    EXPECT_EQ(source_->timeSamples(), 6 * 1600) << "muted players go on";
    object_->set_active(false);
    engine_.run_frames(3);
    EXPECT_EQ(source_->timeSamples(), 6 * 1600) << "an inactive object is silent and still";
    object_->set_active(true);
    source_->Stop();
    EXPECT_EQ(source_->timeSamples(), 0);
    EXPECT_FALSE(source_->isPlaying());
}

TEST_F(Players, LoopWrapsAndOneShotEnds) {
    source_->set_time(1.9f);
    source_->Play();
    source_->set_time(1.9f);
    engine_.run_frames(6);  // 0.2 s: past the end
    EXPECT_FALSE(source_->isPlaying());
    source_->loop = true;
    source_->Play();
    source_->set_time(1.9f);
    engine_.run_frames(6);
    EXPECT_TRUE(source_->isPlaying());
    EXPECT_NEAR(source_->time(), 0.1f, 1e-3);
}

TEST_F(Players, SpectrumPeaksAtTheTonesBand) {
    source_->Play();
    engine_.run_frames(2);
    std::vector<float> bands(128);
    source_->GetSpectrumData(bands, 0, audio::SpectrumWindow::hamming);
    // Band 0 ends at 150 Hz, then 188 Hz per band at 48 kHz: 375 Hz is band 2.
    auto peak = std::max_element(bands.begin(), bands.end()) - bands.begin();
    EXPECT_EQ(peak, 2);
}

// A clip of a song's span: the player counts in the file's time, plays the file's samples at
// it, and outside the span holds at its nearer end.
TEST_F(Players, AClipOfASpanPlaysInItsFilesTime) {
    test::TemporaryFolder folder;
    const std::string path = folder.file("steps.wav");
    // 0.2 loud in its first second, 0.4 in the second, and so on.
    testing::write_wav(path, 4, [](double t) { return 0.2 * (1 + std::floor(t)); });
    AudioClip span(std::make_shared<const audio::AudioClip>(
        audio::AudioClip::decode_file(path, {}, 60, {1, 3})));
    EXPECT_FLOAT_EQ(span.length(), 4) << "the file's length";
    EXPECT_EQ(span.samples(), 4 * 48000);
    source_->clip = &span;

    source_->Play();
    source_->set_time(2.5f);
    EXPECT_EQ(source_->timeSamples(), 120000);
    engine_.run_frames(3);
    EXPECT_EQ(source_->timeSamples(), 120000 + 3 * 1600);
    std::span<const float> heard = audio_->frame_samples();
    double power = 0;
    for (float sample : heard) {
        power += static_cast<double>(sample) * sample;
    }
    EXPECT_NEAR(std::sqrt(power / static_cast<double>(heard.size())), 0.6 / std::sqrt(2.0), 0.01)
        << "the third second of the file is heard";

    const struct { float asked, held; } outside[] = {{0.5f, 1}, {3.5f, 3}};
    for (const auto& each : outside) {
        source_->set_time(each.asked);
        EXPECT_FLOAT_EQ(source_->time(), each.held) << each.asked;
    }
}

// A default song that can be decoded again (one packed in an archive) costs its samples only
// while a player holds them: replaced by the user's song it lets them go, and played once more
// it sounds as before.
TEST_F(Players, ADecodableClipLetsItsSamplesGoWhenNoPlayerHoldsThem) {
    int decodes = 0;
    AudioClip packed(tone("default", 1.0, 750), [&decodes] {
        ++decodes;
        return tone("default", 1.0, 750);
    });
    EXPECT_TRUE(packed.resident()) << "never played: kept as first decoded";
    EXPECT_FLOAT_EQ(packed.length(), 1.0f);

    auto heard_level = [this] {
        double power = 0;
        for (float sample : audio_->frame_samples()) {
            power += static_cast<double>(sample) * sample;
        }
        return std::sqrt(power / static_cast<double>(audio_->frame_samples().size()));
    };
    source_->clip = &packed;
    source_->Play();
    engine_.run_frames(2);
    const double first_level = heard_level();
    EXPECT_GT(first_level, 0.5);
    EXPECT_TRUE(packed.resident());

    source_->clip = clip_.get();  // the user's song replaces it
    engine_.run_frames(1);
    EXPECT_FALSE(packed.resident());
    EXPECT_EQ(decodes, 0);
    EXPECT_FLOAT_EQ(packed.length(), 1.0f) << "its length stays known";
    EXPECT_EQ(packed.samples(), 48000);

    source_->clip = &packed;
    source_->Play();
    engine_.run_frames(2);
    EXPECT_EQ(decodes, 1);
    EXPECT_TRUE(packed.resident());
    EXPECT_NEAR(heard_level(), first_level, 1e-6) << "decoded anew, it sounds the same";

    // One that cannot be decoded again (the scratch file could not be written) is silent.
    AudioClip lost(tone("lost", 1.0, 750), [] { return nullptr; });
    source_->clip = &lost;
    source_->Play();
    engine_.run_frames(1);
    source_->clip = clip_.get();
    engine_.run_frames(1);
    source_->clip = &lost;
    source_->Play();
    engine_.run_frames(1);
    EXPECT_FALSE(source_->isPlaying());
}

}  // namespace
}  // namespace tavo
