// The export's recorder in its three modes, its tables and names, pause and resume, and what
// happens when it cannot write: the whole system with the desktop host finishing the video.
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <fstream>
#include <regex>
#include <set>

#include "app/export_controller.hpp"
#include "app/show_toast.hpp"
#include "export/capture.hpp"
#include "export/capture_controller.hpp"
#include "export/replay_cam.hpp"
#include "platform/files/data_folder.hpp"
#include "platform/files/unique_name.hpp"
#include "platform/visuals/scene_renderer.hpp"
#include "tests/record/mp4_probe.hpp"
#include "tests/support/media_files.hpp"
#include "tests/support/system_harness.hpp"

namespace tavo {
namespace {

namespace fs = std::filesystem;
using testing::SystemHarness;
using testing::TemporaryFolder;

// Six digits for the date, six for the time, then a number if the plain name was taken. It is used
// with regex_match, so the whole name has to fit.
const std::regex export_name(R"(Tavo Music-\d{6}-\d{6}(-\d+)?\.mp4)");

// ---- tables and names ----------------------------------------------------------------------

TEST(RecordingTables, SizeByCodeAndQuality) {
    struct Case {
        const char* code;
        int quality;
        int width;
        int height;
    };
    // The quality is the shorter side of the picture and the code sets its shape: "0" upright, "1"
    // upright at 4:5, "2" square, "3" lying. For 480 the long side is 854, an even number, where
    // 480 * 16 / 9 would give 853.3.
    const Case cases[] = {
        {"0", 720, 720, 1280}, {"0", 480, 480, 854},  {"0", 360, 360, 640}, {"1", 720, 720, 900},
        {"1", 480, 480, 600},  {"1", 360, 360, 450},  {"2", 720, 720, 720}, {"2", 480, 480, 480},
        {"2", 360, 360, 360},  {"3", 720, 1280, 720}, {"3", 480, 854, 480}, {"3", 360, 640, 360},
    };
    for (const Case& c : cases) {
        auto size = ReplayCam::recording_size(c.code, c.quality);
        ASSERT_TRUE(size) << c.code << " " << c.quality;
        EXPECT_EQ(size->width, c.width) << c.code << " " << c.quality;
        EXPECT_EQ(size->height, c.height) << c.code << " " << c.quality;
    }
    // Another quality or code leaves the scene's size.
    EXPECT_FALSE(ReplayCam::recording_size("0", 1080));
    EXPECT_FALSE(ReplayCam::recording_size("0", 0));
    EXPECT_FALSE(ReplayCam::recording_size("4", 720));
    EXPECT_FALSE(ReplayCam::recording_size("", 720));
    // The code is compared as a whole text, so a doubled "0" is not taken for "0".
    EXPECT_FALSE(ReplayCam::recording_size("00", 720));
}

TEST(RecordingTables, BitRateByQualityAndDevice) {
    struct Case {
        int quality;
        bool capable;
        std::int64_t bits;
    };
    // A quality outside the table gets 5909760 whether the device is capable or not, the same rate
    // as 720 on a device that is not. For the three known qualities a capable device gets the
    // lower rate.
    const Case cases[] = {
        {720, true, 2502895},  {480, true, 1689457},  {360, true, 844727},   {1080, true, 5909760},
        {720, false, 5909760}, {480, false, 4500000}, {360, false, 3000000}, {0, false, 5909760},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ReplayCam::bit_rate(c.quality, c.capable), c.bits)
            << c.quality << " " << c.capable;
    }
}

// Builds the broken-down time by hand, with no time zone involved. std::tm counts months from 0
// and years from 1900, so December 2026 is stored as 11 and 126.
std::tm at(int day, int month, int year, int hour, int minute, int second) {
    std::tm time{};
    time.tm_mday = day;
    time.tm_mon = month - 1;
    time.tm_year = year - 1900;
    time.tm_hour = hour;
    time.tm_min = minute;
    time.tm_sec = second;
    return time;
}

TEST(RecordingNames, DayMonthYearAndTheTwelveHourClock) {
    EXPECT_EQ(ReplayCam::file_name_for(at(23, 12, 2026, 1, 15, 0)), "Tavo Music-231226-011500.mp4");
    // Twelve hours later the name is the same: the clock has no afternoon.
    EXPECT_EQ(ReplayCam::file_name_for(at(23, 12, 2026, 13, 15, 0)),
              "Tavo Music-231226-011500.mp4");
    // The hour after midnight is written as 12, so 00:05:09 becomes 120509.
    EXPECT_EQ(ReplayCam::file_name_for(at(1, 2, 2003, 0, 5, 9)), "Tavo Music-010203-120509.mp4");
    // Two digits are kept of the year, so 2100 becomes 00, and noon is written as 12 like
    // midnight.
    EXPECT_EQ(ReplayCam::file_name_for(at(31, 1, 2100, 12, 0, 0)), "Tavo Music-310100-120000.mp4");
}

TEST(RecordingNames, ATakenNameGetsTheFirstFreeSuffix) {
    TemporaryFolder data;
    fs::path mine = data.path() / "data";
    fs::path gallery = data.path() / "gallery";
    fs::create_directories(mine);
    fs::create_directories(gallery);
    const std::string name = "Tavo Music-231226-011500.mp4";
    // With no file in either folder the name comes back unchanged; a suffix is added just when it
    // is needed.
    EXPECT_EQ(unique_file_name({mine, gallery}, name), name);
    // The temporary stream closes at the end of the statement, so the file is on disk before the
    // next check looks for it.
    std::ofstream(gallery / name) << "earlier";
    // Being taken in one of the folders is enough, and numbering begins at 2, the first file
    // counting as number one.
    EXPECT_EQ(unique_file_name({mine, gallery}, name), "Tavo Music-231226-011500-2.mp4");
    // A recording still being written holds its name too.
    std::ofstream(temporary_path_for(mine / "Tavo Music-231226-011500-2.mp4")) << "growing";
    EXPECT_EQ(unique_file_name({mine, gallery}, name), "Tavo Music-231226-011500-3.mp4");
    // This call is given the data folder alone, where the plain name is still free; the gallery's
    // file of that name does not count here.
    EXPECT_EQ(ReplayCam::free_file_name(mine, name), name);
}

// ---- the whole system ----------------------------------------------------------------------

Json state_scene() {
    // Both objects outlive this scene: the export scene does not contain them, yet the tests go on
    // using their instances after it has loaded.
    return Json::parse(R"({"objects": [
        {"name": "ExportController", "components": [{"type": "ExportController"}]},
        {"name": "ShowToast", "components": [{"type": "ShowToast"}]}]})");
}

