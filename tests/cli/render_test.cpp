// `tavo render` through the real executable: the finished MP4 (codecs, rate, size, length and
// the song's trimmed span as its sound), the road back to the preview, and bad runs.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include "platform/audio/audio_clip.hpp"
#include "platform/core/json.hpp"
#include "platform/core/pixel_image.hpp"
#include "platform/files/stale_files.hpp"
#include "platform/render/frame.hpp"
#include "tests/image/picture_fixture.hpp"
#include "tests/record/mp4_probe.hpp"
#include "tests/support/bundled_samples.hpp"
#include "tests/support/child_run.hpp"
#include "tests/support/run_command.hpp"
#include "tests/support/small_disk.hpp"
#include "tests/support/sound_envelope.hpp"
#include "tests/support/system_harness.hpp"

namespace tavo {
namespace {

using testing::TemporaryFolder;

// References to the shared definitions, not copies, so these names always stand for the folders
// the other test helpers use.
const std::filesystem::path& build = testing::build_folder;
const std::filesystem::path& samples = testing::samples_folder;

using testing::correlation;
using testing::envelope;
using testing::sample_photo;
using testing::start_tavo;
using testing::videos_and_temporaries;

// Standard error goes to errors.txt in the scratch folder, overwritten by each run, and errors()
// reads it back. A test that starts several programs at once therefore cannot use this and builds
// its own command.
testing::CommandResult render(const std::string& flags, const TemporaryFolder& scratch) {
    return testing::run_command((build / "tavo").string() + " render " + flags + " 2>" +
                                (scratch.path() / "errors.txt").string());
}

std::string errors(const TemporaryFolder& scratch) {
    std::ifstream file(scratch.path() / "errors.txt");
    return {std::istreambuf_iterator<char>(file), {}};
}

// The quality is the width, and the ratio gives the height: 480 at 4:5 is 480 x 5 / 4 = 600, and
// 360 at 9:16 is 640. One photo and several photos are both covered, and the second case also
// takes the road of an older Android level.
TEST(Render, WritesTheTrimmedVideoAtTheTableSizeWithTheSongsSpan) {
    TemporaryFolder scratch;
    const struct {
        int photos;
        const char* flags;
        int width, height;
    } cases[] = {
        {1, "--ratio 4:5 --quality 480", 480, 600},
        {3, "--ratio 9:16 --quality 360 --api 24", 360, 640},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.flags);
        std::string flags = each.flags;
        for (int n = 1; n <= each.photos; ++n) {
            flags += " --photo " + sample_photo(n);
        }
        std::filesystem::path out = scratch.path() / "out.mp4";
        // Both cases write to the same path, and a run without -y refuses an output that exists.
        std::filesystem::remove(out);
        testing::CommandResult run = render(
            flags + " --song " + (samples / "song.wav").string() + " --start 2 --end 6 --gallery " +
                (scratch.path() / "gallery").string() + " -o " + out.string(),
            scratch);
        ASSERT_EQ(run.exit_code, 0) << errors(scratch);
        testing::ProbedFile file = testing::probe_mp4(out.string());
        const testing::ProbedStream* video = file.find("video");
        const testing::ProbedStream* sound = file.find("audio");
        ASSERT_NE(video, nullptr);
        ASSERT_NE(sound, nullptr);
        EXPECT_EQ(video->codec, "h264");
        EXPECT_EQ(sound->codec, "aac");
        EXPECT_EQ(video->width, each.width);
        EXPECT_EQ(video->height, each.height);
        EXPECT_NEAR(video->frame_rate, 30, 0.01);
        // From 2 s to 6 s is 4 s, or 120 pictures at 30 a second. One picture more or less is
        // allowed, and the tiny extra term absorbs rounding.
        EXPECT_NEAR(video->duration_seconds, 4, 1.0 / 30 + 1e-6);
        EXPECT_NEAR(static_cast<double>(video->packets), 120, 1);

        audio::AudioClip made = audio::AudioClip::decode_file(out.string());
        audio::AudioClip song = audio::AudioClip::decode_file((samples / "song.wav").string());
        // The loudness curve of the video's first 3.5 s is compared with the song's from 2 s on.
        // Comparing curves instead of samples lets the test pass although AAC changes the samples.
        EXPECT_GT(correlation(envelope(made, 0, 3.5), envelope(song, 2, 3.5)), 0.8)
            << "the sound is the song from 2 s";
        // Guards against a check that would pass anywhere in a steady song: moved by a quarter of
        // a second, the same comparison has to fall apart.
        EXPECT_LT(correlation(envelope(made, 0, 3.5), envelope(song, 2.25, 3.5)), 0.5)
            << "and not shifted by half a beat";
        // The gallery is kept from one case to the next while the output is removed, so it holds
        // one video after the first case and two after the second. `each` refers to the array
        // element itself, which is what makes comparing addresses valid.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(scratch.path() / "gallery"),
                                std::filesystem::directory_iterator()),
                  &each == &cases[0] ? 1 : 2)
            << "each export adds one video to the gallery";
    }
}

