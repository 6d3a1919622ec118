// Beat detection: a beat on every crossing of the threshold, either way, spaced by the
// accumulated frame time; and the analyser that feeds the shared spectrum value.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "audiosync/sound_syncer.hpp"
#include "audiosync/spectrolizer.hpp"
#include "platform/sound/sound.hpp"
#include "tests/audiosync/sync_fixture.hpp"

namespace tavo {
namespace {

using testing::SyncWorld;

// Counts beats and remembers the frames they fell in.
class BeatProbe : public Synchronizer<BeatProbe> {
  public:
    static constexpr std::string_view type_name = "Test.BeatProbe";
    static void describe(Describer<BeatProbe>& d) { describe_base(d); }
    // The base handler runs first; the probe then only notes the frame the beat fell in.
    void OnBeat() override {
        SoundSyncer::OnBeat();
        frames.push_back(frame);
    }
    void OnUpdate() override {
        SoundSyncer::OnUpdate();
        // Counted after the base update, in which beats are raised, so a beat is stored under the
        // number of the current frame and the first frame is 0. Counting before it would shift the
        // expected lists by one.
        ++frame;
    }
    int frame = 0;
    std::vector<int> frames;
};

std::vector<float> repeat(float value, int count) {
    return std::vector<float>(static_cast<std::size_t>(count), value);
}

std::vector<float> join(std::initializer_list<std::vector<float>> parts) {
    std::vector<float> all;
    for (const auto& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// The threshold is the default of 10, and only values above it count as over. Take 0, 12, 10, 11:
// frame 1 rises over it, frame 2 falls to 10 and so leaves, frame 3 rises again, which gives beats
// 1, 2 and 3. A value already over it in frame 0 gives no beat, but its later fall does. At 60 fps
// a frame lasts 16.7 ms, longer than the 5 ms time step, so neighbouring frames may both fire.
TEST(BeatDetection, FiresOnEachCrossingOfTheThreshold) {
    const struct {
        const char* name;
        double fps;
        std::vector<float> values;  // one per frame, the first in the probe's first frame
        std::vector<int> beats;
    } cases[] = {
        {"rise then fall", 60, {0, 12, 12, 8}, {1, 3}},
        {"touching the threshold is not above it", 60, {0, 10, 0, 10}, {}},
        {"falling onto the threshold is a crossing", 60, {0, 12, 10, 11}, {1, 2, 3}},
        {"crossing in the very first frame", 60, {12, 12, 8}, {2}},
        {"a steady value above never fires", 60, repeat(12, 20), {}},
        {"dropping to silence gives one falling beat", 60, {0, 15, 0, 0, 0}, {1, 2}},
        {"beats in consecutive frames at 60 fps", 60, {0, 12, 8, 12}, {1, 2, 3}},
        // At 1000 fps crossings 1 ms and 3 ms after a beat are ignored; the one after 6 ms of
        // accumulated frame time counts.
        {"spacing at 1000 fps", 1000, join({repeat(0, 10), {12, 8, 8, 12, 12, 12, 8}}), {10, 16}},
    };
    for (const auto& c : cases) {
        // A fresh world and probe for each case, so no frame count or beat timing carries over.
        SyncWorld world(c.fps);
        BeatProbe* probe = world.object("Probe").add_component<BeatProbe>();
        for (float value : c.values) {
            world.frame(value);
        }
        EXPECT_EQ(probe->frames, c.beats) << c.name;
    }
}

TEST(BeatDetection, SettingsComeFromTheirFieldsAndStartAtTheirDefaults) {
    SyncWorld world;
    BeatProbe* probe = world.object("Probe").add_component<BeatProbe>();
    EXPECT_EQ(probe->Beats, 10);
    EXPECT_FLOAT_EQ(probe->timeStep, 0.005f);
    EXPECT_FLOAT_EQ(probe->timeToBeat, 0.025f);
    EXPECT_EQ(probe->restSmoothTime, 7);
    probe->Beats = 3;
    // With the threshold at 3, 4 rises over it, 2 falls back and 12 rises again; the second 12
    // crosses nothing. The default of 10 would give a beat in frame 3 only.
    for (float value : {0.0f, 4.0f, 2.0f, 12.0f, 12.0f}) {
        world.frame(value);
    }
    EXPECT_EQ(probe->frames, (std::vector<int>{1, 2, 3}));
    EXPECT_TRUE(probe->m_isBeat);
    // The last beat falls in frame 3 and restarts the timer; frames 3 and 4 then add 1/60 s each.
    EXPECT_FLOAT_EQ(probe->m_timer, 2.0f / 60) << "the timer runs on after the beat frame";
}

// A stereo clip: silence, a full-scale 50 Hz tone, silence.
std::shared_ptr<const audio::AudioClip> bass_clip(double silence, double tone) {
    audio::AudioFormat format;
    const auto rate = static_cast<double>(format.sample_rate);
    const auto frames = static_cast<std::size_t>((2 * silence + tone) * rate);
    std::vector<float> samples(frames * 2, 0.0f);
    for (std::size_t i = 0; i < frames; ++i) {
        double t = static_cast<double>(i) / rate;
        if (t >= silence && t < silence + tone) {
            // Time counts from the tone's start, so the sine begins at zero and does not jump out
            // of the silence.
            auto value = static_cast<float>(std::sin(2 * 3.14159265358979 * 50 * (t - silence)));
            samples[2 * i] = samples[2 * i + 1] = value;
        }
    }
    return std::make_shared<audio::AudioClip>("bass", format, std::move(samples));
}

class Analyser : public ::testing::Test {
  protected:
    Analyser() {
        audio_ = std::make_shared<AudioSystem>(world_.engine());
        world_.engine().provide(audio_);
    }
    SyncWorld world_{60};
    std::shared_ptr<AudioSystem> audio_;
};

TEST_F(Analyser, BassToneOfTheSongMakesBeatsOnlyWhileItSounds) {
    AudioClip clip(bass_clip(0.5, 0.5));
    GameObject& song = world_.object("Song");
    AudioSource* player = song.add_component<AudioSource>();
    player->clip = &clip;
    song.add_component<AddInSpectrolizer>()->speed = 20;
    // The probe sits on another object, without a player or analyser, so it follows the song only
    // through the shared spectrum value.
    BeatProbe* probe = world_.object("Probe").add_component<BeatProbe>();
    player->Play();

    float loudest_in_silence = 0, loudest_in_tone = 0;
    for (int frame = 0; frame < 90; ++frame) {
        world_.engine().step();
        float value = Spectrolizer::spectrumValue();
        // The tone starts at 0.5 s, which is where the 30th step, frame 29, ends. Frames up to 28
        // lie wholly in the silence.
        float& loudest = frame < 29 ? loudest_in_silence : loudest_in_tone;
        loudest = std::max(loudest, value);
    }
    auto* analyser = song.get_component<Spectrolizer>();
    ASSERT_NE(analyser, nullptr) << "the add-in puts an analyser on its own object";
    EXPECT_EQ(analyser->speed, 20);
    EXPECT_EQ(analyser->m_audioSpectrum.size(), 128u);
    EXPECT_EQ(loudest_in_silence, 0);
    EXPECT_GT(loudest_in_tone, 10) << "the gain lifts the bass over the default threshold";
    ASSERT_FALSE(probe->frames.empty());
    EXPECT_GE(probe->frames.front(), 29) << "no beat before the tone starts";
    // The tone leaves the 2048-sample window (2.6 frames) after it ends at frame 60.
    EXPECT_LE(probe->frames.back(), 63) << "no beat once the tone has ended and decayed";
}

TEST_F(Analyser, AnAnalyserWithoutAPlayerListensToThePlayingSongOfItsScene) {
    AudioClip clip(bass_clip(0, 1));
    GameObject& song = world_.object("Music");
    AudioSource* player = song.add_component<AudioSource>();
    player->clip = &clip;
    // An idle player, so the analyser has to pick the one that plays rather than the only one
    // there is.
    world_.object("Quiet").add_component<AudioSource>();
    GameObject& beat_template = world_.object("Template");
    beat_template.add_component<AddInSpectrolizer>()->speed = 20;
    world_.engine().step();
    // With an argument, spectrumValue sets the shared value. 13 cannot be mistaken for the 0 of a
    // silent reading, so finding it again shows the value was left alone.
    Spectrolizer::spectrumValue(13);
    world_.engine().run_frames(3);
    EXPECT_EQ(Spectrolizer::spectrumValue(), 13) << "nothing plays: the value stays";
    player->Play();
    float loudest = 0;
    for (int frame = 0; frame < 20; ++frame) {
        world_.engine().step();
        loudest = std::max(loudest, Spectrolizer::spectrumValue());
    }
    EXPECT_GT(loudest, 10);
}

// This test adds no AudioSource, so the analyser finds no player on its own object or on another
// one.
TEST_F(Analyser, WithoutAPlayerTheSharedValueKeepsItsLastValue) {
    GameObject& object = world_.object("NoSound");
    object.add_component<Spectrolizer>()->speed = 5;
    Spectrolizer::spectrumValue(13);
    world_.engine().run_frames(3);
    EXPECT_EQ(Spectrolizer::spectrumValue(), 13);
}

// Here the analyser has a player on its own object, and an idle one still counts: a single frame
// replaces 13 with 0, whereas an analyser with no player of its own leaves the value alone while
// nothing plays.
TEST_F(Analyser, SilentPlayerWritesZero) {
    Spectrolizer::spectrumValue(13);
    GameObject& quiet = world_.object("Quiet");
    quiet.add_component<AudioSource>();
    quiet.add_component<Spectrolizer>()->speed = 5;
    world_.engine().step();
    EXPECT_EQ(Spectrolizer::spectrumValue(), 0) << "a player that is not sounding reads zeros";
}

}  // namespace
}  // namespace tavo
