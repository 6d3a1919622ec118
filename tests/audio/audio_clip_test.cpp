/*
 * Checks AudioClip end to end: a test makes a sound file in a TemporaryFolder, with ffmpeg or a
 * WAV writer, decodes it and compares the result with what the source is known to hold. Good files
 * are judged by rate, length, level and pitch; bad, over-long and damaged ones by the AudioError
 * they raise and, for some, the memory they take. The folder is deleted when its test ends, so a
 * path is of use only inside that test. Samples are interleaved floats while lengths and positions
 * count frames, which is where the factors of 2 come from.
 */
#include "platform/audio/audio_clip.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "tests/audio/media_fixture.hpp"
#include "tests/support/media_files.hpp"

namespace tavo::audio {
namespace {

using test::TemporaryFolder;

// One second of a 440 Hz sine at half scale on both channels, 44.1 kHz, so every format also
// goes through the resampler to the mixer's 48 kHz.
const std::string sine_source = "-f lavfi -i 'aevalsrc=0.5*sin(2*PI*440*t):s=44100:d=1:c=stereo'";

// One row of the format table. The extension of `file` does two jobs: ffmpeg picks the container
// from it, and the suite turns it into the test's name, so two rows must not share one.
struct FormatCase {
    const char* file;
    const char* codec;
};

class ClipFormats : public ::testing::TestWithParam<FormatCase> {};

TEST_P(ClipFormats, DecodesToMixerRateStereoWithTheRightLengthAndTone) {
    TemporaryFolder folder;
    const std::string path = folder.file(GetParam().file);
    ASSERT_TRUE(test::run_ffmpeg(sine_source + " " + GetParam().codec, path));

    const AudioClip clip = AudioClip::decode_file(path);

    // The clip is named after its file without folder or extension: "tone.mp3" gives "tone".
    EXPECT_EQ(clip.name(), "tone");
    EXPECT_EQ(clip.sample_rate(), 48000);
    EXPECT_EQ(clip.channels(), 2);
    // Encoders pad by up to a frame or two (priming samples, block sizes).
    EXPECT_NEAR(clip.length_seconds(), 1.0, 0.06);
    // One second of stereo is 48000 frames but 96000 floats.
    EXPECT_EQ(clip.length_samples() * 2, static_cast<std::int64_t>(clip.samples().size()));
    EXPECT_DOUBLE_EQ(clip.length_seconds(), clip.length_samples() / 48000.0);

    // Middle of the sound: level of a half-scale sine, and 440 crossings per second.
    const auto& samples = clip.samples();
    // The window runs from 0.25 s to 0.75 s (12000 and 36000 over 48000). This keeps clear of the
    // padding and fades that codecs leave at the ends, and starting above 0 lets the loop look at
    // frame i - 1.
    const std::size_t first = 12000;
    const std::size_t frames = 24000;
    double power = 0;
    int crossings = 0;
    for (std::size_t i = first; i < first + frames; ++i) {
        const float left = samples[2 * i];
        // Lossy codecs code the channels jointly, so they match only closely.
        EXPECT_NEAR(left, samples[2 * i + 1], 0.01) << "channels differ at frame " << i;
        power += left * left;
        // A crossing is a change of sign since the frame before. Zero counts as positive, so a
        // sample of exactly 0 cannot be counted twice.
        if ((samples[2 * (i - 1)] < 0) != (left < 0)) {
            ++crossings;
        }
        // Stops at the first bad frame; a broken decoder would otherwise print up to 24000
        // failures. The sums are then incomplete, so the two checks below may fail as well.
        if (::testing::Test::HasFailure()) {
            break;
        }
    }
    // The root mean square of a sine is its peak over the square root of 2, here about 0.354. A
    // wrong gain in the resampler or in the sample conversion shows up here.
    EXPECT_NEAR(std::sqrt(power / frames), 0.5 / std::numbers::sqrt2, 0.02);
    EXPECT_NEAR(crossings, 440, 2);  // two crossings per period, half a second
}

INSTANTIATE_TEST_SUITE_P(EachFormat, ClipFormats,
                         ::testing::Values(FormatCase{"tone.wav", "-c:a pcm_s16le"},
                                           FormatCase{"tone.mp3", "-c:a libmp3lame -b:a 128k"},
                                           FormatCase{"tone.m4a", "-c:a aac -b:a 128k"},
                                           FormatCase{"tone.aac", "-c:a aac -b:a 128k"},
                                           FormatCase{"tone.ogg", "-c:a libvorbis -q:a 4"},
                                           FormatCase{"tone.opus", "-c:a libopus -b:a 96k"},
                                           FormatCase{"tone.flac", "-c:a flac"}),
                         [](const auto& info) {
                             // "tone.wav" becomes "wav". GoogleTest accepts only letters, digits
                             // and underscores in these names, so the dot has to go.
                             std::string name = info.param.file;
                             return name.substr(name.find('.') + 1);
                         });

TEST(ClipDecoding, FollowsTheRequestedFormat) {
    TemporaryFolder folder;
    const std::string path = folder.file("stereo.wav");
    ASSERT_TRUE(test::run_ffmpeg(sine_source + " -c:a pcm_f32le", path));

    // The file is 44.1 kHz stereo, so this needs both a downmix and a resample. One second at
    // 22050 Hz is 22050 frames; the small tolerance is for rounding at the resampler's ends.
    const AudioClip mono = AudioClip::decode_file(path, {.sample_rate = 22050, .channels = 1});

    EXPECT_EQ(mono.sample_rate(), 22050);
    EXPECT_EQ(mono.channels(), 1);
    EXPECT_NEAR(mono.length_samples(), 22050, 2);
}

TEST(ClipDecoding, MonoSourceFillsBothChannels) {
    TemporaryFolder folder;
    const std::string path = folder.file("mono.flac");
    ASSERT_TRUE(test::run_ffmpeg(
        "-f lavfi -i sine=frequency=300:sample_rate=48000:duration=0.5 -c:a flac", path));

    const AudioClip clip = AudioClip::decode_file(path);

    // The source is already at 48 kHz and FLAC is lossless, so half a second is exactly 24000
    // frames and no tolerance is needed.
    ASSERT_EQ(clip.length_samples(), 24000);
    float loudest = 0;
    for (std::size_t i = 0; i < clip.samples().size(); i += 2) {
        ASSERT_FLOAT_EQ(clip.samples()[i], clip.samples()[i + 1]);
        loudest = std::max(loudest, std::abs(clip.samples()[i]));
    }
    // Two silent channels would also be equal, so the loop above proves nothing unless something
    // was heard.
    EXPECT_GT(loudest, 0.05f);
}

// One way for a file to be unusable. `label` names the test, and `make` is a plain function
// pointer, so the lambdas in the table cannot capture anything and get the folder as their
// argument.
struct BadFile {
    const char* label;
    // Makes the file in the folder and returns its path.
    std::string (*make)(const TemporaryFolder&);
    const char* reason;  // part of the error text
};

// Reads all the bytes before the stream reopens the file, because opening with trunc empties it.
// The stream is a temporary that closes at the end of its statement, so the shorter file is on
// disk before the path is returned.
std::string cut_in_half(const std::string& path) {
    const std::string bytes = test::read_bytes(path);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes.substr(0, bytes.size() / 2);
    return path;
}

// The makers don't check whether ffmpeg succeeded. If it left no file, the error would give
// another reason than the row expects, and the test would still fail.
const BadFile bad_files[] = {
    {"missing", [](const TemporaryFolder& f) { return f.file("nothing-here.mp3"); },
     "no such file"},
    {"folder", [](const TemporaryFolder& f) { return f.file(""); }, "not a regular file"},
    {"empty", [](const TemporaryFolder& f) { return f.write("empty.mp3", ""); }, "empty"},
    {"text", [](const TemporaryFolder& f) { return f.write("notes.mp3", "just some words\n"); },
     "not a readable media file"},
    {"picture",
     [](const TemporaryFolder& f) {
         // A picture can be opened as media but holds no sound, which tells "no audio stream"
         // apart from "not a readable media file".
         const std::string path = f.file("picture.png");
         test::run_ffmpeg("-f lavfi -i color=red:size=16x16 -frames:v 1", path);
         return path;
     },
     "no audio stream"},
    {"no samples",
     [](const TemporaryFolder& f) {
         const std::string path = f.file("silence.wav");
         // Zero audio frames leave a WAV with a header that describes a stream and no samples
         // behind it, so the failure comes after the stream has been found.
         test::run_ffmpeg("-f lavfi -i anullsrc=r=48000:cl=stereo -frames:a 0 -c:a pcm_s16le",
                          path);
         return path;
     },
     "no samples"},
    {"truncated wav",
     [](const TemporaryFolder& f) {
         const std::string path = f.file("cut.wav");
         test::run_ffmpeg(sine_source + " -c:a pcm_s16le", path);
         return cut_in_half(path);
     },
     "truncated"},
    {"truncated flac",
     [](const TemporaryFolder& f) {
         const std::string path = f.file("cut.flac");
         test::run_ffmpeg(sine_source + " -c:a flac", path);
         return cut_in_half(path);
     },
     "truncated"},
    {"truncated m4a",
     [](const TemporaryFolder& f) {
         const std::string path = f.file("cut.m4a");
         // faststart moves the index to the front of the file. Without it the index would sit at
         // the end and be lost in the cut, and the file would be unreadable instead of
         // recognisably short.
         test::run_ffmpeg(sine_source + " -c:a aac -movflags +faststart", path);
         return cut_in_half(path);
     },
     "truncated"},
    {"truncated mp3",
     [](const TemporaryFolder& f) {
         const std::string path = f.file("cut.mp3");
         // By default ffmpeg writes a header with the length into an MP3, so half of the file
         // falls short of what it announces. A later test turns that header off with -write_xing
         // 0.
         test::run_ffmpeg(sine_source + " -c:a libmp3lame", path);
         return cut_in_half(path);
     },
     "truncated"},
    {"cut in the header",
     [](const TemporaryFolder& f) {
         const std::string path = f.file("header.wav");
         test::run_ffmpeg(sine_source + " -c:a pcm_s16le", path);
         // These 44 bytes hold the 12-byte RIFF header, the 24-byte fmt chunk and 8 bytes of what
         // follows, but no samples. The expected reason is therefore not "truncated".
         const std::string header = test::read_bytes(path).substr(0, 44);
         std::ofstream(path, std::ios::binary | std::ios::trunc) << header;
         return path;
     },
     "not a readable media file"},
};

class ClipBadFiles : public ::testing::TestWithParam<BadFile> {};

TEST_P(ClipBadFiles, GiveAnErrorNamingTheFileAndTheReason) {
    TemporaryFolder folder;
    const std::string path = GetParam().make(folder);
    try {
        // An exception of another type is not caught below and fails the test too, so this also
        // checks that AudioError is what callers have to catch.
        AudioClip::decode_file(path);
        FAIL() << "decoded " << path;
    } catch (const AudioError& error) {
        const std::string text = error.what();
        // The message must hold the whole path as it was passed in, not just the file's name.
        EXPECT_NE(text.find(path), std::string::npos) << text;
        EXPECT_NE(text.find(GetParam().reason), std::string::npos) << text;
    }
}

INSTANTIATE_TEST_SUITE_P(Each, ClipBadFiles, ::testing::ValuesIn(bad_files), [](const auto& info) {
    std::string name = info.param.label;
    for (char& c : name) {
        // "truncated wav" becomes "truncated_wav". The cast matters because isalnum is undefined
        // for a negative char.
        c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    }
    return name;
});

TEST(ClipDecoding, RefusesSoundsOverTheLengthLimit) {
    TemporaryFolder folder;
    const std::string path = folder.file("two seconds.flac");
    ASSERT_TRUE(test::run_ffmpeg("-f lavfi -i anullsrc=r=48000:cl=stereo -t 2 -c:a flac", path));

    // The same file passes with a limit of 2.5 s and is refused with 1 s, so the limit alone
    // decides. The accepted clip has 2 x 48000 = 96000 frames.
    EXPECT_EQ(AudioClip::decode_file(path, {}, 2.5).length_samples(), 96000);
    try {
        AudioClip::decode_file(path, {}, 1.0);
        FAIL() << "decoded past the limit";
    } catch (const AudioError& error) {
        EXPECT_NE(std::string(error.what()).find("longer than the limit"), std::string::npos)
            << error.what();
    }
}

// Too long a song is known before it is decoded: from a header its size bears out, or else from
// its packets; it costs no memory for its samples, and probing says the same.
TEST(ClipLimits, ASongOverTheLimitIsRefusedBeforeItIsDecoded) {
    TemporaryFolder folder;
    const std::string hours = folder.file("three hours.wav");
    testing::write_silent_wav(hours, 3 * 3600);
    // A constant-rate MP3 without the header that gives its length: only its packets tell.
    const std::string unannounced = folder.file("four seconds.mp3");
    ASSERT_TRUE(test::run_ffmpeg(
        "-f lavfi -i anullsrc=r=48000:cl=stereo -t 4 -c:a libmp3lame -b:a 64k -write_xing 0",
        unannounced));
    // The wording depends on how the excess was found. The WAV's header gives the length, so the
    // message can state 10800 s; the MP3 gives none, so the message names only the limit.
    const struct {
        std::string path;
        double limit;
        std::string says;
    } cases[] = {
        {hours, AudioClip::longest_song_seconds,
         "the sound lasts 10800 s, longer than the limit of 3600 s"},
        {unannounced, 2, "the sound is longer than the limit of 2 s"},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.path);
        for (bool probe : {false, true}) {
            try {
                // The casts to void give both branches of the conditional one type and drop the
                // results.
                probe ? (void)AudioClip::probe_file(each.path, each.limit)
                      : (void)AudioClip::decode_file(each.path, {}, each.limit);
                ADD_FAILURE() << "not refused";
            } catch (const AudioError& error) {
                // Pins the whole text: what() is a fixed prefix with the path followed by
                // reason(), and decoding and probing must agree on both.
                EXPECT_EQ(error.what(), "cannot decode sound '" + each.path + "': " + each.says);
                EXPECT_EQ(error.reason(), each.says);
            }
        }
        // A child that does nothing gives the baseline. Subtracting it leaves the memory that the
        // decode itself added, whatever the test program already takes.
        const long idle = testing::run_child([] {}).peak_megabytes;
        const testing::ChildRun decoding =
            testing::run_child([&] { AudioClip::decode_file(each.path, {}, each.limit); });
        EXPECT_EQ(decoding.exit_code, 0);
        // The bound is checked only where memory_peaks_tell is set. An hour at the limit would be
        // 3600 x 48000 x 2 x 4 bytes, about 1.38 GB, so 100 MB clearly separates refusing early
        // from decoding first.
        if (testing::memory_peaks_tell) {
            EXPECT_LT(decoding.peak_megabytes - idle, 100) << "an hour of samples takes 1.4 GB";
        }
    }
}

// A span keeps exactly those samples of the whole decode, knows where it lies in the file and
// how long the file is; it costs the memory of the span, not of the file.
TEST(ClipSpans, KeepOnlyTheirPartOfTheFile) {
    TemporaryFolder folder;
    const std::string wav = folder.file("steps.wav");
    // Louder each second, so every part of the file sounds different.
    testing::write_wav(wav, 10, [](double t) { return 0.08 * (1 + std::floor(t)); });
    const std::string mp3 = folder.file("steps.mp3");
    const std::string flac = folder.file("steps.flac");
    ASSERT_TRUE(test::run_ffmpeg("-i '" + wav + "' -c:a libmp3lame -b:a 128k", mp3));
    ASSERT_TRUE(test::run_ffmpeg("-i '" + wav + "' -c:a flac", flac));
    // `span` is what the caller asks for; `from` and `to` are what must come out, with an open or
    // overlong end already resolved against the 10 s file.
    const struct {
        AudioSpan span;
        double from, to;  // the seconds kept
    } spans[] = {
        {{2.5, 6}, 2.5, 6},
        {{0, 1}, 0, 1},
        {{8, 0}, 8, 10},   // no end: to the end
        {{8, 20}, 8, 10},  // an end past the sound's
    };
    for (const std::string& path : {wav, mp3, flac}) {
        const AudioClip whole = AudioClip::decode_file(path);
        EXPECT_EQ(whole.first_sample(), 0);
        EXPECT_EQ(whole.file_length_samples(), whole.length_samples());
        for (const auto& each : spans) {
            SCOPED_TRACE(path + " from " + std::to_string(each.span.start));
            const AudioClip part = AudioClip::decode_file(path, {}, 60, each.span);
            // For the span 2.5 to 6 this gives first = 120000 and last = 288000, so 168000 frames.
            // The minimum caps the end at what the whole decode really produced.
            const auto first = static_cast<std::int64_t>(each.from * 48000);
            const std::int64_t last =
                std::min(static_cast<std::int64_t>(each.to * 48000), whole.length_samples());
            EXPECT_EQ(part.first_sample(), first);
            ASSERT_EQ(part.length_samples(), last - first);
            // The length of the file may be off by 0.05 s, but the samples below must match
            // exactly. A seek that lands a few frames away, or a resampler started in another
            // state, would fail there.
            EXPECT_NEAR(part.file_length_seconds(), whole.length_seconds(), 0.05);
            EXPECT_TRUE(std::equal(part.samples().begin(), part.samples().end(),
                                   whole.samples().begin() + first * 2))
                << "the same samples as the whole decode";
            // Only spans with an end inside the file are checked. The slack is 140000 floats,
            // about 1.5 s of stereo. The 3.5 s span has 336000 floats, so growing by half to
            // 504000 would break its bound of 476000.
            if (each.span.end > 0 && each.span.end <= 10) {
                EXPECT_LT(part.samples().capacity(), part.samples().size() + 2 * 70'000)
                    << "the buffer did not grow by half again for the span's last packet";
            }
        }
        try {
            // Starting at 12 s in a 10 s file leaves nothing to keep. That is an error, unlike an
            // end past the sound's, which is just cut back.
            AudioClip::decode_file(path, {}, 60, {12, 15});
            ADD_FAILURE() << "a span past the end was decoded";
        } catch (const AudioError& error) {
            EXPECT_NE(error.reason().find("starts past the sound's end"), std::string::npos)
                << error.what();
        }
    }

    const std::string long_song = folder.file("ten minutes.wav");
    testing::write_silent_wav(long_song, 600);
    const long idle = testing::run_child([] {}).peak_megabytes;
    const testing::ChildRun half_minute = testing::run_child([&] {
        AudioClip::decode_file(long_song, {}, AudioClip::longest_song_seconds, {60, 90});
    });
    EXPECT_EQ(half_minute.exit_code, 0);
    if (testing::memory_peaks_tell) {
        // Ten minutes are under the limit, so only the span keeps memory down. The bound of 100 MB
        // lies well between the two figures in the message.
        EXPECT_LT(half_minute.peak_megabytes - idle, 100)
            << "the whole song takes 230 MB, its span 11 MB";
    }
}

TEST(ClipDecoding, HeaderPromisingHoursDoesNotTakeTheirMemory) {
    TemporaryFolder folder;
    const std::string path = folder.file("liar.wav");
    ASSERT_TRUE(test::run_ffmpeg(sine_source + " -c:a pcm_s16le -bitexact", path));
    std::string bytes = test::read_bytes(path);
    // The RIFF and data chunk sizes claim about 3 hours of 44.1 kHz stereo.
    const std::uint32_t claimed = 0x7ff00000;
    // Finds the chunk by its name, since its offset depends on which chunks precede it. The
    // chunk's size is the four bytes after the name.
    const auto data = bytes.find("data");
    ASSERT_NE(data, std::string::npos);
    // WAV sizes are little-endian, so byte i takes bits 8i and up: 0x7ff00000 is stored as 00 00
    // f0 7f. The RIFF size at offset 4 also covers "WAVE" (4), the fmt chunk (24) and the data
    // chunk's header (8), hence the 36.
    for (int i = 0; i < 4; ++i) {
        bytes[data + 4 + i] = static_cast<char>(claimed >> (8 * i));
        bytes[4 + i] = static_cast<char>((claimed + 36) >> (8 * i));
    }
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;

    // Either refused as truncated or decoded to what is there; never hours of buffer.
    try {
        const AudioClip clip = AudioClip::decode_file(path);
        EXPECT_NEAR(clip.length_seconds(), 1.0, 0.01);
        // Four seconds of stereo, against the one second really there. That leaves room for
        // ordinary vector growth but not for a reserve based on the header's claim.
        EXPECT_LT(clip.samples().capacity(), 4u * 48000 * 2);
    } catch (const AudioError& error) {
        EXPECT_NE(std::string(error.what()).find("truncated"), std::string::npos) << error.what();
    }
}

TEST(ClipDecoding, TakesTheSoundOfAVideoFile) {
    TemporaryFolder folder;
    const std::string path = folder.file("clip.mp4");
    // Two inputs are joined here, as sine_source brings its own -f and -i. The decoder must pick
    // the sound although a video stream is in the same file.
    ASSERT_TRUE(test::run_ffmpeg("-f lavfi -i color=blue:size=64x64:rate=10:duration=1 " +
                                     sine_source + " -c:v mpeg4 -c:a aac -shortest",
                                 path));
    const AudioClip clip = AudioClip::decode_file(path);
    EXPECT_NEAR(clip.length_seconds(), 1.0, 0.1);
}

// Damaged copies of good files: each decodes or is refused with an AudioError; never a crash,
// a hang or a read outside a buffer (the sanitizer build watches).
TEST(ClipDecoding, DamagedFilesDecodeOrFailCleanly) {
    TemporaryFolder folder;
    const char* codecs[][2] = {{"wav", "-c:a pcm_s16le"},
                               {"mp3", "-c:a libmp3lame"},
                               {"flac", "-c:a flac"},
                               {"ogg", "-c:a libvorbis"},
                               {"m4a", "-c:a aac"}};
    // A fixed seed repeats the same damage on each run with the same standard library, so a
    // failure can be reproduced.
    std::mt19937 random(99);
    int refused = 0;
    for (const auto& [extension, codec] : codecs) {
        const std::string original = folder.file(std::string("good.") + extension);
        ASSERT_TRUE(test::run_ffmpeg(sine_source + " " + codec, original));
        const std::string bytes = test::read_bytes(original);
        for (int round = 0; round < 25; ++round) {
            std::string damaged = bytes;
            std::uniform_int_distribution<std::size_t> where(0, damaged.size() - 1);
            std::uniform_int_distribution<std::size_t> head(0, 200);
            // Makes 1 to 6 changes. Odd rounds hit offsets 0 to 200, where headers lie, and even
            // rounds hit anywhere: round 7 changes two bytes near the start. The mask is 1 to 255,
            // never 0, so each XOR really alters its byte.
            for (int f = 0; f <= round % 6; ++f) {
                damaged[round % 2 ? head(random) : where(random)] ^=
                    static_cast<char>(1 + random() % 255);
            }
            const std::string path = folder.write(std::string("damaged.") + extension, damaged);
            try {
                const AudioClip clip = AudioClip::decode_file(path);
                // A damaged file that still decodes must give a plausible clip: not empty, and not
                // blown up far past its one second by a corrupted length.
                ASSERT_GT(clip.length_samples(), 0);
                ASSERT_LT(clip.length_seconds(), 10);
            } catch (const AudioError&) {
                ++refused;
            }
        }
    }
    // If none of the 125 files were refused, the damage would be too mild to test the error paths.
    EXPECT_GT(refused, 0);
}

TEST(ClipFromSamples, RejectsSampleCountsThatSplitAFrame) {
    // The default format is stereo, so three floats make one and a half frames. The next line
    // shows that a rate of 0 is refused even when there are no samples.
    EXPECT_THROW(AudioClip("odd", {}, std::vector<float>(3)), AudioError);
    EXPECT_THROW(AudioClip("bad format", {.sample_rate = 0, .channels = 2}, {}), AudioError);
    const AudioClip clip("generated", {}, std::vector<float>(96000));
    EXPECT_EQ(clip.length_samples(), 48000);
    EXPECT_DOUBLE_EQ(clip.length_seconds(), 1.0);
}

}  // namespace
}  // namespace tavo::audio
