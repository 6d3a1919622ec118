// The desktop host finishing exported videos: the song's trimmed span under a silent recording,
// a recording that has its sound, the gallery, its answers, and its frame capturer.
#include <gtest/gtest.h>

#include <fstream>

#include "app/android_host.hpp"
#include "host/video_finishing.hpp"
#include "platform/core/native_textures.hpp"
#include "platform/record/mp4_recorder.hpp"
#include "tests/record/mp4_probe.hpp"
#include "tests/support/media_files.hpp"
#include "tests/support/small_disk.hpp"
#include "tests/support/system_harness.hpp"

namespace tavo {
namespace {

namespace fs = std::filesystem;
using testing::SystemHarness;
using testing::TemporaryFolder;

const std::string video_name = "Tavo Music-231226-011500.mp4";

// A recording of `seconds` at 30 frames a second of a green picture, with a quiet hum when
// `with_sound`.
void write_recording(const fs::path& path, double seconds, bool with_sound) {
    Mp4RecorderSettings settings;
    settings.width = 64;
    settings.height = 48;
    settings.bit_rate = 400'000;
    settings.output_path = path.string();
    if (with_sound) {
        settings.audio_sample_rate = 48000;
        settings.channel_count = 2;
    }
    Mp4Recorder recorder(settings, [](const RecordingResult&) {});
    auto picture = std::make_shared<PixelImage>(64, 48);
    std::fill(picture->pixels.begin(), picture->pixels.end(), 0xff00ff00u);
    const int frames = static_cast<int>(seconds * 30);
    // 1600 samples are 48000 / 30, the sound of one picture, with a value for each of the two
    // channels, so the buffer holds 3200 floats.
    std::vector<float> hum(1600 * 2, 0.05f);
    for (int i = 0; i < frames; ++i) {
        // Nanoseconds, worked out afresh from the frame number so that rounding does not add up:
        // frame 1 is at 33,333,333 and frame 30 at exactly 1,000,000,000. The cast comes first
        // because the product leaves the range of a 32-bit `int` from frame 3 on.
        const std::int64_t at = static_cast<std::int64_t>(i) * 1'000'000'000 / 30;
        recorder.commit_frame(picture, at);
        if (with_sound) {
            recorder.commit_audio(hum.data(), 1600, at);
        }
    }
    recorder.finish();
    recorder.wait();
    // A failed `ASSERT` returns from this helper alone; the calling test is marked failed but runs
    // on.
    ASSERT_FALSE(recorder.failed()) << recorder.error();
}

// A host on its own data folder, with one song ready. Tests send calls with `AndroidHost::Call`
// and then look in three places: the answers the host sent, the engine's log and the files left in
// the folders.
class HostFinishing : public ::testing::Test {
  protected:
    HostFinishing() : system_(data_.path(), 30) {
        fs::create_directories(songs());
        // A second of silence, then three seconds of tone.
        testing::write_wav(song(), 4.0, [](double t) { return t < 1.0 ? 0.0 : 0.5; });
        system_.host().on_answer = [this](const HostMessage& sent) { answers_.push_back(sent); };
    }
    fs::path songs() const { return data_.path() / "songs"; }
    fs::path song() const { return songs() / "song.wav"; }
    fs::path folder() const { return data_.path(); }
    fs::path gallery() const { return data_.path() / "gallery"; }
    // Delivers the host's answer; the name of the answer, or "" when none came.
    std::string answer() {
        // One step delivers what the host has sent. The engine knows no object named
        // `AddAudioLoding` in these tests, so it logs the message as undeliverable, and that line
        // shows that it arrived. Success is looked for first, so it wins if both were logged.
        system_.engine().step();
        for (const char* method : {"addAudioSuccess", "addAudioFail"}) {
            if (system_.logged(std::string("Host message ") + method +
                               " to unknown object 'AddAudioLoding'")) {
                return method;
            }
        }
        return "";
    }
    std::vector<std::string> gallery_files() const {
        std::vector<std::string> names;
        std::error_code ignored;
        // With an error code a gallery that does not exist yet gives an empty range instead of
        // throwing, so it reads as an empty gallery.
        for (const auto& entry : fs::directory_iterator(gallery(), ignored)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    // Declared before `system_`, which is built on its path: members are made in this order and
    // destroyed in reverse, so the folder outlives the harness that works in it.
    TemporaryFolder data_;
    SystemHarness system_;
    std::vector<HostMessage> answers_;  // as the host sent them
};

struct SongRoute {
    const char* label;
    bool prepare_first;     // prepareSongForCreateVideo at the recording's start
    bool by_message;        // the host learnt the trim from the message it sent
    const char* song_text;  // what the engine hands over: a path, or a template song's name
};

class CreateVideo : public HostFinishing, public ::testing::WithParamInterface<SongRoute> {};

TEST_P(CreateVideo, LaysTheTrimmedSpanUnderTheSilentRecording) {
    const SongRoute& route = GetParam();
    // A route without its own text uses the path of the fixture's song, which is known only once
    // the data folder exists.
    std::string song_text = route.song_text[0] == '\0' ? song().string() : route.song_text;
    if (route.by_message) {
        // `?1?4` carries the same trim as the other branch: from 1 s to 4 s.
        system_.host().note_message(
            {"SelectMusic", "GetSelectedMusicPath", "file://" + song().string() + "?1?4"});
    } else {
        system_.host().choose_song(song().string(), 1.0, 4.0);
    }
    // Only the template route gets here. The song is moved to the new name, so it can no longer be
    // found by its old path, and `choose_song` is called again with the trim but no path.
    if (song_text != song().string()) {
        // The template's own song is found by name among the host's songs.
        fs::copy_file(song(), songs() / song_text);
        fs::remove(song());
        system_.host().add_song_folder(songs());
        system_.host().choose_song("", 1.0, 4.0);
    }
    const fs::path recording = folder() / video_name;
    write_recording(recording, 2.0, false);
    if (route.prepare_first) {
        // The preparation names both ends of the span, 1 and 4, while `createVideo` names the
        // start only. On the route without a preparation the end has been given only to
        // `choose_song`.
        AndroidHost::Call("prepareSongForCreateVideo",
                          {song_text, folder().string(), video_name, "1", "4.000000"});
    }
    AndroidHost::Call("createVideo", {song_text, folder().string(), video_name, "1"});
    EXPECT_EQ(answer(), "addAudioSuccess");
    EXPECT_EQ(system_.calls_named("createVideo").back().args,
              (std::vector<std::string>{song_text, folder().string(), video_name, "1"}));

    ASSERT_EQ(gallery_files(), std::vector<std::string>{video_name});
    const fs::path stored = gallery() / video_name;
    const testing::ProbedFile probed = testing::probe_mp4(stored.string());
    ASSERT_TRUE(probed.find("video"));
    ASSERT_TRUE(probed.find("audio"));
    EXPECT_EQ(probed.find("video")->codec, "h264");
    EXPECT_EQ(probed.find("video")->packets, 60);
    EXPECT_EQ(probed.find("audio")->codec, "aac");
    // The sound stops with the pictures although the trimmed span is three seconds long.
    EXPECT_NEAR(probed.find("audio")->duration_seconds, 2.0, 0.05);
    // It is the span from 1 s: the tone from the very start, not the second of silence.
    audio::AudioClip sound = audio::AudioClip::decode_file(stored.string());
    // The second window, 1.4 to 1.9 s, is 2.4 to 2.9 s of the song, which sounds with or without
    // the trim. The first window tells them apart: without the trim it would fall in the second of
    // silence.
    EXPECT_GT(testing::loudness(sound, 0.05, 0.5), 0.25);
    EXPECT_GT(testing::loudness(sound, 1.4, 1.9), 0.25);
    // The recording and the prepared song are gone; no temporary file is left.
    for (const auto& entry : fs::directory_iterator(folder())) {
        // The walk does not enter subfolders, so the songs and the gallery are not looked at; the
        // one kind of regular file let through is a `.sqlite3` file.
        EXPECT_FALSE(entry.is_regular_file() && entry.path().extension() != ".sqlite3")
            << entry.path();
    }
}

// The label becomes part of the test's name, where gtest allows letters, digits and underscores
// and no repeats.
INSTANTIATE_TEST_SUITE_P(
    Routes, CreateVideo,
    ::testing::Values(SongRoute{"PreparedAtTheStart", true, false, ""},
                      SongRoute{"PreparedOnlyAtTheEnd", false, false, ""},
                      SongRoute{"TrimFromTheHostsMessage", true, true, ""},
                      SongRoute{"TemplateSongByName", true, false, "Summer Beat.mp3"}),
    [](const ::testing::TestParamInfo<SongRoute>& info) { return std::string(info.param.label); });

// The host decodes only the span it lays under the video: a long song costs what its span does.
TEST(HostSongSpan, DecodesOnlyTheSpanOfALongSong) {
    TemporaryFolder folder;
    const fs::path song = folder.path() / "ten minutes.wav";
    testing::write_silent_wav(song, 600);
    const fs::path span = folder.path() / "span.m4a";
    // A child that does nothing gives the peak of the bare process; subtracted below, it leaves
    // what the decoding itself takes. Each run has a process of its own because a peak never goes
    // down again.
    const long idle = testing::run_child([] {}).peak_megabytes;
    const testing::ChildRun run =
        testing::run_child([&] { finishing::write_song_span(song, 60, 3, span); });
    EXPECT_EQ(run.exit_code, 0);
    if (testing::memory_peaks_tell) {
        EXPECT_LT(run.peak_megabytes - idle, 100) << "the whole song takes 230 MB";
    }
    EXPECT_NEAR(finishing::duration_seconds(span), 3, 0.1);
}

TEST_F(HostFinishing, CreateVideoThatCannotFinishAnswersFailAndRemovesTheRecording) {
    const fs::path recording = folder() / video_name;
    write_recording(recording, 1.0, false);
    // A song nobody has.
    AndroidHost::Call("prepareSongForCreateVideo",
                      {"Missing.mp3", folder().string(), video_name, "0", "10"});
    AndroidHost::Call("createVideo", {"Missing.mp3", folder().string(), video_name, "0"});
    EXPECT_EQ(answer(), "addAudioFail");
    EXPECT_TRUE(system_.logged("createVideo failed"));
    // Two calls, one answer: the failed preparation sends none itself and leaves it to
    // `createVideo`.
    ASSERT_EQ(answers_.size(), 1u);
    EXPECT_EQ(answers_[0].text, "the song 'Missing.mp3' is not found") << "the answer says why";
    // The recording was the host's to finish: it does not stay under a video's name.
    EXPECT_FALSE(fs::exists(recording));
    EXPECT_TRUE(gallery_files().empty());

    // No recording at all.
    system_.host().choose_song(song().string(), 0, 0);
    AndroidHost::Call("createVideo", {song().string(), folder().string(), "None.mp4", "1"});
    // The reason is looked for in the log and not through `answer()`, since the first half has
    // already logged an `addAudioFail`.
    system_.engine().step();
    EXPECT_TRUE(system_.logged("no recording"));
    EXPECT_TRUE(gallery_files().empty());
}

TEST_F(HostFinishing, TheGalleryNeverLosesAnEarlierVideo) {
    fs::create_directories(gallery());
    std::ofstream(gallery() / video_name) << "earlier";
    write_recording(folder() / video_name, 1.0, true);
    AndroidHost::Call("WithAudiocreateVideo", {folder().string(), video_name});
    EXPECT_EQ(answer(), "addAudioSuccess");
    // The new video steps aside to -2. The list is sorted by bytes and '-' comes before '.', so
    // the suffixed name stands first.
    EXPECT_EQ(gallery_files(),
              (std::vector<std::string>{"Tavo Music-231226-011500-2.mp4", video_name}));
    ASSERT_EQ(answers_.size(), 1u);
    EXPECT_EQ(answers_[0].text, (gallery() / "Tavo Music-231226-011500-2.mp4").string())
        << "the answer names the file stored, not the one asked for";
    std::ifstream in(gallery() / video_name);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}), "earlier");
}

TEST_F(HostFinishing, WithAudioTakesOnlyAFileThatHasItsSound) {
    write_recording(folder() / video_name, 1.0, true);
    AndroidHost::Call("WithAudiocreateVideo", {folder().string(), video_name});
    EXPECT_EQ(answer(), "addAudioSuccess");
    EXPECT_EQ(gallery_files(), std::vector<std::string>{video_name});
    EXPECT_FALSE(fs::exists(folder() / video_name));
    const testing::ProbedFile probed = testing::probe_mp4((gallery() / video_name).string());
    EXPECT_TRUE(probed.find("audio"));

    const std::string silent = "Tavo Music-231226-011501.mp4";
    write_recording(folder() / silent, 1.0, false);
    AndroidHost::Call("WithAudiocreateVideo", {folder().string(), silent});
    // `answer()` looks for success first, and the first half logged one, so the failure is read
    // from the log directly.
    system_.engine().step();
    EXPECT_TRUE(system_.logged("WithAudiocreateVideo failed"));
    EXPECT_TRUE(system_.logged("Host message addAudioFail"));
    EXPECT_FALSE(fs::exists(folder() / silent));
    EXPECT_EQ(gallery_files(), std::vector<std::string>{video_name});
}

// A gallery with no room: on each road the answer says so, and neither the recording nor any
// part of the video is left, in the data folder or on the full disk.
TEST_F(HostFinishing, AFullGalleryAnswersFailAndLeavesNothing) {
    // The small disk sits at the gallery's path and has to live as long as the test. Where it
    // cannot be set up the test is skipped, not failed.
    testing::SmallDisk disk(gallery(), 4096);
    if (!disk.skip_reason().empty()) {
        GTEST_SKIP() << disk.skip_reason();
    }
    system_.host().choose_song(song().string(), 1.0, 4.0);
    // Each road gets the recording it takes, one with sound for `WithAudiocreateVideo` and a
    // silent one for `createVideo`, so that lack of space is the reason for failing.
    const struct {
        const char* call;
        bool with_sound;
        std::vector<std::string> args;
    } roads[] = {
        {"WithAudiocreateVideo", true, {folder().string(), video_name}},
        {"createVideo", false, {song().string(), folder().string(), video_name, "1"}},
    };
    for (const auto& road : roads) {
        SCOPED_TRACE(road.call);
        // Emptied so that the count below is of this road's answers; the recording is written anew
        // because the failing call removes it.
        answers_.clear();
        write_recording(folder() / video_name, 1.0, road.with_sound);
        AndroidHost::Call(road.call, road.args);
        EXPECT_EQ(answer(), "addAudioFail");
        ASSERT_EQ(answers_.size(), 1u);
        // The error names the resolved path, which differs from `gallery()` when the temporary
        // folder is reached through a link; the text around it is left open.
        EXPECT_NE(answers_[0].text.find("no space left on " + fs::canonical(gallery()).string()),
                  std::string::npos)
            << answers_[0].text;
        EXPECT_EQ(gallery_files(), std::vector<std::string>{});
        for (const auto& entry : fs::directory_iterator(folder())) {
            EXPECT_FALSE(entry.is_regular_file() && entry.path().extension() != ".sqlite3")
                << entry.path();
        }
    }
}

TEST_F(HostFinishing, TheOtherCallsAreRecordedAsBefore) {
    AndroidHost::Call("RefressGellary", {(gallery() / video_name).string()});
    AndroidHost::Call("LoadVideo");
    ASSERT_EQ(system_.calls_named("RefressGellary").size(), 1u);
    EXPECT_EQ(system_.calls_named("RefressGellary")[0].args,
              std::vector<std::string>{(gallery() / video_name).string()});
    EXPECT_EQ(system_.calls_named("LoadVideo").size(), 1u);
    EXPECT_EQ(answer(), "");
}

// ---- the frame capturer --------------------------------------------------------------------

class HostCapturer : public HostFinishing {
  protected:
    // The constructor takes a context and two integers. The 720 and 1280 given here do not set the
    // size of the video; `initCapturing` does, as the tests expect 64 by 48.
    bridge::JavaObjectHandle make_capturer() {
        return system_.java().new_object("com/root/bridge/Capturing",
                                         "(Landroid/content/Context;II)V",
                                         {AndroidHost::CurrentActivity(), 720, 1280});
    }
    void call(const bridge::JavaObjectHandle& capturer, const char* method, const char* signature,
              const bridge::JavaArguments& arguments = {}) {
        system_.java().call_method(capturer, method, signature, arguments);
    }
};

TEST_F(HostCapturer, EncodesTheFramesItIsGiven) {
    auto capturer = make_capturer();
    call(capturer, "initCapturing", "(IIII)V", {64, 48, 30, 3000});
    const fs::path out = folder() / video_name;
    call(capturer, "startCapturing", "(Ljava/lang/String;)V", {out.string()});
    auto blue = std::make_shared<PixelImage>(64, 48);
    std::fill(blue->pixels.begin(), blue->pixels.end(), 0xff0000ffu);
    for (int i = 0; i < 15; ++i) {
        // Each picture gets a texture id that is released right after the call, so the capturer
        // must take what it needs before `captureFrame` returns.
        int id = NativeTextures::publish(blue);
        call(capturer, "captureFrame", "(I)V", {id});
        NativeTextures::release(id);
    }
    EXPECT_FALSE(fs::exists(out));  // not before it is complete
    call(capturer, "stopCapturing", "()V");
    const testing::ProbedFile probed = testing::probe_mp4(out.string());
    ASSERT_TRUE(probed.find("video"));
    EXPECT_EQ(probed.find("video")->codec, "h264");
    EXPECT_EQ(probed.find("video")->width, 64);
    EXPECT_EQ(probed.find("video")->height, 48);
    EXPECT_EQ(probed.find("video")->packets, 15);
    // The frames are handed over without any waiting, so the length comes from counting them: 15
    // at 30 a second is 0.5 s.
    EXPECT_NEAR(probed.find("video")->duration_seconds, 0.5, 0.05);
    EXPECT_FALSE(probed.find("audio"));
    const testing::Rgb pixel = testing::first_picture_pixel(out.string(), 10, 10);
    // The colour 0xff0000ff has full blue and no red. The encoding loses some precision, so the
    // test sets bounds and not exact values.
    EXPECT_GT(pixel.blue, 200);
    EXPECT_LT(pixel.red, 60);
}

TEST_F(HostCapturer, RefusesWhatItCannotDo) {
    // One capturer goes through all the refusals, so each must leave it usable: the failed start
    // on `blocked` must not stop the second start from succeeding.
    auto capturer = make_capturer();
    call(capturer, "initCapturing", "(IIII)V", {64, 48, 30, 3000});
    // A frame before the capture started, and a texture that does not exist.
    EXPECT_THROW(call(capturer, "captureFrame", "(I)V", {1}), bridge::JavaException);
    const fs::path blocked = data_.path() / "blocked";
    std::ofstream(blocked) << "a file, not a folder";
    EXPECT_THROW(call(capturer, "startCapturing", "(Ljava/lang/String;)V",
                      {(blocked / video_name).string()}),
                 bridge::JavaException);
    const fs::path out = folder() / video_name;
    call(capturer, "startCapturing", "(Ljava/lang/String;)V", {out.string()});
    EXPECT_THROW(call(capturer, "captureFrame", "(I)V", {987654}), bridge::JavaException);
    // A picture of the wrong size.
    int id = NativeTextures::publish(std::make_shared<PixelImage>(32, 32));
    EXPECT_THROW(call(capturer, "captureFrame", "(I)V", {id}), bridge::JavaException);
    NativeTextures::release(id);
    // Stopping without a single frame fails and leaves no file.
    EXPECT_THROW(call(capturer, "stopCapturing", "()V"), bridge::JavaException);
    EXPECT_FALSE(fs::exists(out));
    for (const auto& entry : fs::directory_iterator(folder())) {
        // Looks for the temporary file too: a refused capture may leave neither the video nor a
        // `.partial` file behind it.
        EXPECT_EQ(entry.path().string().find(".partial"), std::string::npos) << entry.path();
    }
}

}  // namespace
}  // namespace tavo
