/*
 * Drives Mp4Recorder from outside: the tests commit generated pictures and sound with nanosecond
 * timestamps, end the recording, and read the finished file back with the probe functions.
 * TempFolder gives a test its own directory, so a listing shows whether a temporary file was left
 * behind. Completions gathers what the recorder reports and on which thread. The report is
 * delivered inside wait(), poll() or the destructor, on the thread that calls them. Completions
 * must therefore be declared before the recorder, whose callback points into it.
 */
#include "platform/record/mp4_recorder.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "platform/record/recording_clock.hpp"
#include "tests/record/mp4_probe.hpp"

namespace tavo {
namespace {

namespace fs = std::filesystem;
using testing::probe_mp4;
// Integer division gives 33,333,333 ns, a third of a nanosecond short. Over 45 frames that adds up
// to 15 ns, far below the tolerances used here.
constexpr std::int64_t frame_ns = 1'000'000'000 / 30;

// Makes a fresh directory and deletes it with everything in it at the end of the scope.
class TempFolder {
  public:
    TempFolder() {
        std::string pattern = (fs::temp_directory_path() / "tavo-record-XXXXXX").string();
        // mkdtemp writes the chosen letters over the Xs, so the string must be writable and holds
        // the real path afterwards.
        if (mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("cannot make a temp folder");
        }
        path_ = pattern;
    }
    ~TempFolder() {
        // The overload with an error code does not throw on a failed removal, which inside a
        // destructor would end the process.
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    const fs::path& path() const { return path_; }
    // Directory order is unspecified. The tests compare against lists of at most one name; a
    // longer list would need sorting first.
    std::vector<std::string> names() const {
        std::vector<std::string> found;
        for (const auto& entry : fs::directory_iterator(path_)) {
            found.push_back(entry.path().filename().string());
        }
        return found;
    }

  private:
    fs::path path_;
};

// A moving gradient, different in every frame, opaque.
std::shared_ptr<const PixelImage> gradient(int width, int height, int index) {
    auto image = std::make_shared<PixelImage>(width, height);
    for (int y = 0; y < height; ++y) {
        std::uint32_t* row = image->row(y);
        for (int x = 0; x < width; ++x) {
            // Pixels are 0xAARRGGBB. The masks wrap the ramps at 256; without them x = 300 would
            // carry out of the red byte into alpha.
            const std::uint32_t red = (x + index * 4) & 0xFF;
            const std::uint32_t green = (y + index * 2) & 0xFF;
            const std::uint32_t blue = (x + y) & 0xFF;
            row[x] = 0xFF000000u | red << 16 | green << 8 | blue;
        }
    }
    return image;
}

std::shared_ptr<const PixelImage> solid(int width, int height, std::uint32_t colour) {
    auto image = std::make_shared<PixelImage>(width, height);
    std::fill(image->pixels.begin(), image->pixels.end(), colour);
    return image;
}

// Makes a 440 Hz tone as interleaved samples, with the same value in all channels. `frames` counts
// samples per channel, so the vector holds frames * channels floats. `offset` is the position in
// the whole tone: passing the number already sent lets the next piece go on without a jump in
// phase.
std::vector<float> sine(int sample_rate, int channels, std::size_t frames, std::size_t offset) {
    std::vector<float> samples(frames * static_cast<std::size_t>(channels));
    for (std::size_t i = 0; i < frames; ++i) {
        const float value =
            0.5f * static_cast<float>(
                       std::sin(2 * M_PI * 440 * static_cast<double>(offset + i) / sample_rate));
        for (int c = 0; c < channels; ++c) {
            samples[i * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)] = value;
        }
    }
    return samples;
}

// Passing 0 for both the sample rate and the channels asks for a file without a sound track. Tests
// that need another interval, bit rate or log change the returned settings.
Mp4RecorderSettings settings_for(const fs::path& output, int width, int height, int sample_rate,
                                 int channels) {
    Mp4RecorderSettings settings;
    settings.width = width;
    settings.height = height;
    settings.frame_rate = 30;
    settings.bit_rate = 2502895;
    settings.key_frame_interval_seconds = 3;
    settings.audio_sample_rate = sample_rate;
    settings.channel_count = channels;
    settings.output_path = output.string();
    return settings;
}

// Completions as the recorder hands them over.
struct Completions {
    // Both vectors grow together, so threads[i] is the thread on which results[i] arrived.
    std::vector<RecordingResult> results;
    std::vector<std::thread::id> threads;
    Mp4Recorder::CompletionCallback callback() {
        // Captures this object's address, so it must stay in place until the recorder is gone; the
        // destructor may still call back.
        return [this](const RecordingResult& result) {
            results.push_back(result);
            threads.push_back(std::this_thread::get_id());
        };
    }
};

struct FileCase {
    const char* name;
    int width;
    int height;
    int sample_rate;
    int channels;
    int frames;
};

class RecordsFile : public ::testing::TestWithParam<FileCase> {};

// Records a short clip, checks what the recorder reports, and then compares the file with what was
// committed: its streams, the box order, the picture times and the length of the sound.
TEST_P(RecordsFile, WithTheCommittedFramesAndSound) {
    const FileCase& c = GetParam();
    TempFolder folder;
    const fs::path output = folder.path() / "Tavo Music-231226-013000.mp4";
    Completions completions;
    // Time moves on through step() and not with the wall clock, so the timestamps do not depend on
    // how fast the machine encodes.
    ManualClock clock(frame_ns);
    std::size_t samples_committed = 0;
    {
        Mp4Recorder recorder(settings_for(output, c.width, c.height, c.sample_rate, c.channels),
                             completions.callback());
        ASSERT_FALSE(recorder.failed()) << recorder.error();
        for (int i = 0; i < c.frames; ++i) {
            ASSERT_TRUE(
                recorder.commit_frame(gradient(c.width, c.height, i), clock.timestamp_ns()));
            if (c.channels > 0) {
                // What an audio tap hands over per frame, in uneven pieces.
                const std::size_t due = static_cast<std::size_t>(
                    (i + 1) * static_cast<std::int64_t>(c.sample_rate) / 30);
                // The time follows from the samples already sent. At 48000 Hz, 1600 samples are
                // due after the first frame and 3200 after the second, so the second piece holds
                // 1600 and starts at 33,333,333 ns. Multiplying before dividing, in 64 bits, keeps
                // the precision.
                const std::int64_t at =
                    static_cast<std::int64_t>(samples_committed) * 1'000'000'000 / c.sample_rate;
                const auto samples =
                    sine(c.sample_rate, c.channels, due - samples_committed, samples_committed);
                ASSERT_TRUE(recorder.commit_audio(samples.data(), due - samples_committed, at));
                samples_committed = due;
            }
            clock.step();
        }
        EXPECT_EQ(recorder.frames_committed(), c.frames);
        // Stops the intake without waiting for the encoder; the result is picked up by wait()
        // below.
        recorder.finish();
        EXPECT_FALSE(recorder.commit_frame(gradient(c.width, c.height, 0), clock.timestamp_ns()))
            << "nothing is taken after finish";
        recorder.wait();
        ASSERT_EQ(completions.results.size(), 1u);
        EXPECT_TRUE(completions.results[0].success) << completions.results[0].error;
        EXPECT_EQ(completions.results[0].path, output.string());
        // The callback ran within wait(), on the test's own thread.
        EXPECT_EQ(completions.threads[0], std::this_thread::get_id());
    }
    EXPECT_EQ(completions.results.size(), 1u) << "the destructor does not report twice";
    EXPECT_EQ(folder.names(), std::vector<std::string>{output.filename().string()})
        << "the temporary file is gone";

    const testing::ProbedFile file = probe_mp4(output.string());
    // A silent recording must have no sound track at all, not an empty one.
    ASSERT_EQ(file.streams.size(), c.channels > 0 ? 2u : 1u);
    const auto moov = std::find(file.boxes.begin(), file.boxes.end(), "moov");
    const auto mdat = std::find(file.boxes.begin(), file.boxes.end(), "mdat");
    ASSERT_NE(moov, file.boxes.end());
    ASSERT_NE(mdat, file.boxes.end());
    // The iterators point into one vector, so comparing them compares positions in the file. With
    // moov first, a player can start before it has the whole file.
    EXPECT_LT(moov, mdat) << "moov atom at the front";

    const testing::ProbedStream* video = file.find("video");
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->codec, "h264");
    EXPECT_EQ(video->pixel_format, "yuv420p");
    EXPECT_EQ(video->width, c.width);
    EXPECT_EQ(video->height, c.height);
    EXPECT_EQ(video->packets, c.frames);
    EXPECT_NEAR(video->frame_rate, 30.0, 0.01);
    // 45 frames must last 1.5 seconds, so the last picture needs a full duration of its own
    // although no later timestamp gives its end.
    EXPECT_NEAR(video->duration_seconds, c.frames / 30.0, 0.001);
    for (std::size_t i = 0; i < video->times.size(); ++i) {
        // Half a millisecond is far less than the 33 ms between frames, so a shifted or rounded
        // timestamp shows.
        EXPECT_NEAR(video->times[i], static_cast<double>(i) / 30.0, 0.0005) << "frame " << i;
    }
    if (c.channels > 0) {
        const testing::ProbedStream* audio = file.find("audio");
        ASSERT_NE(audio, nullptr);
        EXPECT_EQ(audio->codec, "aac");
        EXPECT_EQ(audio->sample_rate, c.sample_rate);
        EXPECT_EQ(audio->channels, c.channels);
        const double committed_seconds = static_cast<double>(samples_committed) / c.sample_rate;
        // AAC codes sound in blocks of 1024 samples, so the end may be off by one block, about 21
        // ms at 48000 Hz.
        EXPECT_NEAR(audio->duration_seconds, committed_seconds, 1024.0 / c.sample_rate);
    }
}

// The cases cover stereo, mono and no sound, at two sample rates. GoogleTest takes the case names
// into the test names, which is why they are plain letters.
INSTANTIATE_TEST_SUITE_P(Settings, RecordsFile,
                         ::testing::Values(FileCase{"PortraitStereo", 360, 640, 48000, 2, 45},
                                           FileCase{"LandscapeSilent", 854, 480, 0, 0, 30},
                                           FileCase{"SquareMono", 480, 480, 44100, 1, 31}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RecorderPictures, EveryRecordingSizeEncodes) {
    // The recording sizes of the three qualities in the four aspect ratios, with the bit rates
    // they are recorded at.
    const struct {
        int width;
        int height;
        std::int64_t bit_rate;
    } sizes[] = {{720, 1280, 5909760}, {480, 854, 4500000}, {360, 640, 3000000},
                 {720, 900, 2502895},  {480, 600, 1689457}, {360, 450, 844727},
                 {720, 720, 5909760},  {480, 480, 4500000}, {360, 360, 3000000},
                 {1280, 720, 2502895}, {854, 480, 1689457}, {640, 360, 844727}};
    TempFolder folder;
    for (const auto& size : sizes) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        const fs::path output = folder.path() / (std::to_string(size.width) + "x" +
                                                 std::to_string(size.height) + ".mp4");
        Completions completions;
        // Uses the constructor with separate arguments: width, height, frame rate, bit rate, key
        // frame interval, sample rate, channels, path and callback.
        Mp4Recorder recorder(size.width, size.height, 30, size.bit_rate, 3, 48000, 2,
                             output.string(), completions.callback());
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(recorder.commit_frame(gradient(size.width, size.height, i), i * frame_ns));
        }
        // 4800 samples at 48000 Hz are 0.1 seconds, as long as the three pictures.
        const auto samples = sine(48000, 2, 4800, 0);
        ASSERT_TRUE(recorder.commit_audio(samples.data(), 4800, 0));
        // finish() is not called here: wait() ends the recording by itself.
        recorder.wait();
        ASSERT_TRUE(completions.results.at(0).success) << completions.results.at(0).error;
        const testing::ProbedFile file = probe_mp4(output.string());
        const testing::ProbedStream* video = file.find("video");
        ASSERT_NE(video, nullptr);
        // H.264 codes in blocks of 16 by 16, and sizes such as 854 or 450 are no multiple of 16.
        // The file must report the size asked for, not the padded one.
        EXPECT_EQ(video->width, size.width);
        EXPECT_EQ(video->height, size.height);
        EXPECT_EQ(video->packets, 3);
        EXPECT_NE(file.find("audio"), nullptr);
    }
}