// Without --song the video carries the template's own song, whole or trimmed as asked, in every
// recorder mode (the file's own sound, or the host laying the song under a silent file).
TEST(Render, WithoutASongTheVideoHasTheTemplatesOwnSong) {
    TemporaryFolder scratch;
    const std::filesystem::path songs = build / "content/archive_songs/beats/songs";
    const struct {
        const char* prefab;
        // A second template whose song must not match, so that a check too loose to tell songs
        // apart would be noticed.
        const char* other;
        const char* flags;
        double start;
        double length;  // 0: the whole song
    } cases[] = {
        {"NeonPulse", "GoldenDust", "--api 30", 0, 0},
        {"GoldenDust", "NeonPulse", "--api 23 --ratio 1:1", 0, 0},
        {"NeonPulse", "GoldenDust", "--api 30 --start 6 --end 10", 6, 4},
        {"GoldenDust", "NeonPulse", "--api 23 --start 6 --end 10", 6, 4},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.prefab);
        // The start time is part of the name because each template comes up twice: NeonPulse gives
        // "NeonPulse0.000000.mp4" and "NeonPulse6.000000.mp4", and neither run meets an existing
        // output.
        std::filesystem::path out =
            scratch.path() / (std::string(each.prefab) + std::to_string(each.start) + ".mp4");
        testing::CommandResult run = render(
            std::string(each.flags) + " --prefab " + each.prefab + " --photo " + sample_photo(2) +
                " --quality 360 --data-dir " + (scratch.path() / "data").string() + " --gallery " +
                (scratch.path() / "gallery").string() + " -o " + out.string(),
            scratch);
        ASSERT_EQ(run.exit_code, 0) << errors(scratch);
        const audio::AudioClip song =
            audio::AudioClip::decode_file((songs / (std::string(each.prefab) + ".mp3")).string());
        const audio::AudioClip other =
            audio::AudioClip::decode_file((songs / (std::string(each.other) + ".mp3")).string());
        testing::ProbedFile file = testing::probe_mp4(out.string());
        ASSERT_NE(file.find("video"), nullptr);
        ASSERT_NE(file.find("audio"), nullptr);
        // A length of 0 in the table stands for the whole song, whose real length is taken from
        // the decoded file.
        const double length = each.length > 0 ? each.length : song.length_seconds();
        EXPECT_NEAR(file.find("video")->duration_seconds, length, 0.1) << "the song's span";
        audio::AudioClip made = audio::AudioClip::decode_file(out.string());
        // The comparison starts half a second in and stops at least half a second before the end,
        // keeping the edges out of it. For a 4 s video it covers 3 s, from 0.5 to 3.5; for a long
        // song it stops at 10 s.
        const double heard = std::min(length - 1, 10.0);
        EXPECT_GT(correlation(envelope(made, 0.5, heard), envelope(song, each.start + 0.5, heard)),
                  0.8)
            << "the sound is the template's song from its start time";
        EXPECT_LT(correlation(envelope(made, 0.5, heard), envelope(other, each.start + 0.5, heard)),
                  0.5)
            << "and not the other template's";
    }
}

// A song that cannot be played ends the export: exit 1 with the reason, and no video under a
// final name anywhere.
TEST(Render, ASongThatCannotBePlayedEndsTheExportWithExitCodeOne) {
    TemporaryFolder scratch;
    const std::filesystem::path silent = scratch.path() / "pictures only.mp4";
    // Makes three seconds of pictures with no sound stream, which is a valid media file but not a
    // song. It needs the ffmpeg command on the machine. The name has a space in it, hence the
    // quotes here and after --song.
    ASSERT_EQ(testing::run_command("ffmpeg -v error -f lavfi -i testsrc=size=64x48:rate=10 -t 3 '" +
                                   silent.string() + "'")
                  .exit_code,
              0);
    for (const char* api : {"30", "23"}) {
        SCOPED_TRACE(api);
        std::filesystem::path out = scratch.path() / "out.mp4";
        testing::CommandResult run =
            render("--api " + std::string(api) + " --photo " + sample_photo(1) + " --song '" +
                       silent.string() + "' --quality 360 --data-dir " +
                       (scratch.path() / "data").string() + " --gallery " +
                       (scratch.path() / "gallery").string() + " -o " + out.string(),
                   scratch);
        EXPECT_EQ(run.exit_code, 1);
        // Read as the engine reads songs, it is refused before anything is rendered.
        EXPECT_NE(errors(scratch).find("tavo render: cannot read the song " + silent.string() +
                                       ": the file has no audio stream"),
                  std::string::npos)
            << errors(scratch);
        EXPECT_FALSE(std::filesystem::exists(out));
        for (const auto& folder : {scratch.path() / "data", scratch.path() / "gallery"}) {
            // A run refused this early may not have created either folder. With an error code the
            // iterator of a missing folder is simply at its end, and the loop does nothing instead
            // of throwing.
            std::error_code missing;
            for (const auto& entry : std::filesystem::directory_iterator(folder, missing)) {
                // A database is the one kind of file a refused run may leave here; a video, a song
                // or a temporary file has another extension.
                EXPECT_EQ(entry.path().extension(), ".sqlite3") << entry.path();
            }
        }
    }
}