// The recording's part of an export scene: the main camera (red, carrying the host capturer),
// the song player, the recorder, the end-of-song controller and the loading panel.
Json export_scene() {
    return Json::parse(R"({"objects": [
        {"name": "Main Camera", "components": [
            {"id": 1, "type": "Camera", "fields": {"backgroundColor": [1, 0, 0, 1]}},
            {"type": "Tavo.Capture"}]},
        {"name": "Song", "components": [{"id": 10, "type": "AudioSource"}]},
        {"name": "Recorder", "components": [
            {"type": "NorvikTavo.ReplayCam", "fields": {"microphoneSource": {"$ref": 10}}}]},
        {"name": "CaptureController", "components": [{"type": "CaptureController"}]},
        {"name": "_LoadingPanel"}]})");
}

// A snapshot taken while the host call is being made. The recording is gone from the data folder
// once the export is over, so it could not be examined then.
struct FinishedCall {
    std::string name;
    std::vector<std::string> args;
    testing::ProbedFile recording;  // the file as the host received it
    testing::Rgb first_pixel;
};

// Sets up the engine, a renderer, the host and a song for one export. A test calls enter_export,
// then start_recording, then waits for the host's answer or for the scene it expects, and finally
// looks at finished_, the host's calls and the gallery.
class ExportRun : public ::testing::Test {
  protected:
    ExportRun() : system_(data_.path(), 30) {
        renderer_ = std::make_shared<SceneRenderer>(system_.engine(), false, 1);
        system_.engine().provide(renderer_);
        system_.engine().register_scene("_TestState", state_scene());
        system_.engine().register_scene("_TestExport", export_scene());
        // The song: a second of silence, then two seconds of tone; the user trimmed 1 s to 3 s.
        fs::create_directories(data_.path() / "songs");
        song_path_ = data_.path() / "songs" / "song.wav";
        testing::write_wav(song_path_, 3.0, [](double t) { return t < 1.0 ? 0.0 : 0.5; });
        audio::AudioClip whole = audio::AudioClip::decode_file(song_path_.string());
        // Skips 48000 * 2 = 96000 samples, one second of stereo sound at 48 kHz, so the clip
        // begins where the tone does.
        std::vector<float> span(whole.samples().begin() + 48000 * 2, whole.samples().end());
        clip_ = std::make_unique<AudioClip>(
            std::make_shared<audio::AudioClip>("song", whole.format(), std::move(span)));
        // The host gets the whole file with its limits of 1 s and 3 s, while the song player gets
        // the span already cut. Both must describe the same two seconds, or the sound would not
        // match the pictures.
        system_.host().choose_song(song_path_.string(), 1.0, 3.0);
        system_.host().on_call = [this](const HostCall& call) {
            if (call.name != "createVideo" && call.name != "WithAudiocreateVideo") {
                return;
            }
            FinishedCall seen{call.name, call.args, {}, {}};
            // The two calls place their arguments differently: createVideo has the folder at 1 and
            // the name at 2, WithAudiocreateVideo has them at 0 and 1.
            fs::path file = fs::path(call.args[call.name == "createVideo" ? 1 : 0]) /
                            call.args[call.name == "createVideo" ? 2 : 1];
            // If the file is missing, the call is still noted, with an empty probe, and the test
            // fails later on the missing video stream.
            if (fs::exists(file)) {
                seen.recording = testing::probe_mp4(file.string());
                seen.first_pixel = testing::first_picture_pixel(file.string(), 4, 4);
            }
            finished_.push_back(std::move(seen));
        };
        // The flag is static and outlives a test, so it is reset here and again in the destructor.
        ReplayCam::device_has_gyroscope = false;
    }
    ~ExportRun() override { ReplayCam::device_has_gyroscope = false; }

