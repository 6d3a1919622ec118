// Recording the scene: frames from cameras and the song's own samples, on one timeline.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>

#include "platform/capture/camera_recording.hpp"
#include "platform/core/game_object.hpp"
#include "platform/visuals/visual_types.hpp"
#include "tests/support/run_command.hpp"

namespace tavo {
namespace {

// Returns a single value as text. The -count_frames option makes ffprobe read through the stream
// and count, which nb_read_frames needs, and the output format drops key names and section
// wrappers.
std::string probe(const std::filesystem::path& file, const std::string& stream,
                  const std::string& entry) {
    std::string command = "ffprobe -v error -select_streams " + stream +
                          " -count_frames -show_entries " + entry +
                          " -of default=noprint_wrappers=1:nokey=1 '" + file.string() + "'";
    std::string out = testing::run_command(command).out;
    // The trailing line break has to go, or comparing with text such as "30" would fail.
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) {
        out.pop_back();
    }
    return out;
}

// Gives each test an engine at 30 frames per second with the visual and audio types registered,
// plus a temporary folder that is removed afterwards.
class Recording : public ::testing::Test {
  protected:
    Recording() : engine_(options()) {
        engine_.log().set_echo_to_stderr(false);
        register_visual_types(engine_.types());
        engine_.types().add<AudioSource>();
        engine_.provide(std::make_shared<AudioSystem>(engine_));
        // The process id keeps test processes running at the same time out of each other's files.
        folder_ =
            std::filesystem::temp_directory_path() / ("tavo-capture-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder_);
    }
    ~Recording() override { std::filesystem::remove_all(folder_); }
    static Engine::Options options() {
        Engine::Options options;
        options.frames_per_second = 30;
        return options;
    }

    Engine engine_;
    std::filesystem::path folder_;
};

TEST_F(Recording, FramesAndSoundOfTheScenePausedWithoutAGap) {
    GameObject& eye = engine_.persistent_scene().create_object("Eye");
    Camera* camera = eye.add_component<Camera>();
    camera->backgroundColor = {0, 0, 1, 1};
    audio::AudioFormat format;
    std::vector<float> samples(static_cast<std::size_t>(format.sample_rate) * 4, 0.25f);
    AudioClip clip(std::make_shared<audio::AudioClip>("hum", format, std::move(samples)));
    AudioSource* music =
        engine_.persistent_scene().create_object("Music").add_component<AudioSource>();
    music->clip = &clip;

    SceneRenderer renderer(engine_, false, 1);
    Mp4RecorderSettings settings;
    settings.width = 64;
    settings.height = 96;
    settings.bit_rate = 500'000;
    settings.audio_sample_rate = format.sample_rate;
    settings.channel_count = format.channels;
    settings.output_path = (folder_ / "out.mp4").string();
    // Stays empty until the completion callback runs, so it also serves as the flag that the loop
    // below waits on.
    std::optional<RecordingResult> result;
    {
        CameraRecording recording(engine_, renderer, settings, {camera},
                                  [&](const RecordingResult& done) { result = done; });
        music->Play();
        recording.attach_audio(*music);
        // 20 frames are recorded, 10 pass while paused and 10 more are recorded, so 30 of the 40
        // engine frames are committed.
        engine_.run_frames(20);
        recording.pause();
        engine_.run_frames(10);
        recording.resume();
        engine_.run_frames(10);
        EXPECT_EQ(recording.frames_committed(), 30);
        recording.finish();
        // The result is not expected straight after finish(); the engine is stepped until the
        // callback delivers it, with 500 steps as the limit so a lost callback fails the test
        // instead of hanging it.
        for (int i = 0; i < 500 && !result; ++i) {
            engine_.step();
        }
    }
    ASSERT_TRUE(result);
    // Stops here with the recorder's own error text, before ffprobe is run on a file that may not
    // be usable.
    ASSERT_TRUE(result->success) << result->error;
    EXPECT_EQ(probe(settings.output_path, "v:0", "stream=nb_read_frames"), "30");
    EXPECT_EQ(probe(settings.output_path, "v:0", "stream=width"), "64");
    double audio_seconds = std::stod(probe(settings.output_path, "a:0", "stream=duration"));
    // 30 frames at 30 per second last 1.0 second. Sound that kept running through the pause would
    // last about 1.33, well outside the tolerance.
    EXPECT_NEAR(audio_seconds, 1.0, 0.1) << "30 frames of sound, the paused ones left out";
}

TEST(RecordingRate, AFasterEngineGivesTheRecordersFrameRate) {
    Engine::Options options;
    options.frames_per_second = 60;
    Engine engine(options);
    engine.log().set_echo_to_stderr(false);
    register_visual_types(engine.types());
    Camera* camera = engine.persistent_scene().create_object("Eye").add_component<Camera>();
    SceneRenderer renderer(engine, false, 1);
    const auto folder =
        std::filesystem::temp_directory_path() / ("tavo-rate-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    Mp4RecorderSettings settings;
    settings.width = 32;
    settings.height = 32;
    // Half the engine's rate, so one engine second of 60 frames must give 30 video frames.
    settings.frame_rate = 30;
    settings.bit_rate = 200'000;
    settings.output_path = (folder / "rate.mp4").string();
    {
        CameraRecording recording(engine, renderer, settings, {camera},
                                  [](const RecordingResult&) {});
        engine.run_frames(60);
        EXPECT_EQ(recording.frames_committed(), 30);
    }
    // There is no finish() call here: leaving the scope destroys the recording, and the file must
    // be complete by then.
    EXPECT_EQ(probe(settings.output_path, "v:0", "stream=nb_read_frames"), "30");
    // Checks timing as well as count, since 30 frames stamped at the engine's rate would last only
    // half a second.
    EXPECT_NEAR(std::stod(probe(settings.output_path, "v:0", "stream=duration")), 1.0, 0.01);
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace tavo