TEST(Render, TheChosenFrameShowsInTheVideo) {
    TemporaryFolder scratch;
    std::filesystem::path out = scratch.path() / "framed.mp4";
    testing::CommandResult run = render("--photo " + sample_photo(3) + " --frame " +
                                            (build / "archives/frames.zip").string() +
                                            "?GoldFrame --song " + (samples / "song.wav").string() +
                                            " --start 0 --end 1 --quality 360 -o " + out.string(),
                                        scratch);
    ASSERT_EQ(run.exit_code, 0) << errors(scratch);
    // The gold border runs about 10 pixels in from the left edge of a 360-wide picture.
    testing::Rgb border = testing::first_picture_pixel(out.string(), 10, 320);
    // Gold has strong red and weak blue. Red alone would also be high in a white or bright photo,
    // so the gap of 40 to blue is what tells the frame from it.
    EXPECT_GT(border.red, 150);
    EXPECT_GT(border.red, border.blue + 40) << "gold, not the photo behind it";
}

// A 1200x600 photo of a white disc, 280 pixels across, in the middle of a dark blue ground.
std::string disc_photo(const TemporaryFolder& scratch) {
    PixelImage image(1200, 600);
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            // Distances are measured from the centre of each pixel to the exact middle of the
            // picture, so the disc is symmetrical: x = 599 and x = 600 are both 0.5 away. A radius
            // of 140 gives the 280 pixels across that the proportions test relies on.
            const double dx = x + 0.5 - 600, dy = y + 0.5 - 300;
            image.pixels[static_cast<std::size_t>(y) * image.width + x] =
                dx * dx + dy * dy < 140.0 * 140 ? 0xfffafafau : 0xff141428u;
        }
    }
    const std::string path = (scratch.path() / "disc.png").string();
    EXPECT_TRUE(render::write_png(image, path));
    return path;
}

// The size of the box around the bright pixels joined to the picture's centre.
struct Extent {
    int width = 0, height = 0;
};
// A flood fill over the four neighbours, with a list of its own in place of recursion so that a
// large disc cannot exhaust the call stack. Bright decoration that does not touch the disc is left
// out, which a plain scan for bright pixels would include.
Extent bright_extent_from_centre(const testing::DecodedPicture& picture) {
    std::vector<bool> seen(picture.pixels.size());
    std::vector<std::pair<int, int>> open = {{picture.width / 2, picture.height / 2}};
    // The box starts inside out, so the first bright pixel sets all four sides. If the centre is
    // not bright, nothing is counted and the size comes out negative: a 640 high picture gives -1
    // - 640 + 1 = -640.
    int left = picture.width, right = -1, top = picture.height, bottom = -1;
    while (!open.empty()) {
        auto [x, y] = open.back();
        open.pop_back();
        // Has to come before the index is computed, because neighbours are added without looking
        // at the borders.
        if (x < 0 || y < 0 || x >= picture.width || y >= picture.height) {
            continue;
        }
        const std::size_t at = static_cast<std::size_t>(y) * picture.width + x;
        const testing::Rgb& pixel = picture.pixels[at];
        // The weakest channel decides, so a pixel must be near white: strong yellow such as (255,
        // 255, 0) does not count. The disc is drawn at 250 in each channel and the ground at 40 or
        // less, well to either side of 170.
        if (seen[at] || std::min({pixel.red, pixel.green, pixel.blue}) <= 170) {
            continue;
        }
        seen[at] = true;
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
        // Neighbours go in even if they were visited already, so a pixel can wait here several
        // times; the `seen` test drops the repeats and makes the loop end.
        open.insert(open.end(), {{x + 1, y}, {x - 1, y}, {x, y + 1}, {x, y - 1}});
    }
    return {right - left + 1, bottom - top + 1};
}