    // Goes through the state scene first because the export's settings live in its objects; they
    // must be filled in before the export scene loads and reads them.
    void enter_export(int api, const std::string& size, int quality) {
        Engine& engine = system_.engine();
        engine.load_scene("_TestState");
        // The scene has to run a frame before the instances below are used.
        engine.step();
        ShowToast& toast = *ShowToast::instance;
        toast.androidVertion = api;
        toast.AudioPath = song_path_.string();
        toast.SDCardorDefalt = "1";
        ExportController& state = *ExportController::instance;
        state.CurrentSize = size;
        state.VideoQuality = quality;
        // Comes back as the last argument of prepareSongForCreateVideo, written as a float.
        state.TotalVideoLength = 3;
        state.IsExport = true;
        engine.load_scene("_TestExport");
        engine.step();
        // A failed ASSERT leaves just this helper, and the calling test goes on.
        ASSERT_TRUE(ReplayCam::instance);
        ReplayCam::instance->microphoneSource->clip = clip_.get();
    }
    void start_recording() {
        ReplayCam::instance->StartRecording(song_path_.string(), folder().string());
        // From here on a silent song player ends the recording, so capturing is switched on after
        // StartRecording and not before.
        CaptureController::instance->IsCapturing = true;
    }
    // The export scenes have no object named 'AddAudioLoding', so the engine logs the host's
    // message as undeliverable. That log line is how the tests see the answer; a scene that has
    // the object needs another sign.
    bool answered(const std::string& method) const {
        return system_.logged("Host message " + method + " to unknown object 'AddAudioLoding'");
    }
    // Runs until the host answered; false when it did not within the limit.
    bool run_to_answer(int frames = 400) {
        // Stops on success and on failure alike, so callers check afterwards which answer came.
        return system_.run_until(
            [&] { return answered("addAudioSuccess") || answered("addAudioFail"); }, frames);
    }
    fs::path folder() const { return data_.path(); }
    fs::path gallery() const { return data_.path() / "gallery"; }
    std::vector<fs::path> files_in(const fs::path& where) const {
        std::vector<fs::path> found;
        std::error_code ignored;
        // The error code keeps a missing folder from throwing: it gives an empty list, which is
        // what the tests expect of a gallery that was not created.
        for (const auto& entry : fs::directory_iterator(where, ignored)) {
            // Subfolders are skipped and not entered, so the songs and the gallery inside the data
            // folder do not count as files left behind.
            if (entry.is_regular_file()) {
                found.push_back(entry.path());
            }
        }
        return found;
    }
    // Keeps the order in which the calls were made, so a comparison also proves that the song is
    // prepared before the video is created.
    std::vector<std::string> finishing_calls() {
        std::vector<std::string> names;
        for (const HostCall& call : system_.host().calls()) {
            if (call.name == "prepareSongForCreateVideo" || call.name == "createVideo" ||
                call.name == "WithAudiocreateVideo") {
                names.push_back(call.name);
            }
        }
        return names;
    }

    // Declared before system_, whose constructor needs the path, and therefore destroyed after it,
    // when the system no longer uses the folder.
    TemporaryFolder data_;
    SystemHarness system_;
    std::shared_ptr<SceneRenderer> renderer_;
    fs::path song_path_;
    std::unique_ptr<AudioClip> clip_;
    std::vector<FinishedCall> finished_;
};

struct ModeCase {
    const char* label;
    int api;
    const char* size;
    int quality;
    bool gyroscope;
    int width;
    int height;
    // Selects between a recording with its own sound track and a silent one, to which the host
    // adds the song afterwards.
    bool sound_in_recording;
    std::int64_t bit_rate;  // of the MP4 recorder; 0 for the host capturer
    std::vector<std::string> finishing;
};

class RecorderModes : public ExportRun, public ::testing::WithParamInterface<ModeCase> {};

