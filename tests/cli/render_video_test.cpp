// `tavo render --video` through the real executable: a template over a phone's rotated portrait
// video, exported with the song; the picture upright, moving and looping its trim without a
// stall; and the videos and flags it refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "platform/audio/audio_clip.hpp"
#include "platform/video/video_decoder.hpp"
#include "tests/files/temporary_folder.hpp"
#include "tests/record/mp4_probe.hpp"
#include "tests/support/bundled_samples.hpp"
#include "tests/support/run_command.hpp"
#include "tests/support/sound_envelope.hpp"
#include "tests/video/clip_maker.hpp"

namespace tavo {
namespace {

using testing::TemporaryFolder;

const std::filesystem::path& build = testing::build_folder;
const std::filesystem::path& samples = testing::samples_folder;

struct Rendered {
    int exit_code = -1;
    std::string errors;
};

Rendered render(const std::string& flags, const TemporaryFolder& scratch) {
    const std::filesystem::path errors = scratch.path() / "errors.txt";
    testing::CommandResult run = testing::run_command((build / "tavo").string() + " render " +
                                                      flags + " 2>" + errors.string());
    std::ifstream file(errors);
    return {run.exit_code, {std::istreambuf_iterator<char>(file), {}}};
}

// A phone's portrait video: 6 s at 30 fps, key frames every 2 s, with its own tone, stored
// sideways with a display matrix that turns it upright. Upright it is red above and blue below,
// and a white bar 2 pixels wide stands at x = 30 + 2 * (N mod 60) in frame N: where the bar
// stands says which frame is shown.
std::string phone_video(testing::ClipMaker& clips) {
    const std::filesystem::path stored = clips.folder() / "stored.mp4";
    const std::string bar = "between(X\\,2*mod(N\\,60)+30\\,2*mod(N\\,60)+31)";
    const std::string command =
        "ffmpeg -v error -y -f lavfi -i \"color=c=black:s=180x320:r=30:d=6,format=gbrp,geq="
        "r='if(" +
        bar +
        "\\,255\\,if(lt(Y\\,H/2)\\,220\\,20))':"
        "g='if(" +
        bar +
        "\\,255\\,20)':"
        "b='if(" +
        bar +
        "\\,255\\,if(lt(Y\\,H/2)\\,20\\,220))',transpose=2\" "
        "-f lavfi -i sine=f=300:d=6 -c:v libx264 -g 60 -pix_fmt yuv420p -c:a aac -shortest " +
        stored.string();
    if (std::system(command.c_str()) != 0) {
        throw std::runtime_error("ffmpeg could not make the video");
    }
    return clips.with_display_rotation(stored.string(), "phone.mp4", 90);
}

// The source frame (N mod 60) a 720 x 1280 export shows: the brightest white column of a band
// near the bottom, where the template leaves the video alone; the video is four times as
// large as its source there.
int shown_frame(const PixelImage& image) {
    std::vector<int> whiteness(static_cast<std::size_t>(image.width), 0);
    for (int y = 1180; y < 1240; y += 4) {
        for (int x = 0; x < image.width; ++x) {
            const std::uint32_t pixel = image.pixels[static_cast<std::size_t>(y) * image.width +
                                                     static_cast<std::size_t>(x)];
            whiteness[static_cast<std::size_t>(x)] += static_cast<int>(
                std::min({(pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF, pixel & 0xFFu}));
        }
    }
    const auto brightest = std::max_element(whiteness.begin(), whiteness.end());
    const double column = static_cast<double>(brightest - whiteness.begin());
    return static_cast<int>(std::lround((column / 4 - 31) / 2));
}

struct Level {
    double red = 0, green = 0, blue = 0;
};

// The mean colour of a patch of a picture.
Level patch(const PixelImage& image, int left, int top, int size) {
    Level sum;
    for (int y = top; y < top + size; ++y) {
        for (int x = left; x < left + size; ++x) {
            const std::uint32_t pixel = image.pixels[static_cast<std::size_t>(y) * image.width +
                                                     static_cast<std::size_t>(x)];
            sum.red += (pixel >> 16) & 0xFF;
            sum.green += (pixel >> 8) & 0xFF;
            sum.blue += pixel & 0xFF;
        }
    }
    const double count = static_cast<double>(size) * size;
    return {sum.red / count, sum.green / count, sum.blue / count};
}

TEST(RenderVideo, ATemplateOverARotatedPhoneVideoIsUprightMovesAndLoopsWithTheSong) {
    TemporaryFolder scratch;
    testing::ClipMaker clips;
    const std::string video = phone_video(clips);
    const std::filesystem::path out = scratch.path() / "out.mp4";
    const std::string song = (samples / "song.wav").string();
    // A 2 s trim that starts between key frames, wrapping ten times over 22 s of the song.
    Rendered run = render("--video " + video + " --video-start 1000 --video-end 3000 --song " +
                              song + " --start 1 --end 23 --gallery " +
                              (scratch.path() / "gallery").string() + " -o " + out.string(),
                          scratch);
    ASSERT_EQ(run.exit_code, 0) << run.errors;

    testing::ProbedFile file = testing::probe_mp4(out.string());
    const testing::ProbedStream* picture = file.find("video");
    const testing::ProbedStream* sound = file.find("audio");
    ASSERT_NE(picture, nullptr);
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(picture->codec, "h264");
    EXPECT_EQ(sound->codec, "aac");
    EXPECT_EQ(picture->width, 720);
    EXPECT_EQ(picture->height, 1280);
    EXPECT_NEAR(picture->duration_seconds, 22, 1.0 / 30 + 1e-6) << "as long as the song trim";
    audio::AudioClip made = audio::AudioClip::decode_file(out.string());
    audio::AudioClip original = audio::AudioClip::decode_file(song);
    EXPECT_GT(
        testing::correlation(testing::envelope(made, 0, 8), testing::envelope(original, 1, 8)), 0.8)
        << "the sound is the song from 1 s, not the video's tone";

    // Frame by frame: red above and blue below at the frame's left edge, where the template
    // leaves the video alone, and the source frame the bar names.
    VideoDecoder decoder(out.string());
    std::vector<int> source_frames;
    int upright = 0, frames = 0;
    while (std::optional<DecodedFrame> frame = decoder.next_frame()) {
        const PixelImage& image = *frame->image;
        const Level top = patch(image, 8, 200, 16);
        const Level bottom = patch(image, 8, 1060, 16);
        upright += top.red > top.blue + 100 && bottom.blue > bottom.red + 100;
        source_frames.push_back(shown_frame(image));
        ++frames;
    }
    ASSERT_EQ(frames, 660);
    EXPECT_EQ(upright, frames) << "red above, blue below: the phone's turn is applied";

    // The trim is source frames 30 to 89, named 30..59 then 0..29: each exported frame shows the
    // next one, and after 29 the trim starts again at 30.
    int wraps = 0, repeats = 0, skips = 0;
    for (std::size_t i = 1; i < source_frames.size(); ++i) {
        const int step = (source_frames[i] - source_frames[i - 1] + 60) % 60;
        wraps += source_frames[i - 1] == 29 && source_frames[i] == 30;
        repeats += step == 0;
        skips += step > 1;
    }
    EXPECT_EQ(source_frames.front(), 30) << "the export starts at the trim start";
    EXPECT_EQ(wraps, 10) << "eleven laps of the 2 s trim in 22 s";
    EXPECT_LE(repeats, wraps) << "at most one repeated frame a wrap";
    EXPECT_EQ(skips, 0) << "no frame of the trim left out";
}

TEST(RenderVideo, VideosAndFlagsItCannotHonourAreRefusedNamingThem) {
    TemporaryFolder scratch;
    testing::ClipMaker clips;
    const std::string good = clips.counting_clip("good.mp4", "libx264", 64, 112, 30, 30);
    const std::string empty = clips.file_with("empty.mp4", "");
    const std::string noise = clips.file_with("noise.mp4", std::string(20000, '\x5a'));
    const std::string picture = testing::sample_photo(1);
    const std::string song = (samples / "song.mp3").string();
    const std::string out = " -o " + (scratch.path() / "out.mp4").string();
    const struct {
        std::string flags;
        int exit_code;
        std::string said;
    } cases[] = {
        {"--video " + empty, 1, "cannot play the video " + empty},
        {"--video " + noise, 1, "cannot play the video " + noise},
        {"--video " + picture, 1, "cannot play the video " + picture},
        {"--video " + song, 1, "cannot play the video " + song},
        {"--video " + good + " --video-start 5000", 1,
         "--video-start 5000 is past the end of the video " + good},
        {"--video " + good + " --ratio 16:9", 2, "9:16, 4:5 or 1:1"},
        {"--video " + good + " --video-start 800 --video-end 200", 2, "--video-end must come"},
        {"--video " + good + " --fit wide", 2, "one of fit, fill, stretch"},
        {"--video " + good + " --photo " + picture, 2, "not both"},
        {"--fit fill --photo " + picture, 2, "--fit needs --video"},
        {"--video " + good + " --effect 99", 1, "--effect 99: the catalogue has"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        Rendered run = render(c.flags + out, scratch);
        EXPECT_EQ(run.exit_code, c.exit_code) << run.errors;
        EXPECT_NE(run.errors.find(c.said), std::string::npos) << run.errors;
        EXPECT_FALSE(std::filesystem::exists(scratch.path() / "out.mp4"));
    }
}

}  // namespace
}  // namespace tavo