TEST(RecorderPictures, ColoursSurviveFromEitherKindOfFrame) {
    // A wrong byte order would swap red and blue.
    TempFolder folder;
    const std::uint32_t colour = 0xFFD04010u;  // red 208, green 64, blue 16
    const struct {
        const char* name;
        bool raw;
    } cases[] = {{"shared", false}, {"raw", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path output = folder.path() / (std::string(c.name) + ".mp4");
        Completions completions;
        Mp4Recorder recorder(settings_for(output, 64, 32, 0, 0), completions.callback());
        for (int i = 0; i < 3; ++i) {
            if (c.raw) {
                // Rows 80 pixels apart; the 16 beyond the picture are not part of it.
                std::vector<std::uint32_t> buffer(80 * 32, 0xFF00FF00u);
                for (int y = 0; y < 32; ++y) {
                    // The padding stays green. If the rows were read as 64 pixels apart, the
                    // second row would begin in the padding and green would run into the picture.
                    std::fill_n(buffer.begin() + y * 80, 64, colour);
                }
                // The buffer is gone at the end of this branch, while encoding may go on later, so
                // the recorder has to take the pixels during the call.
                ASSERT_TRUE(recorder.commit_frame(buffer.data(), 80, i * frame_ns));
            } else {
                ASSERT_TRUE(recorder.commit_frame(solid(64, 32, colour), i * frame_ns));
            }
        }
        recorder.wait();
        ASSERT_EQ(completions.results.size(), 1u);
        ASSERT_TRUE(completions.results[0].success) << completions.results[0].error;
        // One point in the middle and one close to the bottom right corner, where an error in row
        // length or cropping would show.
        for (const auto& [x, y] : {std::pair{32, 16}, std::pair{62, 30}}) {
            const testing::Rgb pixel = testing::first_picture_pixel(output.string(), x, y);
            // The tolerance of 8 allows for the loss in YUV conversion and compression. Swapped
            // channels would give 16 here instead of 208.
            EXPECT_NEAR(pixel.red, 208, 8);
            EXPECT_NEAR(pixel.green, 64, 8);
            EXPECT_NEAR(pixel.blue, 16, 8);
        }
    }
}

TEST(RecorderPictures, KeyFramesFollowTheInterval) {
    TempFolder folder;
    const fs::path output = folder.path() / "keys.mp4";
    Completions completions;
    Mp4RecorderSettings settings = settings_for(output, 128, 96, 0, 0);
    // Half a second at 30 frames per second is 15 frames. Key frames due at 0, 15, 30, 45 and 60
    // explain both the 61 pictures and the minimum of five.
    settings.key_frame_interval_seconds = 0.5;
    Mp4Recorder recorder(settings, completions.callback());
    for (int i = 0; i < 61; ++i) {
        recorder.commit_frame(gradient(128, 96, i), i * frame_ns);
    }
    recorder.wait();
    const testing::ProbedFile file = probe_mp4(output.string());
    const std::vector<int>& keys = file.find("video")->key_frames;
    ASSERT_GE(keys.size(), 5u);
    EXPECT_EQ(keys.front(), 0);
    for (std::size_t i = 1; i < keys.size(); ++i) {
        // Checks an upper limit, since the encoder may put in a key frame earlier than it has to.
        EXPECT_LE(keys[i] - keys[i - 1], 15);
    }
}

// A picture that does not fit is refused on its own: the recording goes on and still succeeds.
TEST(RecorderPictures, AFrameOfTheWrongSizeIsLeftOut) {
    TempFolder folder;
    const fs::path output = folder.path() / "sizes.mp4";
    std::vector<std::string> logs;
    Mp4RecorderSettings settings = settings_for(output, 64, 64, 0, 0);
    settings.log = [&](const std::string& line) { logs.push_back(line); };
    Completions completions;
    Mp4Recorder recorder(settings, completions.callback());
    EXPECT_TRUE(recorder.commit_frame(gradient(64, 64, 0), 0));
    EXPECT_FALSE(recorder.commit_frame(gradient(64, 32, 1), frame_ns));
    // The cast picks the overload for shared images; the next line passes null to the one for raw
    // buffers.
    EXPECT_FALSE(recorder.commit_frame(std::shared_ptr<const PixelImage>(), frame_ns));
    EXPECT_FALSE(recorder.commit_frame(nullptr, 64, frame_ns));
    EXPECT_TRUE(recorder.commit_frame(gradient(64, 64, 2), 2 * frame_ns));
    recorder.wait();
    ASSERT_TRUE(completions.results.at(0).success);
    // Two of the five commits were accepted, and the refused ones leave no packet behind.
    EXPECT_EQ(probe_mp4(output.string()).find("video")->packets, 2);
    EXPECT_FALSE(logs.empty());
}

TEST(RecorderTime, FramesStampedAtTheSameTimeAreAllKept) {
    // A real-time clock read twice within its resolution, or paused while a frame comes in.
    TempFolder folder;
    const fs::path output = folder.path() / "same.mp4";
    Completions completions;
    Mp4Recorder recorder(settings_for(output, 64, 64, 0, 0), completions.callback());
    // Three frames at 0, two at the next step, and a last one that goes back from 3 to 2 steps.
    // The recorder has to give them new times that still rise.
    const std::int64_t stamps[] = {0, 0, 0, frame_ns, frame_ns, 3 * frame_ns, 2 * frame_ns};
    int index = 0;
    for (std::int64_t stamp : stamps) {
        ASSERT_TRUE(recorder.commit_frame(gradient(64, 64, index++), stamp));
    }
    recorder.wait();
    ASSERT_TRUE(completions.results.at(0).success) << completions.results.at(0).error;
    const testing::ProbedFile file = probe_mp4(output.string());
    const testing::ProbedStream* video = file.find("video");
    ASSERT_EQ(video->packets, 7);
    // Strictly greater: two packets with equal times would fail.
    for (std::size_t i = 1; i < video->times.size(); ++i) {
        EXPECT_GT(video->times[i], video->times[i - 1]);
    }
}

TEST(RecorderTime, PauseAndResumeLeaveNoGap) {
    TempFolder folder;
    const fs::path output = folder.path() / "paused.mp4";
    Completions completions;
    RealTimeClock clock;
    Mp4Recorder recorder(settings_for(output, 64, 64, 48000, 2), completions.callback());
    std::size_t sample = 0;
    auto take_frame = [&](int index) {
        // Read once, so the picture and its sound carry the same time.
        const std::int64_t now = clock.timestamp_ns();
        recorder.commit_frame(gradient(64, 64, index), now);
        // 480 samples at 48000 Hz last 10 ms, the same as the sleep below, so the sound keeps pace
        // with the real clock.
        const auto samples = sine(48000, 2, 480, sample);
        recorder.commit_audio(samples.data(), 480, now);
        sample += 480;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    };
    for (int i = 0; i < 10; ++i) {
        take_frame(i);
    }
    clock.pause();  // the app went to the background: no frames, the clock stands
    // 40 rounds of 480 samples are 0.4 seconds of sound, all arriving with one and the same
    // timestamp.
    for (int i = 0; i < 40; ++i) {
        // The song's tap may go on delivering while paused; those samples carry the frozen time.
        const auto samples = sine(48000, 2, 480, sample);
        recorder.commit_audio(samples.data(), 480, clock.timestamp_ns());
        // The position in the tone moves on during the pause too, as a song that keeps playing
        // would.
        sample += 480;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    clock.resume();
    for (int i = 10; i < 20; ++i) {
        take_frame(i);
    }
    recorder.wait();
    ASSERT_TRUE(completions.results.at(0).success) << completions.results.at(0).error;
    const testing::ProbedFile file = probe_mp4(output.string());
    const testing::ProbedStream* video = file.find("video");
    ASSERT_EQ(video->packets, 20);
    for (std::size_t i = 1; i < video->times.size(); ++i) {
        // The pause lasts at least 0.4 seconds, so if it reached the timestamps, the step before
        // frame 10 would break this limit.
        EXPECT_LT(video->times[i] - video->times[i - 1], 0.1) << "gap before frame " << i;
    }
    // Twenty frames about 10 ms apart take some 0.2 seconds. The margin allows for sleeps that run
    // long, yet is too small to hold the pause.
    EXPECT_LT(video->duration_seconds, 0.4);
    // At most 50 ms of the paused sound stays in; the rest would put the sound out of step.
    EXPECT_LT(file.find("audio")->duration_seconds, video->duration_seconds + 0.08);
}

TEST(RecorderTime, SilenceFillsAGapInTheSound) {
    // Sound that stops and comes back later stays in time with the pictures.
    TempFolder folder;
    const fs::path output = folder.path() / "gap.mp4";
    Completions completions;
    Mp4Recorder recorder(settings_for(output, 64, 64, 48000, 1), completions.callback());
    for (int i = 0; i < 40; ++i) {
        recorder.commit_frame(gradient(64, 64, i), i * frame_ns);
    }
    const auto first = sine(48000, 1, 24000, 0);
    recorder.commit_audio(first.data(), 24000, 0);  // 0 to 0.5 s
    // Starts at sample 48000, which is one second into the tone and matches the timestamp of the
    // piece.
    const auto second = sine(48000, 1, 12000, 48000);
    recorder.commit_audio(second.data(), 12000, 1'000'000'000);  // 1.0 to 1.25 s
    recorder.wait();
    ASSERT_TRUE(completions.results.at(0).success) << completions.results.at(0).error;
    // The two pieces hold 0.75 seconds of sound. Reaching 1.25 requires half a second of silence
    // between them.
    EXPECT_NEAR(probe_mp4(output.string()).find("audio")->duration_seconds, 1.25, 0.03);
}

TEST(RecorderCompletion, ArrivesOnlyWhenPolled) {
    TempFolder folder;
    const fs::path output = folder.path() / "polled.mp4";
    Completions completions;
    Mp4Recorder recorder(settings_for(output, 64, 64, 0, 0), completions.callback());
    recorder.commit_frame(gradient(64, 64, 0), 0);
    recorder.finish();
    bool delivered = false;
    // Up to 1000 tries with 5 ms of sleep give the encoder at least five seconds to finish.
    for (int tries = 0; tries < 1000 && !delivered; ++tries) {
        // `delivered` is still false whenever the body starts, so this demands that nothing has
        // been reported before a poll returned true.
        EXPECT_TRUE(completions.results.empty() || delivered);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        delivered = recorder.poll();
    }
    ASSERT_TRUE(delivered);
    ASSERT_EQ(completions.results.size(), 1u);
    EXPECT_EQ(completions.threads[0], std::this_thread::get_id());
    // Once the result is delivered, poll() goes on returning true, and neither it nor wait()
    // reports a second time.
    EXPECT_TRUE(recorder.poll());
    recorder.wait();
    EXPECT_EQ(completions.results.size(), 1u);
    EXPECT_TRUE(fs::exists(output));
}

TEST(RecorderCompletion, SoundCommittedAheadOfThePicturesKeepsBothTracksWhole) {
    // The sound is encoded on its own thread: two seconds of it arrive before any picture, and
    // both tracks still end where they were committed to.
    TempFolder folder;
    const fs::path output = folder.path() / "ahead.mp4";
    Completions completions;
    Mp4Recorder recorder(settings_for(output, 64, 64, 48000, 2), completions.callback());
    for (int second = 0; second < 2; ++second) {
        const std::vector<float> samples = sine(48000, 2, 48000, 48000 * second);
        // The LL suffix makes the product 64-bit, as the timestamp parameter is; larger second
        // counts would overflow an int.
        ASSERT_TRUE(recorder.commit_audio(samples.data(), 48000, second * 1'000'000'000LL));
    }
    for (int i = 0; i < 60; ++i) {
        ASSERT_TRUE(recorder.commit_frame(gradient(64, 64, i), i * frame_ns));
    }
    recorder.wait();
    ASSERT_TRUE(completions.results.at(0).success) << completions.results[0].error;
    const testing::ProbedFile file = probe_mp4(output.string());
    EXPECT_EQ(file.find("video")->packets, 60);
    // The sound must keep its full two seconds although it was committed before the first picture.
    EXPECT_NEAR(file.find("audio")->duration_seconds, 2.0, 0.03);
}

TEST(RecorderCompletion, TellsHowLongThePictureEncoderWaitedForFrames) {
    TempFolder folder;
    const fs::path output = folder.path() / "waited.mp4";
    std::vector<std::string> logs;
    Mp4RecorderSettings settings = settings_for(output, 64, 64, 0, 0);
    settings.log = [&](const std::string& line) { logs.push_back(line); };
    Completions completions;
    Mp4Recorder recorder(settings, completions.callback());
    for (int i = 0; i < 4; ++i) {
        // Four sleeps of 50 ms starve the encoder for about 0.2 seconds. The test asks for 0.1,
        // which leaves room for time not counted as waiting.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));  // a slow drawer
        ASSERT_TRUE(recorder.commit_frame(gradient(64, 64, i), i * frame_ns));
    }
    recorder.wait();
    const RecordingResult& result = completions.results.at(0);
    ASSERT_TRUE(result.success) << result.error;
    EXPECT_GE(result.encoder_wait_seconds, 0.1);
    // Waiting is counted as part of the encoder's total time, so it can never be the larger
    // figure.
    EXPECT_LE(result.encoder_wait_seconds, result.encoder_seconds);
    // The summary is the sole line that a recording without trouble logs.
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_NE(logs[0].find("recorder: 4 frames; the encoder waited "), std::string::npos)
        << logs[0];
}

// Neither finish() nor wait() is called. Leaving the scope has to complete the file and deliver
// the result on this thread.
TEST(RecorderCompletion, DisposingFinishesTheFile) {
    TempFolder folder;
    const fs::path output = folder.path() / "disposed.mp4";
    Completions completions;
    {
        Mp4Recorder recorder(settings_for(output, 64, 64, 48000, 2), completions.callback());
        // The settings ask for stereo sound, but none is committed; the file must still come out
        // as a success.
        for (int i = 0; i < 10; ++i) {
            recorder.commit_frame(gradient(64, 64, i), i * frame_ns);
        }
        EXPECT_TRUE(completions.results.empty());
    }
    ASSERT_EQ(completions.results.size(), 1u);
    EXPECT_TRUE(completions.results[0].success) << completions.results[0].error;
    EXPECT_EQ(completions.threads[0], std::this_thread::get_id());
    EXPECT_EQ(probe_mp4(output.string()).find("video")->packets, 10);
}

struct FailureCase {
    const char* name;
    // Changes working settings in one point so that the recording fails; the folder is passed for
    // cases that build a path in it.
    std::function<void(Mp4RecorderSettings&, const fs::path& folder)> spoil;
    bool fails_at_once;  // known when the recorder is made
};

class RecorderFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(RecorderFailure, LeavesNothingUnderTheFinalName) {
    const FailureCase& c = GetParam();
    TempFolder folder;
    // Serves twice: as a path component that is not a directory, and as the one file that must be
    // left in the folder at the end.
    std::ofstream(folder.path() / "notes.txt") << "a file, not a folder";
    Mp4RecorderSettings settings = settings_for(folder.path() / "out.mp4", 64, 64, 48000, 2);
    c.spoil(settings, folder.path());
    Completions completions;
    {
        Mp4Recorder recorder(settings, completions.callback());
        // Wrong settings must show as soon as the recorder is built. The case where nothing is
        // committed has valid settings and fails when it is finished.
        EXPECT_EQ(recorder.failed(), c.fails_at_once);
        if (c.fails_at_once) {
            EXPECT_FALSE(recorder.commit_frame(gradient(64, 64, 0), 0));
            EXPECT_FALSE(recorder.error().empty());
        }
        // Must also be harmless on a recorder that has already failed. With no wait() or poll(),
        // the destructor at the end of this scope delivers the result.
        recorder.finish();
    }
    ASSERT_EQ(completions.results.size(), 1u);
    EXPECT_FALSE(completions.results[0].success);
    // A failed recording reports no path, so a caller cannot take it for a usable file.
    EXPECT_TRUE(completions.results[0].path.empty());
    EXPECT_FALSE(completions.results[0].error.empty());
    EXPECT_FALSE(fs::exists(settings.output_path));
    EXPECT_EQ(folder.names(), std::vector<std::string>{"notes.txt"}) << "no temporary file left";
}

// All but the last case break one setting and fail in the constructor. An odd width does not fit
// yuv420p, where one chroma sample covers two pixels across. A sample rate with no channels
// contradicts itself, while zero for both means silent. 12345 Hz is not among the rates AAC
// defines.
INSTANTIATE_TEST_SUITE_P(
    Causes, RecorderFailure,
    ::testing::Values(
        FailureCase{"FolderIsAFile",
                    [](Mp4RecorderSettings& s, const fs::path& f) {
                        // The parent of the output path is a regular file, so nothing can be
                        // created below it.
                        s.output_path = (f / "notes.txt" / "out.mp4").string();
                    },
                    true},
        FailureCase{"MissingFolder",
                    [](Mp4RecorderSettings& s, const fs::path& f) {
                        s.output_path = (f / "nowhere" / "out.mp4").string();
                    },
                    true},
        FailureCase{"OddWidthForYuv420",
                    [](Mp4RecorderSettings& s, const fs::path&) { s.width = 63; }, true},
        FailureCase{"NoFrameRate",
                    [](Mp4RecorderSettings& s, const fs::path&) { s.frame_rate = 0; }, true},
        FailureCase{"SampleRateWithoutChannels",
                    [](Mp4RecorderSettings& s, const fs::path&) { s.channel_count = 0; }, true},
        FailureCase{"UnsupportedSampleRate",
                    [](Mp4RecorderSettings& s, const fs::path&) { s.audio_sample_rate = 12345; },
                    true},
        FailureCase{"NoOutputPath",
                    [](Mp4RecorderSettings& s, const fs::path&) { s.output_path.clear(); }, true},
        FailureCase{"NothingCommitted", [](Mp4RecorderSettings&, const fs::path&) {}, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RecorderFailureWhileWriting, AFullDiskRemovesThePartialFile) {
    // The file-size limit stands in for a disk that fills up during the recording.
    TempFolder folder;
    const fs::path output = folder.path() / "full.mp4";
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Writing past the size limit raises SIGXFSZ, which by default kills the process. When it is
    // ignored, the write fails with an error that the recorder can handle.
    const auto saved_signal = signal(SIGXFSZ, SIG_IGN);
    Completions completions;
    bool failed_during = false;
    {
        Mp4RecorderSettings settings = settings_for(output, 320, 240, 48000, 2);
        // The high bit rate and the noise pictures make the output pass 64 KiB early in the
        // recording.
        settings.bit_rate = 20'000'000;
        Mp4Recorder recorder(settings, completions.callback());
        ASSERT_FALSE(recorder.failed()) << recorder.error();
        rlimit limited = saved;
        // Lowers the soft limit alone. A process may raise that again up to the hard limit, so the
        // saved value can be put back later.
        limited.rlim_cur = 64 * 1024;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
        // The fixed seed gives the same noise in each run. Random pixels hardly compress, so the
        // encoder cannot shrink them below the limit.
        std::mt19937 random(7);
        for (int i = 0; i < 90; ++i) {
            auto noise = std::make_shared<PixelImage>(320, 240);
            for (std::uint32_t& pixel : noise->pixels) {
                pixel = 0xFF000000u | (random() & 0xFFFFFFu);
            }
            if (!recorder.commit_frame(std::move(noise), i * frame_ns)) {
                failed_during = true;
                break;
            }
        }
        // Comes before the limit is lifted, so that the last writes and the closing of the file
        // still meet the full disk.
        recorder.wait();
        setrlimit(RLIMIT_FSIZE, &saved);
    }
    signal(SIGXFSZ, saved_signal);
    ASSERT_EQ(completions.results.size(), 1u);
    EXPECT_FALSE(completions.results[0].success);
    EXPECT_FALSE(completions.results[0].error.empty());
    // No other file was put in this folder, so an empty listing proves that the partial recording
    // was removed.
    EXPECT_TRUE(folder.names().empty()) << "neither the final nor the temporary file";
    (void)failed_during;  // refusing further frames early is allowed, not required
}

}  // namespace
}  // namespace tavo