// Level 23 records a silent file, level 24 leaves the capturing to the host, and level 30 records
// the sound along with the pictures. The three ways must end with the same kind of video, so the
// later checks are shared and the earlier ones branch on the level.
TEST_P(RecorderModes, EndWithTheTrimmedSongUnderTheVideoInTheGallery) {
    const ModeCase& mode = GetParam();
    // Set after the fixture's constructor has cleared it and before the recorder's scene loads. It
    // decides the bit rate: 720 with a gyroscope gives 2502895, 360 without one gives 3000000.
    ReplayCam::device_has_gyroscope = mode.gyroscope;
    enter_export(mode.api, mode.size, mode.quality);
    ReplayCam& recorder = *ReplayCam::instance;
    EXPECT_EQ(recorder.recordMicrophone, mode.api >= 25);
    EXPECT_EQ(recorder.IswRecordableInOldPlugin, mode.api == 24);
    EXPECT_EQ(recorder.videoWidth, mode.width);
    EXPECT_EQ(recorder.videoHeight, mode.height);
    start_recording();
    EXPECT_TRUE(recorder.IsRecording);
    // At level 24 the host writes the file, so the recorder makes no MP4 recorder and there are no
    // settings to compare.
    EXPECT_EQ(static_cast<bool>(recorder.videoRecorder), mode.api != 24);
    if (recorder.videoRecorder) {
        const Mp4RecorderSettings& settings = recorder.videoRecorder.recording->settings();
        EXPECT_EQ(settings.bit_rate, mode.bit_rate);
        EXPECT_EQ(settings.frame_rate, 30);
        EXPECT_EQ(settings.key_frame_interval_seconds, 3);
        // A sample rate and channel count of 0 stand for a recording without a sound track, which
        // the probe of the file confirms further down.
        EXPECT_EQ(settings.audio_sample_rate, mode.sound_in_recording ? 48000 : 0);
        EXPECT_EQ(settings.channel_count, mode.sound_in_recording ? 2 : 0);
        EXPECT_EQ(settings.output_path, (folder() / recorder.CurrentFileName).string());
    }
    EXPECT_FALSE(system_.engine().find_object("_LoadingPanel"));  // hidden
    // Copied, because the checks after the export still need the name this recording was started
    // with.
    const std::string name = recorder.CurrentFileName;
    EXPECT_TRUE(std::regex_match(name, export_name)) << name;

    ASSERT_TRUE(run_to_answer());
    EXPECT_TRUE(answered("addAudioSuccess"));
    EXPECT_FALSE(recorder.IsRecording);
    // Starts out true and turns false once the song's end has been handled, so false is the
    // finished state here.
    EXPECT_FALSE(CaptureController::instance->isCapturedComplete);
    EXPECT_EQ(finishing_calls(), mode.finishing);
    // The modes with a silent recording have the host prepare the song first; with the sound
    // already in the file this call is left out.
    if (mode.api <= 24) {
        const auto prepare = system_.calls_named("prepareSongForCreateVideo").front();
        EXPECT_EQ(prepare.args, (std::vector<std::string>{song_path_.string(), folder().string(),
                                                          name, "1", std::to_string(3.0f)}));
    }
    if (mode.api == 24) {
        // The capturer is made on the screen's size; the recording's size comes with its start.
        const auto made = system_.calls_named("Capturing");
        ASSERT_EQ(made.size(), 1u);
        const Screen& screen = system_.engine().screen;
        EXPECT_EQ(made[0].args, (std::vector<std::string>{std::to_string(screen.width),
                                                          std::to_string(screen.height)}));
        const auto init = system_.calls_named("initCapturing");
        ASSERT_EQ(init.size(), 1u);
        EXPECT_EQ(init[0].args,
                  (std::vector<std::string>{std::to_string(mode.width), std::to_string(mode.height),
                                            "30", "3000"}));
        const auto start = system_.calls_named("startCapturing");
        ASSERT_EQ(start.size(), 1u);
        // The host gets folder and name joined in one text here, while the finishing calls pass
        // them as two arguments.
        EXPECT_EQ(start[0].args, (std::vector<std::string>{folder().string() + "/" + name}));
        EXPECT_EQ(system_.calls_named("stopCapturing").size(), 1u);
    }

    // What the host received: the recording at the table's size, with sound only in-file.
    ASSERT_EQ(finished_.size(), 1u);
    const FinishedCall& handed = finished_[0];
    // A last argument of "1" marks the createVideo form, where the name is the third argument;
    // otherwise the name itself comes last.
    EXPECT_EQ(handed.args.back() == "1" ? handed.args[2] : handed.args.back(), name);
    const testing::ProbedStream* pictures = handed.recording.find("video");
    ASSERT_TRUE(pictures);
    EXPECT_EQ(pictures->codec, "h264");
    EXPECT_EQ(pictures->width, mode.width);
    EXPECT_EQ(pictures->height, mode.height);
    EXPECT_NEAR(static_cast<double>(pictures->packets), 60, 2);  // 2 s at 30 frames a second
    EXPECT_EQ(handed.recording.find("audio") != nullptr, mode.sound_in_recording);
    EXPECT_GT(handed.first_pixel.red, 200);  // the main camera's red, really captured
    // Limits are used instead of the exact 255 and 0 because H.264 coding is lossy and shifts
    // colours a little.
    EXPECT_LT(handed.first_pixel.green, 60);

    // The gallery holds the finished video: H.264 and AAC, the song's trimmed span (the tone,
    // not the second of silence before it) for the length of the pictures.
    const auto stored = files_in(gallery());
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].filename().string(), name);
    const testing::ProbedFile result = testing::probe_mp4(stored[0].string());
    ASSERT_TRUE(result.find("video"));
    ASSERT_TRUE(result.find("audio"));
    EXPECT_EQ(result.find("video")->codec, "h264");
    EXPECT_EQ(result.find("audio")->codec, "aac");
    EXPECT_NEAR(result.find("video")->frame_rate, 30, 0.5);
    EXPECT_NEAR(result.find("audio")->duration_seconds, 2.0, 0.1);
    audio::AudioClip sound = audio::AudioClip::decode_file(stored[0].string());
    // Had the song been taken from its beginning, this window would lie in the silent first second
    // and measure about 0. The tone was written at a level of 0.5, so 0.25 leaves room for lossy
    // coding.
    EXPECT_GT(testing::loudness(sound, 0.1, 0.6), 0.25);
    // The second window lies near the end of the two seconds and shows that the sound lasts as
    // long as the pictures.
    EXPECT_GT(testing::loudness(sound, 1.2, 1.8), 0.25);
    // Nothing is left behind in the data folder.
    for (const fs::path& left : files_in(folder())) {
        // Database files may stay; a video, a temporary file or a prepared song may not.
        EXPECT_EQ(left.extension(), ".sqlite3") << left;
    }
}