TEST(Render, APhotoKeepsItsProportionsAndFillsTheVideoInEveryRatio) {
    TemporaryFolder scratch;
    // One photo serves both kinds of case. The transition rows name it a second time, on top of
    // the --photo in the common part of the command, because a transition needs several photos.
    const std::string disc = disc_photo(scratch);
    // A soft filter over one photo and a fade between two (the same photo, so that the fade
    // shows it steadily); the templates have no 16:9 variant. The calm beat template keeps
    // the disc clear of bright decoration.
    const struct {
        const char* ratio;
        std::string choice;
    } cases[] = {
        {"9:16", "--filter 0"},
        {"4:5", "--filter 0"},
        {"1:1", "--filter 0"},
        {"9:16", "--transition 1 --photo " + disc},
        {"4:5", "--transition 1 --photo " + disc},
        {"1:1", "--transition 1 --photo " + disc},
    };
    for (const auto& each : cases) {
        // The first 14 characters are just enough for "--transition 1", so the long path of the
        // photo stays out of the trace.
        SCOPED_TRACE(std::string(each.ratio) + " " + each.choice.substr(0, 14));
        std::filesystem::path out = scratch.path() / "disc.mp4";
        std::filesystem::remove(out);
        testing::CommandResult run =
            render("--prefab GoldenDust --no-watermark --photo " + disc + " " + each.choice +
                       " --ratio " + each.ratio + " --quality 360 --song " +
                       (samples / "song.wav").string() + " --start 0 --end 2 -o " + out.string(),
                   scratch);
        ASSERT_EQ(run.exit_code, 0) << errors(scratch);
        // 1.5 s in: the filter's opening zoom and the fade's first arrival are over.
        testing::DecodedPicture picture = testing::decode_picture(out.string(), 45);
        Extent disc_shown = bright_extent_from_centre(picture);
        // Fatal, since the height is the divisor below, and a negative one would mean that the
        // centre of the picture was not bright.
        ASSERT_GT(disc_shown.height, 0);
        // A photo stretched in one direction turns the disc into an ellipse, and this ratio leaves
        // 1.
        EXPECT_NEAR(static_cast<double>(disc_shown.width) / disc_shown.height, 1, 0.03)
            << disc_shown.width << "x" << disc_shown.height;
        // Filled, not fitted: the photo's height spans the video's, so the disc does 280/600 of it
        // (give or take the beat's pulse).
        EXPECT_NEAR(static_cast<double>(disc_shown.height) / picture.height, 280.0 / 600, 0.03)
            << disc_shown.height << " of " << picture.height;
    }
}

// The same road as a host drives it in a session: after the export the system is back in the
// preview and the host was asked exactly once to show the new video.
TEST(Render, AfterTheExportThePreviewAsksOnceForTheVideo) {
    TemporaryFolder scratch;
    // The same fields that render_user_data fills from the command line, here written by hand.
    // Numbers and times travel as text.
    Json data = {{"imagesPath", {sample_photo(1)}},
                 {"ParticleBundlePath", (build / "archives/beats.zip").string()},
                 {"PrefabName", "NeonPulse"},
                 {"SongPath", (samples / "song.wav").string()},
                 {"AudioStartTime", "0"},
                 {"AudioEndTime", "2"},
                 {"CurrentSize", "2"},
                 {"IsVideo", "0"}};
    std::filesystem::path script = scratch.path() / "script.txt";
    // One JSON command to a line, run in order. The steps wait for one another: the preview must
    // be up before the data is sent, and the data must be loaded before the quality is chosen. The
    // data is an argument of the message and has to be a string, so it is dumped once by itself
    // and again, with its quotes escaped, as part of the line. The three seconds after LoadVideo
    // leave time for a second call to show up.
    std::ofstream(script)
        << R"({"wait": {"until": "Scene.active", "equals": "_PreviewScreen", "timeout": 20}})"
        << "\n"
        << Json{{"send", {"TemplateLoader", "LoadWholeData", data.dump()}}}.dump() << "\n"
        << R"({"wait": {"until": "TemplateLoader.IsDataLoading", "equals": false, "timeout": 30}})"
        << "\n"
        << R"({"send": ["SettingController", "checkAndroidVersion", "30"]})"
        << "\n"
        << R"({"send": ["SettingController", "OnSelectQuality", "360"]})"
        << "\n"
        << R"({"wait": {"call": "LoadVideo", "timeout": 60}})"
        << "\n"
        << R"({"wait": {"seconds": 3}})"
        << "\n"
        << R"({"get": "Scene.active"})"
        << "\n";
    testing::CommandResult run = testing::run_command(
        (build / "tavo").string() + " session --fps 30 --data-dir " +
        (scratch.path() / "data").string() + " " + script.string() + " 2>/dev/null");
    ASSERT_EQ(run.exit_code, 0) << run.out;
    std::istringstream lines(run.out);
    std::string line;
    int load_video = 0, stored = 0;
    Json scene;
    while (std::getline(lines, line)) {
        // Parsing is told not to throw: a line that is not JSON gives a discarded value, for which
        // contains() is false, so other output on the same stream is passed over.
        Json value = Json::parse(line, nullptr, false);
        if (value.contains("call")) {
            // The comparison adds 1 when the call matches and 0 when it does not.
            load_video += value["call"] == "LoadVideo";
            stored += value["call"] == "WithAudiocreateVideo";
        } else if (value.contains("get")) {
            scene = value["value"];
        }
    }
    EXPECT_EQ(load_video, 1);
    EXPECT_EQ(stored, 1) << "API 30 records the sound into the file";
    EXPECT_EQ(scene, "_PreviewScreen");
}