// The cases differ in size code, quality and gyroscope as well as in level, so the tables are also
// checked through the whole system. The bit rate of 0 for the host capturer is not compared, since
// there is no recorder to ask.
INSTANTIATE_TEST_SUITE_P(
    ByApiLevel, RecorderModes,
    ::testing::Values(
        ModeCase{"SilentFile",
                 23,
                 "0",
                 360,
                 false,
                 360,
                 640,
                 false,
                 3000000,
                 {"prepareSongForCreateVideo", "createVideo"}},
        ModeCase{"HostCapturer",
                 24,
                 "1",
                 480,
                 false,
                 480,
                 600,
                 false,
                 0,
                 {"prepareSongForCreateVideo", "createVideo"}},
        ModeCase{
            "InFileAudio", 30, "3", 720, true, 1280, 720, true, 2502895, {"WithAudiocreateVideo"}}),
    [](const ::testing::TestParamInfo<ModeCase>& info) { return std::string(info.param.label); });

TEST_F(ExportRun, PauseAndResumeOnlyWhileRecordingInTheRecorderModes) {
    enter_export(30, "2", 360);
    ReplayCam& recorder = *ReplayCam::instance;
    // Idle: nothing to pause or resume, and nothing is made.
    recorder.PauseRecording("");
    recorder.ResumeRecording("");
    recorder.OnApplicationPause(true);
    recorder.OnApplicationFocus(true);
    // A pause or resume that reached an idle recorder could leave a camera input or a recorder
    // behind with no recording to own it.
    EXPECT_FALSE(recorder.IsRecording);
    EXPECT_FALSE(recorder.videoRecorder);
    EXPECT_FALSE(recorder.cameraInput);

    start_recording();
    system_.engine().run_frames(5);
    // Kept apart from the recorder so that the frames can be counted even while the camera input
    // is taken away.
    auto recording = recorder.videoRecorder.recording;
    ASSERT_TRUE(recording);
    const std::int64_t before = recording->frames_committed();
    // Four of five frames are enough, which leaves one frame for the recording to get going.
    EXPECT_GE(before, 4);
    // The host's pause: clock stopped, no camera input, no frames.
    system_.send("Recorder", "PauseRecording", "");
    system_.engine().run_frames(6);
    EXPECT_TRUE(recorder.Clock.paused);
    EXPECT_FALSE(recorder.cameraInput);
    // Six frames have passed since the count was taken, so an equal number shows that none was
    // written during the pause.
    EXPECT_EQ(recording->frames_committed(), before);
    system_.send("Recorder", "ResumeRecording", "");
    system_.engine().run_frames(4);
    EXPECT_FALSE(recorder.Clock.paused);
    EXPECT_TRUE(recorder.cameraInput);
    EXPECT_GT(recording->frames_committed(), before);

    // Background and back: paused; coming back only clears the flag, regaining focus resumes.
    recorder.OnApplicationPause(true);
    EXPECT_TRUE(recorder.isPaused);
    EXPECT_TRUE(recorder.Clock.paused);
    recorder.OnApplicationPause(false);
    EXPECT_FALSE(recorder.isPaused);
    // The flag and the clock part ways here: returning from the background clears isPaused, but
    // the clock stands still until the focus comes back.
    EXPECT_TRUE(recorder.Clock.paused);
    recorder.OnApplicationFocus(false);
    EXPECT_TRUE(recorder.isPaused);
    recorder.OnApplicationFocus(true);
    EXPECT_FALSE(recorder.isPaused);
    // Regaining the focus is the step that sets the clock going again, so a resume must not be
    // looked for before it.
    EXPECT_FALSE(recorder.Clock.paused);
    // Lets go of the test's hold on the recording before the export finishes it.
    recording.reset();

    // The pauses must not keep the recording from ending with the song and being handed over.
    ASSERT_TRUE(run_to_answer());
    EXPECT_TRUE(answered("addAudioSuccess"));
    // Idle again after the export: still nothing.
    recorder.PauseRecording("");
    recorder.ResumeRecording("");
    EXPECT_FALSE(recorder.videoRecorder);
}

TEST_F(ExportRun, PauseDoesNotTouchTheHostCapturer) {
    enter_export(24, "2", 360);
    start_recording();
    system_.engine().run_frames(3);
    ReplayCam::instance->PauseRecording("");
    // In the host capturer's mode a pause has no effect: the capturer runs on and the recorder's
    // clock is not stopped.
    EXPECT_TRUE(Capture::instance->isRunning);
    EXPECT_FALSE(ReplayCam::instance->Clock.paused);
    ASSERT_TRUE(run_to_answer());
    EXPECT_TRUE(answered("addAudioSuccess"));
}

// Gives the name a recording started in that second would get, in local time, as the names on disk
// are.
std::string name_at(std::time_t when) {
    std::tm local{};
    localtime_r(&when, &local);
    return ReplayCam::file_name_for(local);
}

TEST_F(ExportRun, AnExportNeverReplacesAnEarlierVideo) {
    // Earlier videos in the gallery under every name this export's clock could give it (the
    // same second, or twelve hours before).
    fs::create_directories(gallery());
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::set<std::string> earlier;
    // Five seconds are covered because the export starts a little after `now` was read, and its
    // name depends on the second in which it starts.
    for (int second = 0; second < 5; ++second) {
        earlier.insert(name_at(now + second));
    }
    for (const std::string& name : earlier) {
        std::ofstream(gallery() / name) << "earlier video";
    }
    // The earlier files must be in place by now, since the name is chosen when the recording
    // starts.
    enter_export(30, "2", 360);
    start_recording();
    const std::string name = ReplayCam::instance->CurrentFileName;
    EXPECT_TRUE(std::regex_match(name, export_name)) << name;
    EXPECT_FALSE(earlier.count(name)) << name;
    // The plain name is taken and no numbered one is, so the first free suffix is 2.
    EXPECT_NE(name.find("-2.mp4"), std::string::npos) << name;
    ASSERT_TRUE(run_to_answer());
    EXPECT_TRUE(answered("addAudioSuccess"));
    // Counting shows that the new video was added beside the others; reading their text below
    // shows that none was overwritten.
    EXPECT_EQ(files_in(gallery()).size(), earlier.size() + 1);
    for (const std::string& kept : earlier) {
        std::ifstream in(gallery() / kept);
        std::string text((std::istreambuf_iterator<char>(in)), {});
        EXPECT_EQ(text, "earlier video") << kept;
    }
    EXPECT_TRUE(testing::probe_mp4((gallery() / name).string()).find("audio"));
}

TEST_F(ExportRun, TwoExportsInTheSameSecondKeepBoth) {
    enter_export(23, "2", 360);
    start_recording();
    const std::string first = ReplayCam::instance->CurrentFileName;
    ASSERT_TRUE(run_to_answer());
    // The second export at once: its clock may give the same name.
    enter_export(23, "2", 360);
    start_recording();
    const std::string second = ReplayCam::instance->CurrentFileName;
    EXPECT_NE(first, second);
    // The first export has already left its answer in the log, so run_to_answer would return at
    // once. The second is awaited by the number of videos in the gallery instead.
    ASSERT_TRUE(system_.run_until([&] { return files_in(gallery()).size() == 2; }, 400));
    for (const fs::path& stored : files_in(gallery())) {
        EXPECT_TRUE(testing::probe_mp4(stored.string()).find("audio")) << stored;
    }
}