// These are found while the flags are read, before any file is written, which is why the relative
// out.mp4 in the table never appears in the working folder.
TEST(Render, BadFlagsAndMissingFilesSayWhyWithExitCodeTwo) {
    TemporaryFolder scratch;
    const struct {
        std::string flags;
        const char* says;
    } cases[] = {
        {"--photo /no/such.png -o out.mp4", "no such file: /no/such.png"},
        {"--photo " + sample_photo(1) + " --ratio 2:3 -o out.mp4", "the ratio is one of"},
        {"--photo " + sample_photo(1), "-o OUT.mp4"},
        {"--photo " + sample_photo(1) + " --template /no/beats.zip -o out.mp4", "no such file"},
    };
    for (const auto& each : cases) {
        testing::CommandResult run = render(each.flags, scratch);
        EXPECT_EQ(run.exit_code, 2) << each.flags;
        EXPECT_NE(errors(scratch).find(each.says), std::string::npos) << errors(scratch);
    }
}

// Eight renders at once, sharing the data folder, the gallery, both or neither: each of the
// eight outputs is its own render (its own photo's colour), whole, and nothing is left behind.
TEST(Render, EightAtOnceEachGetTheirOwnWholeVideoInEveryMixOfSharedFolders) {
    TemporaryFolder scratch;
    const test::Colour colours[] = {{224, 32, 32},  {32, 192, 32},  {32, 96, 224},
                                    {224, 224, 32}, {32, 224, 224}, {224, 32, 224},
                                    {224, 128, 32}, {128, 128, 128}};
    constexpr int renders = std::size(colours);
    for (int i = 0; i < renders; ++i) {
        const test::Colour c = colours[i];
        // All four quarters have the same colour, so the photo is uniform and any point of it
        // identifies the render it belongs to.
        test::write_file((scratch.path() / ("photo" + std::to_string(i) + ".png")).string(),
                         test::encode_png(test::quadrants(90, 160, c, c, c, c)));
    }
    // The colour of the eight closest in direction to `seen` (the template dims the photo).
    auto closest = [&](const testing::Rgb& seen) {
        int best = -1;
        double best_cosine = -1;
        for (int i = 0; i < renders; ++i) {
            // The cosine of the angle between two colours ignores brightness: (112, 16, 16) is
            // half of (224, 32, 32) and still matches it with a cosine of 1. For pure black the
            // division gives no number, each comparison is false, and the result stays -1, which
            // is no render's index.
            const double dot = seen.red * colours[i].red + seen.green * colours[i].green +
                               seen.blue * colours[i].blue;
            const double cosine = dot / std::hypot(seen.red, seen.green, seen.blue) /
                                  std::hypot(colours[i].red, colours[i].green, colours[i].blue);
            if (cosine > best_cosine) {
                best_cosine = cosine;
                best = i;
            }
        }
        return best;
    };
    const struct {
        const char* label;
        bool shared_data;
        bool shared_gallery;
    } cases[] = {
        {"own", false, false},
        {"shared-data", true, false},
        {"shared-gallery", false, true},
        {"shared-both", true, true},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.label);
        const std::filesystem::path root = scratch.path() / each.label;
        std::filesystem::create_directories(root);
        auto file = [&](const std::string& name, int i) {
            return root / (name + std::to_string(i));
        };
        // Builds one shell line of eight subshells, each sent to the background with `&`, so that
        // the renders overlap. Each has its own output, error file and exit code file; the data
        // folder and the gallery are shared or numbered as the case says.
        std::string command;
        for (int i = 0; i < renders; ++i) {
            command +=
                "( " + (build / "tavo").string() + " render --photo " +
                (scratch.path() / ("photo" + std::to_string(i) + ".png")).string() + " --song " +
                (samples / "song.wav").string() + " --start 0 --end 1 --quality 360 --data-dir " +
                (each.shared_data ? root / "data" : file("data", i)).string() + " --gallery " +
                (each.shared_gallery ? root / "gallery" : file("gallery", i)).string() + " -o " +
                file("out", i).string() + ".mp4 2>" + file("errors", i).string() + "; echo $? >" +
                file("code", i).string() + " ) & ";
        }
        // `wait` without arguments succeeds whatever the jobs returned, so the exit code of this
        // command says nothing about the renders. That is why each subshell writes its own code to
        // a file.
        testing::CommandResult run = testing::run_command(command + "wait");
        ASSERT_EQ(run.exit_code, 0);
        for (int i = 0; i < renders; ++i) {
            SCOPED_TRACE("render " + std::to_string(i));
            std::ifstream code(file("code", i));
            // Stays -1 if the code file is missing or empty, so a render that did not get that far
            // counts as failed.
            int exit_code = -1;
            code >> exit_code;
            std::ifstream reasons(file("errors", i));
            ASSERT_EQ(exit_code, 0) << std::string(std::istreambuf_iterator<char>(reasons), {});
            const std::string out = file("out", i).string() + ".mp4";
            const testing::ProbedFile probed = testing::probe_mp4(out);
            ASSERT_NE(probed.find("video"), nullptr);
            EXPECT_NE(probed.find("audio"), nullptr);
            const testing::DecodedPictures pictures = testing::decode_all_pictures(out, 340, 300);
            EXPECT_NEAR(pictures.pictures, 30, 1);
            // Every packet must yield a picture. Together with the next check, this catches a file
            // that two renders wrote into even when its length looks right.
            EXPECT_EQ(pictures.pictures, probed.find("video")->packets);
            EXPECT_EQ(pictures.corrupt_pictures + pictures.refused_packets, 0);
            // Shows that a shared folder did not hand one render the recording of another.
            EXPECT_EQ(closest(pictures.last), i) << "the video of this render's own photo";
        }
        std::size_t stored = 0;
        for (const std::string& left : videos_and_temporaries(root)) {
            const std::filesystem::path folder = std::filesystem::path(left).parent_path();
            // Matches the shared "gallery" as well as "gallery0" to "gallery7", so the count below
            // is eight in every case.
            if (folder.filename().string().starts_with("gallery")) {
                ++stored;
                EXPECT_EQ(left.find(".partial"), std::string::npos) << left;
            } else {
                // Outside the galleries, videos may lie just in the case's own folder, where the
                // outputs go. One found deeper down would be in a data folder.
                EXPECT_EQ(folder, root) << "left in a data folder: " << left;
            }
        }
        EXPECT_EQ(stored, static_cast<std::size_t>(renders)) << "one video each in the gallery";
    }
}