// The parameter is the API level, which selects the recorder's mode.
class UnwritableFolder : public ExportRun, public ::testing::WithParamInterface<int> {};

TEST_P(UnwritableFolder, IsLoggedLeavesNothingAndReturnsToThePreview) {
    // The data folder's place is taken by a file: nothing can be written there.
    const fs::path blocked = data_.path() / "blocked";
    system_.engine().provide(std::make_shared<DataFolder>(blocked));
    // Whatever stands at this path has to go before a plain file can take its place, and that
    // includes a folder made for the DataFolder above.
    fs::remove_all(blocked);
    std::ofstream(blocked) << "not a folder";
    enter_export(GetParam(), "2", 360);
    start_recording();
    ASSERT_TRUE(system_.run_until([&] { return system_.active_scene() == "_PreviewScreen"; }, 200));
    // The message depends on whether the mode fails at the start or while recording, so either is
    // accepted.
    EXPECT_TRUE(system_.logged("Failed to record video") ||
                system_.logged("Failed to start recording"));
    // The export state must be cleared too, or the preview would still count as an export.
    EXPECT_FALSE(ExportController::instance->IsExport);
    EXPECT_TRUE(system_.calls_named("createVideo").empty());
    EXPECT_TRUE(system_.calls_named("WithAudiocreateVideo").empty());
    EXPECT_TRUE(files_in(gallery()).empty());
    for (const fs::path& left : files_in(data_.path())) {
        // Searches the whole path instead of comparing the extension, so a name that goes on after
        // .mp4 is found as well.
        EXPECT_EQ(left.string().find(".mp4"), std::string::npos) << left;
    }
    // The system goes on: the preview scene runs its frames.
    system_.engine().run_frames(5);
    EXPECT_EQ(system_.active_scene(), "_PreviewScreen");
}

// One level for each of the recorder's three modes.
INSTANTIATE_TEST_SUITE_P(ByApiLevel, UnwritableFolder, ::testing::Values(23, 24, 30));

TEST_F(ExportRun, AFolderLostWhileRecordingFailsWithoutAFileAndReturnsToThePreview) {
    const fs::path own = data_.path() / "recordings";
    // A folder of its own can be deleted during the test without taking the song and the gallery
    // with it.
    system_.engine().provide(std::make_shared<DataFolder>(own));
    enter_export(23, "2", 360);
    start_recording();
    // Ten frames make sure that the recording is under way, so this is a loss in the middle and
    // not a failed start.
    system_.engine().run_frames(10);
    fs::remove_all(own);  // the file being written can no longer be completed there
    ASSERT_TRUE(system_.run_until([&] { return system_.active_scene() == "_PreviewScreen"; }, 300));
    EXPECT_TRUE(system_.logged("Failed to record video"));
    EXPECT_TRUE(system_.calls_named("createVideo").empty());
    EXPECT_TRUE(files_in(gallery()).empty());
    // Giving up must not bring the lost folder back either.
    EXPECT_FALSE(fs::exists(own));
}

// In every mode: nothing reaches the host, and nothing of the recording stays in the data
// folder, neither under the video's name nor under its temporary one.
TEST_F(ExportRun, ARecordingCutShortByItsSceneIsNotHandedToTheHost) {
    for (int api : {30, 23, 24}) {
        SCOPED_TRACE("API " + std::to_string(api));
        enter_export(api, "2", 360);
        start_recording();
        system_.engine().run_frames(10);
        // Replaces the scene in the middle of the recording, so the song's end is not reached and
        // the recorder goes away with its objects.
        system_.engine().load_scene("_TestState");
        // A few more frames give a late hand-over the chance to show itself before the checks.
        system_.engine().run_frames(3);
        // The log line is expected of the modes with an MP4 recorder; the host capturer's mode is
        // judged by its calls and files alone.
        if (api != 24) {
            EXPECT_TRUE(system_.logged("Recording ended with its scene"));
        }
        EXPECT_TRUE(system_.calls_named("WithAudiocreateVideo").empty());
        EXPECT_TRUE(system_.calls_named("createVideo").empty());
        EXPECT_TRUE(files_in(gallery()).empty());
        for (const fs::path& left : files_in(folder())) {
            EXPECT_EQ(left.string().find(".mp4"), std::string::npos) << left;
        }
    }
}

TEST_F(ExportRun, TheSongsEndStopsTheRecordingOnceAndEmptiesTheTexts) {
    enter_export(30, "2", 360);
    // Filled in so that the emptying at the song's end can be seen.
    ExportController::instance->_myTextData_particle.data = {"Happy", "Birthday"};
    ExportController::instance->_myTextData_Title.data = {"Title"};
    CaptureController& controller = *CaptureController::instance;
    EXPECT_TRUE(controller.isCapturedComplete);
    // Not capturing yet: a silent song player ends nothing.
    system_.engine().run_frames(3);
    EXPECT_TRUE(controller.isCapturedComplete);
    start_recording();
    system_.engine().run_frames(10);
    EXPECT_TRUE(ReplayCam::instance->IsRecording);
    EXPECT_TRUE(ExportController::instance->_myTextData_particle.data.size() == 2);
    // Stopping the player stands in for the song running out: the controller sees a player that is
    // silent while capturing.
    ReplayCam::instance->microphoneSource->Stop();
    system_.engine().run_frames(2);
    EXPECT_FALSE(ReplayCam::instance->IsRecording);
    // False records that the end was handled, which keeps the still silent player from ending the
    // recording again.
    EXPECT_FALSE(controller.isCapturedComplete);
    EXPECT_TRUE(ExportController::instance->_myTextData_particle.data.empty());
    EXPECT_TRUE(ExportController::instance->_myTextData_Title.data.empty());
    ASSERT_TRUE(run_to_answer());
    EXPECT_EQ(system_.calls_named("WithAudiocreateVideo").size(), 1u);
    system_.engine().run_frames(5);
    // Five further frames with a silent player must not lead to a second hand-over.
    EXPECT_EQ(system_.calls_named("WithAudiocreateVideo").size(), 1u);
}

TEST_F(ExportRun, AHostCapturerWithoutItsMethodsStaysIdleAndTheExportIsGivenUp) {
    // A host whose capturer class lacks captureFrame.
    bridge::JavaClass partial("com/root/bridge/Capturing");
    partial.add_constructor("(Landroid/content/Context;II)V", [](const bridge::JavaArguments&) {
        return bridge::JavaObjectHandle{};
    });
    partial.add_method(
        "initCapturing", "(IIII)V",
        [](bridge::JavaObject&, const bridge::JavaArguments&) { return bridge::JavaValue{}; });
    // Must come before the export scene loads, because the capturer looks up its methods then, as
    // the log line checked below shows.
    system_.java().register_class(std::move(partial));
    enter_export(24, "2", 360);
    EXPECT_TRUE(system_.logged("Capturing: methods not found"));
    Capture& capture = *Capture::instance;
    EXPECT_FALSE(capture.capturingObject);
    // Without a capturing object the start must do nothing but return, and so must the stop that
    // follows it.
    capture.StartCapturing(360, 360, "x.mp4", folder().string());
    EXPECT_FALSE(capture.isRunning);
    capture.StopCapturing();
    // The recorder finds out that the capturer did not start, gives up the export and returns to
    // the preview.
    start_recording();
    ASSERT_TRUE(system_.run_until([&] { return system_.active_scene() == "_PreviewScreen"; }, 200));
    EXPECT_TRUE(system_.logged("Failed to start recording: the host capturer did not start"));
    EXPECT_TRUE(system_.calls_named("createVideo").empty());
}

TEST_F(ExportRun, TheHostsAnswerBringsThePreviewBackWhichAsksToShowTheVideoOnce) {
    // The persistent receiver of the host's answer, as the preview scene provides it.
    system_.engine().register_scene("_TestAnswer", Json::parse(R"({"objects": [
            {"name": "ExportController", "components": [{"type": "ExportController"}]},
            {"name": "ShowToast", "components": [{"type": "ShowToast"}]},
            {"name": "AddAudioLoding", "components": [{"type": "AddAudioLoding"}]}]})"));
    // Loaded before the export so that the receiver is there when the host answers. The answer is
    // then delivered, not logged as undeliverable, which is why this test waits for the preview
    // and its LoadVideo call.
    system_.engine().load_scene("_TestAnswer");
    system_.engine().step();
    enter_export(30, "2", 360);
    start_recording();
    const std::string name = ReplayCam::instance->CurrentFileName;
    ASSERT_TRUE(system_.run_until(
        [&] {
            return system_.active_scene() == "_PreviewScreen" &&
                   !system_.calls_named("LoadVideo").empty();
        },
        400));
    // Thirty more frames would reveal a preview that asks again in a later frame.
    system_.engine().run_frames(30);
    EXPECT_EQ(system_.calls_named("LoadVideo").size(), 1u);
    const auto refresh = system_.calls_named("RefressGellary");
    ASSERT_EQ(refresh.size(), 1u);
    // The refresh must name the new video, though its argument may hold more than the bare file
    // name.
    EXPECT_NE(refresh[0].args[0].find(name), std::string::npos) << refresh[0].args[0];
    EXPECT_FALSE(ExportController::instance->IsExport);
    EXPECT_TRUE(fs::exists(gallery() / name));
}

}  // namespace
}  // namespace tavo