// A disk that fills up under the output, the gallery or the data folder, on each of the roads
// a video takes there: the user is told which disk and which file, and neither the disk nor the
// data folder holds a video or a temporary file.
TEST(Render, AFullDiskIsNamedAndLeavesNoVideoOnIt) {
    TemporaryFolder scratch;
    const struct {
        // The folder that is put on the small disk; the other two get ordinary space, so the
        // failure can come from just one place.
        const char* full;
        const char* api;
    } cases[] = {
        {"output", "30"},   // the copy to -o
        {"gallery", "30"},  // the recording with its sound moved across disks
        {"gallery", "23"},  // the song laid under the silent recording
        {"data", "30"},     // the recorder
        {"data", "24"},     // the host's capturer
    };
    for (const auto& each : cases) {
        const std::string label = std::string(each.full) + "-" + each.api;
        SCOPED_TRACE(label);
        testing::SmallDisk disk(scratch.path() / label, 150 * 1024);
        // Skipping returns from the whole test and not from this case alone, so a machine that
        // cannot make such a disk reports a skip instead of a pass.
        if (!disk.skip_reason().empty()) {
            GTEST_SKIP() << disk.skip_reason();
        }
        // Turns a role into a path: the role under test lands on the small disk, the others in a
        // roomy folder that belongs to this case.
        auto place = [&](const std::string& name) {
            return (name == each.full ? disk.path() : scratch.path() / ("roomy-" + label)) / name;
        };
        const std::filesystem::path out = place("output") / "out.mp4";
        // Only the output's folder is made beforehand, because a missing one is refused as a bad
        // flag. The data folder and the gallery are left for the program to create.
        std::filesystem::create_directories(out.parent_path());
        testing::CommandResult run =
            render("--photo " + sample_photo(1) + " --song " + (samples / "song.wav").string() +
                       " --start 0 --end 1 --quality 360 --api " + each.api + " --data-dir " +
                       place("data").string() + " --gallery " + place("gallery").string() + " -o " +
                       out.string(),
                   scratch);
        EXPECT_EQ(run.exit_code, 1);
        // An output is named exactly. In the gallery or the data folder the program picks the rest
        // of the name, so just the fixed beginning is compared.
        const std::filesystem::path written =
            std::string(each.full) == "output" ? out : place(each.full) / "Tavo Music-";
        EXPECT_NE(errors(scratch).find("no space left on " +
                                       std::filesystem::canonical(disk.path()).string() +
                                       " writing " + written.string()),
                  std::string::npos)
            << errors(scratch);
        EXPECT_EQ(videos_and_temporaries(disk.path()), std::vector<std::string>{});
        // Nor is the recording left in the data folder when it could not be stored.
        EXPECT_EQ(videos_and_temporaries(place("data")), std::vector<std::string>{});
    }
}

// `tavo render` with these flags in a child process, its standard error in `errors`.
pid_t start_render(const std::vector<std::string>& flags, const std::filesystem::path& errors) {
    // The caller gets the process id and must collect the child with waitpid, which
    // wait_for_progress does itself when it returns false.
    return start_tavo(build / "tavo", "render", flags, errors);
}

// Waits until the render's standard error says `text`; false when it ended without saying it.
bool wait_for_progress(pid_t child, const std::filesystem::path& errors, const std::string& text) {
    // Reads the whole file again at every turn, since the child keeps adding to it. There is no
    // time limit: the loop ends when the text appears or the child does.
    while (true) {
        std::ifstream file(errors);
        if (std::string(std::istreambuf_iterator<char>(file), {}).find(text) != std::string::npos) {
            return true;
        }
        // With WNOHANG the call returns 0 while the child is running. When it returns the child's
        // id, the child has been collected, and the caller must not wait for it again.
        if (waitpid(child, nullptr, WNOHANG) == child) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// Every file in `folder` (and below) as if it had been left an hour ago.
void age_everything(const std::filesystem::path& folder) {
    std::error_code ignored;
    const auto then = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
    // Covers what is inside the folder but not the folder itself. With the error code, a path that
    // is missing or is a plain file gives an empty range, not an exception.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, ignored)) {
        std::filesystem::last_write_time(entry.path(), then, ignored);
    }
}

// Stopped half way through its export: SIGTERM and SIGINT stop it cleanly, remove what it made
// and say so; SIGKILL gives it no chance, and what it left behind goes with the next run.
TEST(Render, AnInterruptedRenderLeavesNothingAndAKilledOnesLeftoversGoWithTheNextRun) {
    TemporaryFolder scratch;
    // The API levels pick different roads for the recording, so that each is interrupted with
    // different temporary files open. Killing is tried once, as no code of the program runs in
    // answer to it.
    const struct {
        const char* label;
        int signal;
        const char* api;
    } cases[] = {
        {"term", SIGTERM, "30"},        {"int", SIGINT, "30"},   {"term-silent", SIGTERM, "23"},
        {"int-capturer", SIGINT, "24"}, {"kill", SIGKILL, "30"},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.label);
        const std::filesystem::path root = scratch.path() / each.label;
        std::filesystem::create_directories(root);
        const std::filesystem::path errors = root / "errors.txt";
        // Everything but the output name is the same for the stopped run and the one after it.
        // Sharing the data folder and the gallery is what lets the second run find the leftovers
        // of the first.
        auto flags = [&](const std::string& out) {
            return std::vector<std::string>{"--photo",    sample_photo(1),
                                            "--song",     (samples / "song.wav").string(),
                                            "--start",    "0",
                                            "--end",      "6",
                                            "--quality",  "360",
                                            "--api",      each.api,
                                            "--data-dir", (root / "data").string(),
                                            "--gallery",  (root / "gallery").string(),
                                            "-o",         (root / out).string()};
        };
        const pid_t child = start_render(flags("out.mp4"), errors);
        ASSERT_GT(child, 0);
        // The signal must arrive while a recording is in progress. Sent earlier, it might find
        // nothing to remove, and the test would pass without proving much.
        ASSERT_TRUE(wait_for_progress(child, errors, "tavo render: 50%")) << errors;
        kill(child, each.signal);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_FALSE(std::filesystem::exists(root / "out.mp4"));
        EXPECT_TRUE(!std::filesystem::exists(root / "gallery") ||
                    std::filesystem::is_empty(root / "gallery"));
        if (each.signal != SIGKILL) {
            // The program has to catch the signal and exit by itself with code 1; dying from the
            // signal would make WIFEXITED false.
            ASSERT_TRUE(WIFEXITED(status));
            EXPECT_EQ(WEXITSTATUS(status), 1);
            std::ifstream said(errors);
            EXPECT_NE(std::string(std::istreambuf_iterator<char>(said), {})
                          .find("tavo render: interrupted; nothing was written"),
                      std::string::npos);
            EXPECT_EQ(videos_and_temporaries(root), std::vector<std::string>{});
            continue;
        }
        // Killed: its recording in progress stays until a later run finds it stale.
        EXPECT_NE(videos_and_temporaries(root / "data"), std::vector<std::string>{});
        // The start-up sweep spares files changed a short while ago, as they may belong to a
        // running render, so the leftovers are made to look an hour old.
        age_everything(root);
        const pid_t next = start_render(flags("next.mp4"), errors);
        ASSERT_GT(next, 0);
        ASSERT_EQ(waitpid(next, &status, 0), next);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << errors;
        std::vector<std::string> left = videos_and_temporaries(root);
        // Puts the gallery's video first, because both paths begin with the same folder and
        // "gallery" sorts before "next.mp4".
        std::sort(left.begin(), left.end());
        ASSERT_EQ(left.size(), 2u);
        EXPECT_EQ(std::filesystem::path(left[0]).parent_path(), root / "gallery");
        EXPECT_EQ(left[1], (root / "next.mp4").string()) << "and nothing else";
    }
}

// What the start-up sweep takes in the data folder, the gallery, the output's folder and the
// scratch folders of renders without --data-dir: this program's temporary names only, left
// unchanged for a while and held by no live process.
TEST(Render, AStartingRenderRemovesStaleTemporariesNobodyHolds) {
    TemporaryFolder scratch;
    const std::filesystem::path data = scratch.path() / "data";
    const std::filesystem::path gallery = scratch.path() / "gallery";
    const std::filesystem::path out = scratch.path() / "out";
    std::random_device random;
    // A number from 100000 to 999999, picked at random because /tmp is shared with other programs
    // and other test runs.
    const std::string unheld_scratch = "tavo-render-" + std::to_string(100000 + random() % 900000);
    const struct {
        // A file goes only if three things hold together: its name is one of the program's
        // temporary names, it is old, and no process holds it. Most rows that must survive break
        // one of them: a finished video and a text file by name, one partial file by being new,
        // others by being held.
        std::filesystem::path file;
        bool old;
        bool held;
        bool removed;
    } cases[] = {
        {data / ".Tavo Music-010101-010101.mp4.partial", true, false, true},
        {data / "..Tavo Music-010101-010101.song.m4a.partial", true, false, true},
        {data / ".Tavo Music-010101-010101.song.m4a", true, false, true},
        {data / ".Tavo Music-010101-010102.song.m4a", true, true, false},
        {data / ".Tavo Music-010101-010107.template-song.mp3", true, false, true},
        {data / "Tavo Music-010101-010103.mp4", true, false, false},
        {data / ".Tavo Music-notes.txt", true, false, false},
        {gallery / ".Tavo Music-010101-010104.mp4.partial", true, false, true},
        {gallery / ".Tavo Music-010101-010105.mp4.partial", false, false, false},
        {gallery / ".Tavo Music-010101-010106.mp4.partial", true, true, false},
        {gallery / ".holiday.mp4.partial", true, false, false},
        {out / ".out.mp4.partial-999999-0", true, false, true},
        {out / ".notes.txt.partial", true, false, false},
        {std::filesystem::path("/tmp") / unheld_scratch, true, false, true},
    };
    for (const std::filesystem::path& folder : {data, gallery, out}) {
        std::filesystem::create_directories(folder);
    }
    // The holds last as long as this vector, so it is declared outside the loop and stays alive
    // through both renders. Were they let go earlier, the held files would be swept like the rest.
    std::vector<FileHold> holds;
    for (const auto& each : cases) {
        // A scratch folder is a whole directory with files in it, so this row tests that it is
        // removed with its contents. The other rows are single files.
        if (each.file.parent_path() == "/tmp") {
            std::filesystem::create_directories(each.file / "gallery");
            std::ofstream(each.file / "preferences.sqlite3") << "left by a killed render";
        } else {
            std::ofstream(each.file) << "left by a killed render";
        }
        if (each.old) {
            age_everything(each.file);
            // Needed as well as the call above, which changes what is inside a folder but neither
            // the folder itself nor a plain file. It comes after the contents were made, because
            // creating them renews the folder's time.
            std::filesystem::last_write_time(
                each.file, std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
        }
        if (each.held) {
            holds.push_back(FileHold::open(each.file, false));
        }
    }
    // Two runs, because the sweep depends on the flags: the first one clears the data folder it is
    // given, and the second, with no --data-dir, looks through the scratch folders in /tmp.
    for (const char* data_flag : {"--data-dir", ""}) {
        std::string flags = "--photo " + sample_photo(1) + " --song " +
                            (samples / "song.wav").string() +
                            " --start 0 --end 1 --quality 360 --gallery " + gallery.string() +
                            " -y -o " + (out / "out.mp4").string();
        if (*data_flag) {
            flags += std::string(" ") + data_flag + " " + data.string();
        }
        // Both runs write to the same out.mp4, so the -y among the flags is what lets the second
        // one through.
        testing::CommandResult run = render(flags, scratch);
        ASSERT_EQ(run.exit_code, 0) << errors(scratch);
    }
    for (const auto& each : cases) {
        // Checked after both runs, so a file that must stay has survived two sweeps.
        EXPECT_EQ(std::filesystem::exists(each.file), !each.removed) << each.file;
    }
    std::error_code ignored;
    // The sweep should have taken this folder already; it is removed here so that a failed test
    // leaves nothing in /tmp, and its being gone is no error.
    std::filesystem::remove_all(std::filesystem::path("/tmp") / unheld_scratch, ignored);
}

}  // namespace
}  // namespace tavo
