/*
 * Runs the video decoder on small clips made on the spot and checks the frames it hands out: their
 * order, times, size, turn and colours. The pictures carry the evidence: a counting clip tells the
 * frame number by its red level, and a corner clip tells by its red square which way up it is.
 * Most tests open a decoder, set a position or size limit if they need one, then pull frames until
 * none is left. Damaged, cut and unusable files are covered too: the first two must still give
 * frames, the last must fail on opening with a message naming the file.
 */
#include "platform/video/video_decoder.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "tests/video/clip_maker.hpp"

namespace tavo {
namespace {

using testing::ClipMaker;
using testing::red_of;

// Pulls frames from the decoder's current position to its end, so a second call gives nothing
// unless a seek comes between.
std::vector<DecodedFrame> all_frames(VideoDecoder& decoder) {
    std::vector<DecodedFrame> frames;
    while (auto frame = decoder.next_frame()) {
        frames.push_back(*frame);
        if (frames.size() > 1000) {
            break;  // a decoder that never ends is a failure, not a hang
        }
    }
    return frames;
}

// Which frame of a counting clip a picture shows, from its red level.
int frame_number(const PixelImage& image) {
    // A counting frame has one colour all over, so one pixel stands for the picture. The image
    // must not be empty.
    const int red = red_of(image.pixels[image.pixels.size() / 2]);
    // Rounds to the nearest multiple of 20, since encoding may shift the level a little: reds 90
    // to 109 all give 5. Levels stop at 255, so a counting clip can tell frames 0 to 12 apart and
    // no more.
    return (red + 10) / 20;
}

struct CodecCase {
    const char* name;
    const char* encoder;
    // What the decoder's codec name must begin with; more text may follow it.
    const char* codec;
};

class DecodesCodec : public ::testing::TestWithParam<CodecCase> {};

// Ten frames at 10 fps make a clip of 1000 ms, with frame N starting at N * 100 ms. The test reads
// it through once, then seeks on the same decoder, which by then has run out of frames.
TEST_P(DecodesCodec, EveryFrameInOrderUprightAndOpaque) {
    const CodecCase& c = GetParam();
    // An ffmpeg built without this encoder cannot make the clip, so the case is skipped instead of
    // failing. GTEST_SKIP leaves the test at once.
    if (!ClipMaker::has_encoder(c.encoder)) {
        GTEST_SKIP() << "ffmpeg has no " << c.encoder;
    }
    ClipMaker maker;
    const std::string path = maker.counting_clip("clip.mp4", c.encoder, 64, 48, 10, 10);
    VideoDecoder decoder(path);
    EXPECT_EQ(decoder.codec_name().find(c.codec), 0u) << decoder.codec_name();
    EXPECT_EQ(decoder.width(), 64);
    EXPECT_EQ(decoder.height(), 48);
    EXPECT_EQ(decoder.rotation_degrees(), 0);
    EXPECT_NEAR(decoder.duration_ms(), 1000, 1);

    const std::vector<DecodedFrame> frames = all_frames(decoder);
    // Must stop the test on a mismatch, as the loop below takes its expected times and numbers
    // from the index.
    ASSERT_EQ(frames.size(), 10u);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const DecodedFrame& frame = frames[i];
        EXPECT_EQ(frame.time_ms, static_cast<std::int64_t>(i) * 100);
        EXPECT_EQ(frame.duration_ms, 100);
        ASSERT_EQ(frame.image->width, 64);
        ASSERT_EQ(frame.image->height, 48);
        EXPECT_EQ(frame_number(*frame.image), static_cast<int>(i));
        for (std::uint32_t pixel : frame.image->pixels) {
            // ASSERT ends the test at the first bad pixel; EXPECT could print a failure for each
            // of the 3072 pixels in a frame.
            ASSERT_EQ(testing::alpha_of(pixel), 255);
        }
    }
    // 550 ms falls inside frame 5, which covers 500 to 600 ms. The seek gives that whole frame
    // with its own start time, not the time asked for.
    decoder.seek(550);
    const auto after_seek = decoder.next_frame();
    ASSERT_TRUE(after_seek);
    EXPECT_EQ(after_seek->time_ms, 500);
    EXPECT_EQ(frame_number(*after_seek->image), 5);
}

// If sound packets were taken for pictures or upset the order, the count of 10 or the red levels
// would be off.
TEST(DecoderSound, ASoundTrackBesideThePicturesIsIgnored) {
    ClipMaker maker;
    const std::string path =
        maker.counting_clip("phone.mp4", "libx264", 64, 48, 10, 10, /*with_sound=*/true);
    VideoDecoder decoder(path);
    const std::vector<DecodedFrame> frames = all_frames(decoder);
    ASSERT_EQ(frames.size(), 10u);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(frame_number(*frames[i].image), static_cast<int>(i));
    }
}

INSTANTIATE_TEST_SUITE_P(Inputs, DecodesCodec,
                         ::testing::Values(CodecCase{"H264", "libx264", "h264"},
                                           CodecCase{"HEVC", "libx265", "hevc"},
                                           CodecCase{"VP9", "libvpx-vp9", "vp9"}),
                         [](const auto& info) { return std::string(info.param.name); });

struct RotationCase {
    const char* name;
    double matrix_degrees;  // the turn stored in the file's display matrix
    // Counted from 0 to 359, so a stored turn of -90 is reported as 270.
    int clockwise;          // the turn that shows it upright
    // Where the red square, stored at the top left, must show up once the frame is upright. A
    // quarter turn clockwise takes it to the top right, a half turn to the bottom right and three
    // quarters to the bottom left.
    bool red_at_right;
    bool red_at_bottom;
};

class AppliesRotation : public ::testing::TestWithParam<RotationCase> {};

// The size is checked twice: as the decoder reports it before decoding, and on the picture itself.
// The two must agree, since callers may lay out the video before its first frame arrives.
TEST_P(AppliesRotation, FramesComeOutUpright) {
    const RotationCase& c = GetParam();
    ClipMaker maker;
    const std::string plain = maker.corner_clip("plain.mp4", 64, 32);
    const std::string path = maker.with_display_rotation(plain, "turned.mp4", c.matrix_degrees);
    VideoDecoder decoder(path);
    EXPECT_EQ(decoder.rotation_degrees(), c.clockwise);
    // Quarter and three-quarter turns exchange width and height: 64 x 32 becomes 32 x 64.
    const bool swapped = c.clockwise % 180 != 0;
    EXPECT_EQ(decoder.width(), swapped ? 32 : 64);
    EXPECT_EQ(decoder.height(), swapped ? 64 : 32);

    const auto frame = decoder.next_frame();
    ASSERT_TRUE(frame);
    const PixelImage& image = *frame->image;
    ASSERT_EQ(image.width, decoder.width());
    ASSERT_EQ(image.height, decoder.height());
    // Probes two pixels in from the edges, well inside the 8 x 8 square and clear of its blurred
    // border. For the quarter turn the picture is 32 pixels wide, so x is 29 and y is 2.
    const int x = c.red_at_right ? image.width - 3 : 2;
    const int y = c.red_at_bottom ? image.height - 3 : 2;
    EXPECT_GT(red_of(image.row(y)[x]), 200);
    EXPECT_LT(testing::blue_of(image.row(y)[x]), 60);
    // The opposite corner stays blue.
    const std::uint32_t opposite = image.row(image.height - 1 - y)[image.width - 1 - x];
    EXPECT_LT(red_of(opposite), 60);
    EXPECT_GT(testing::blue_of(opposite), 200);
}

INSTANTIATE_TEST_SUITE_P(DisplayMatrix, AppliesRotation,
                         ::testing::Values(RotationCase{"None", 0, 0, false, false},
                                           RotationCase{"Quarter", 90, 90, true, false},
                                           RotationCase{"Half", 180, 180, true, true},
                                           RotationCase{"ThreeQuarters", -90, 270, false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Frames let go of come back as the buffers of later ones; frames still held must keep their
// pictures, and a reused buffer must show its new frame whole, turned or not.
class ReusesFrameBuffers : public ::testing::TestWithParam<int> {};

// Frames 0, 3, 6 and 9 stay in held while the others are let go at the end of each pass, so kept
// and returned buffers mix during decoding. The held ones are looked at again only after the last
// frame, when any overwriting would have happened.
TEST_P(ReusesFrameBuffers, HeldFramesKeepTheirPicturesAndReusedOnesShowTheirOwn) {
    const int degrees = GetParam();
    ClipMaker maker;
    std::string path = maker.counting_clip("count.mp4", "libx264", 64, 48, 10, 12);
    // Both forms matter: with 0 the clip is decoded as it is, with 90 each frame has to be turned
    // on its way into the buffer.
    if (degrees != 0) {
        path = maker.with_display_rotation(path, "turned.mp4", degrees);
    }
    VideoDecoder decoder(path);
    std::vector<DecodedFrame> held;
    int decoded = 0;
    while (auto frame = decoder.next_frame()) {
        const PixelImage& image = *frame->image;
        ASSERT_EQ(image.width, decoder.width());
        ASSERT_EQ(image.height, decoder.height());
        // Every corner, so that a turned frame written over only in part would show.
        for (const std::uint32_t pixel : {image.row(0)[0], image.row(0)[image.width - 1],
                                          image.row(image.height - 1)[0], image.pixels.back()}) {
            // The same rounding as in frame_number, applied to each corner. A corner left over
            // from an earlier frame would give a lower number than decoded.
            EXPECT_EQ((red_of(pixel) + 10) / 20, decoded) << "frame " << decoded;
        }
        if (decoded % 3 == 0) {
            held.push_back(*frame);
        }
        ++decoded;
    }
    // Guards the check below and the loop above: with no frames at all, both would pass without
    // testing anything.
    ASSERT_EQ(decoded, 12);
    for (std::size_t i = 0; i < held.size(); ++i) {
        // Every third frame was kept, so held[2] must still show frame 6.
        EXPECT_EQ(frame_number(*held[i].image), static_cast<int>(i) * 3);
    }
}

INSTANTIATE_TEST_SUITE_P(Turns, ReusesFrameBuffers, ::testing::Values(0, 90),
                         [](const auto& info) { return "Turned" + std::to_string(info.param); });

// Makes one 12-frame clip for the whole suite, as encoding is slow next to decoding. Each test
// opens its own decoder on it, so no read position carries over from one test to the next.
class DecoderSeek : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        maker_ = new ClipMaker;
        path_ = maker_->counting_clip("count.mp4", "libx264", 64, 48, 10, 12);
    }
    static void TearDownTestSuite() {
        delete maker_;
        maker_ = nullptr;
    }
    // Kept until the suite ends, because path_ lies in this maker's folder.
    static inline ClipMaker* maker_ = nullptr;
    static inline std::string path_;
};

// One decoder serves all the targets, so it has to jump backwards as well as forwards, and from
// wherever the last case left it. A frame owns its start time but not its end: 99 ms still gives
// frame 0, while 100 ms gives frame 1. Targets below zero count as zero.
TEST_F(DecoderSeek, LandsOnTheFrameShowingThatTime) {
    VideoDecoder decoder(path_);
    const struct {
        std::int64_t target_ms;
        int frame;
    } cases[] = {{550, 5}, {0, 0}, {1150, 11}, {300, 3}, {99, 0}, {100, 1}, {-40, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target_ms);
        decoder.seek(c.target_ms);
        const auto frame = decoder.next_frame();
        ASSERT_TRUE(frame);
        EXPECT_EQ(frame->time_ms, c.frame * 100);
        EXPECT_EQ(frame_number(*frame->image), c.frame);
        const auto after = decoder.next_frame();
        // Decoding must go on from the target without a gap or a repeat. Frame 11 is the last one,
        // so nothing is asked about what follows it.
        if (c.frame < 11) {
            ASSERT_TRUE(after);
            EXPECT_EQ(frame_number(*after->image), c.frame + 1);
        }
    }
}

TEST_F(DecoderSeek, RestartsAfterTheEnd) {
    VideoDecoder decoder(path_);
    EXPECT_EQ(all_frames(decoder).size(), 12u);
    // Asking again after the end keeps giving nothing; only a seek brings frames back.
    EXPECT_FALSE(decoder.next_frame());
    decoder.seek(0);
    EXPECT_EQ(all_frames(decoder).size(), 12u);
}

// The clip lasts 1200 ms. The decoder does not fall back to the last frame for a later target.
TEST_F(DecoderSeek, PastTheEndGivesNothing) {
    VideoDecoder decoder(path_);
    decoder.seek(5000);
    EXPECT_FALSE(decoder.next_frame());
}

// The busy clip has its moov atom, which holds the index, at the front. The first half of the file
// therefore still opens, and what is missing is frame data. The decoder has to treat that as an
// early end and not as an error.
TEST(DecoderDamage, TruncatedFileEndsEarlyWithoutFailing) {
    ClipMaker maker;
    const std::string whole = maker.busy_clip("whole.mp4", 160, 120, 10, 30);
    const std::string cut = maker.truncated(whole, "cut.mp4", 0.5);
    VideoDecoder decoder(cut);
    const std::vector<DecodedFrame> frames = all_frames(decoder);
    EXPECT_GT(frames.size(), 0u);
    EXPECT_LT(frames.size(), 30u);
    EXPECT_FALSE(decoder.next_frame());
}

// Overwrites the bytes from 40 % to 60 % of the file, which hits frame data since the index sits
// at the front. How many frames survive depends on how the decoder recovers, so the count is only
// bounded.
TEST(DecoderDamage, DamagedFramesInTheMiddleAreGotThrough) {
    ClipMaker maker;
    const std::string whole = maker.busy_clip("whole.mp4", 160, 120, 10, 30);
    const std::string damaged = maker.corrupted(whole, "damaged.mp4");
    VideoDecoder decoder(damaged);
    const std::vector<DecodedFrame> frames = all_frames(decoder);
    EXPECT_GT(frames.size(), 10u) << "the frames before and after the damage still come";
    EXPECT_LE(frames.size(), 30u);
    for (std::size_t i = 1; i < frames.size(); ++i) {
        // Strictly rising times: recovering from damage must neither repeat a frame nor step back.
        EXPECT_GT(frames[i].time_ms, frames[i - 1].time_ms);
    }
    EXPECT_FALSE(decoder.next_frame());
}

struct BadFileCase {
    const char* name;
    // Must occur somewhere in the error message.
    const char* expected_words;
};

class RejectsBadFile : public ::testing::TestWithParam<BadFileCase> {};

// The case's name decides which file is made, so a new row also needs its own branch here; without
// one the path would stay empty.
TEST_P(RejectsBadFile, WithAReadableReason) {
    const BadFileCase& c = GetParam();
    ClipMaker maker;
    std::string path;
    const std::string kind = c.name;
    if (kind == "Missing") {
        path = (maker.folder() / "nowhere.mp4").string();
    } else if (kind == "Empty") {
        path = maker.file_with("empty.mp4", "");
    } else if (kind == "Text") {
        path = maker.file_with("notes.mp4", "these are not the frames you are looking for\n");
    } else if (kind == "AudioOnly") {
        path = maker.audio_only("tone.m4a");
    } else if (kind == "HeaderOnly") {
        // Makes a valid clip first and keeps only its first 2 %, too little to open it as a video.
        path =
            maker.truncated(maker.counting_clip("c.mp4", "libx264", 64, 48, 10, 5), "h.mp4", 0.02);
    }
    try {
        VideoDecoder decoder(path);
        // Reached only if the constructor did not throw. FAIL records the failure and returns, so
        // the handler below does not see it.
        FAIL() << "opened " << path;
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find(c.expected_words), std::string::npos)
            << error.what();
        // The message must hold the full path, so that a log line alone tells which file was
        // refused.
        EXPECT_NE(std::string(error.what()).find(path), std::string::npos) << error.what();
    }
}

// The rows with a lone quote mark do not pin the wording of the reason, only that something is
// quoted; the path check covers the rest.
INSTANTIATE_TEST_SUITE_P(Files, RejectsBadFile,
                         ::testing::Values(BadFileCase{"Missing", "cannot open"},
                                           BadFileCase{"Empty", "'"}, BadFileCase{"Text", "'"},
                                           BadFileCase{"AudioOnly", "no video stream"},
                                           BadFileCase{"HeaderOnly", "'"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tavo

namespace tavo {
namespace {

// Frames for a small box are made small while decoding: within the limit, in their shape,
// upright, and standing for the whole video.
TEST(DecoderSizeLimit, FramesComeOutWithinTheLimitKeepingTheirShape) {
    ClipMaker maker;
    // The scale is the smaller of the two limit ratios, taken on the upright size, and does not go
    // above 1. 1000 x 1000 within 720 x 405 gives 405 x 405, and 640 x 360 stays as it is within
    // 720 x 1280. A limit of 0 x 0 means none.
    const struct {
        int width, height;  // stored
        int rotation;
        int limit_width, limit_height;
        int out_width, out_height;  // upright
    } cases[] = {
        {3840, 2160, 0, 720, 405, 720, 405},    {1080, 1920, 0, 720, 1280, 720, 1280},
        {1920, 1080, 90, 720, 1280, 720, 1280}, {640, 360, 0, 720, 1280, 640, 360},
        {1080, 1920, 0, 0, 0, 1080, 1920},      {1000, 1000, 0, 720, 405, 405, 405},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " turned " +
                     std::to_string(c.rotation));
        std::string clip = maker.counting_clip("limit.mp4", "libx264", c.width, c.height, 30, 3);
        if (c.rotation != 0) {
            // Written under another name, because the source clip is still being read while the
            // turned copy is made.
            clip = maker.with_display_rotation(clip, "limit_turned.mp4", c.rotation);
        }
        VideoDecoder decoder(clip);
        // Given in upright terms: the 1920 x 1080 clip turned by 90 is 1080 x 1920 upright and
        // comes out as 720 x 1280.
        decoder.set_size_limit(c.limit_width, c.limit_height);
        std::vector<DecodedFrame> frames = all_frames(decoder);
        ASSERT_EQ(frames.size(), 3u);
        for (const DecodedFrame& frame : frames) {
            EXPECT_EQ(frame.image->width, c.out_width);
            EXPECT_EQ(frame.image->height, c.out_height);
            // The pixel size follows the limit, while the logical size must match the size the
            // decoder reports for the video.
            EXPECT_EQ(frame.image->logical_width, decoder.width());
            EXPECT_EQ(frame.image->logical_height, decoder.height());
        }
        EXPECT_EQ(frame_number(*frames[2].image), 2) << "the picture is the frame's";
    }
}

// Shrinking keeps each colour where it was, and a new limit between frames takes effect on
// the next one.
TEST(DecoderSizeLimit, ShrunkFramesKeepTheirColoursInPlaceAsTheLimitChanges) {
    ClipMaker maker;
    VideoDecoder decoder(maker.corner_clip("corner.mp4", 128, 64));
    // The red corner is 8 pixels wide in the 128 x 64 clip and shrinks with it: within 32 x 32 the
    // scale is 1/4, so the frame is 32 x 16 and the corner 2 pixels. The steps go down, back to
    // full size and down again without a seek, so each uses the next frame.
    const struct {
        int limit_width, limit_height;
        int out_width, out_height;
        int red_square;  // side of the red corner in the frame
    } steps[] = {{64, 32, 64, 32, 4}, {32, 32, 32, 16, 2}, {0, 0, 128, 64, 8}, {64, 64, 64, 32, 4}};
    for (const auto& step : steps) {
        SCOPED_TRACE(std::to_string(step.limit_width) + "x" + std::to_string(step.limit_height));
        decoder.set_size_limit(step.limit_width, step.limit_height);
        std::optional<DecodedFrame> frame = decoder.next_frame();
        ASSERT_TRUE(frame);
        const PixelImage& image = *frame->image;
        ASSERT_EQ(image.width, step.out_width);
        ASSERT_EQ(image.height, step.out_height);
        // The middle of the red corner: pixel 4 at full size, pixel 1 at a quarter.
        const std::uint32_t corner = image.row(step.red_square / 2)[step.red_square / 2];
        // Looser bounds than for unscaled frames, as shrinking mixes some of the blue neighbours
        // into so small a square.
        EXPECT_GT(red_of(corner), 180);
        EXPECT_LT(testing::blue_of(corner), 80);
        for (const std::uint32_t far :
             {image.row(image.height - 1)[image.width - 1], image.row(0)[image.width - 1],
              image.row(image.height - 1)[0]}) {
            EXPECT_LT(red_of(far), 60);
            EXPECT_GT(testing::blue_of(far), 200);
        }
    }
}

// A phone's video drawn at two thirds of its size (1080 x 1920 at 720 x 1280) takes its own
// road: every plane keeps its colours in place, the red corner's edges included.
TEST(DecoderSizeLimit, TwoThirdsKeepsColoursInPlaceInEveryPlane) {
    ClipMaker maker;
    for (const int rotation : {0, 90}) {
        SCOPED_TRACE("turned " + std::to_string(rotation));
        std::string clip = maker.corner_clip("corner.mp4", 96, 48);
        if (rotation != 0) {
            clip = maker.with_display_rotation(clip, "corner_turned.mp4", rotation);
        }
        VideoDecoder decoder(clip);
        // The limit applies to the upright picture, so its sides are exchanged for the turned
        // clip. Both runs shrink 96 x 48 by exactly 2/3, to 64 x 32 before the turn.
        decoder.set_size_limit(rotation == 0 ? 64 : 32, rotation == 0 ? 32 : 64);
        std::optional<DecodedFrame> frame = decoder.next_frame();
        ASSERT_TRUE(frame);
        const PixelImage& image = *frame->image;
        ASSERT_EQ(image.width, rotation == 0 ? 64 : 32);
        ASSERT_EQ(image.height, rotation == 0 ? 32 : 64);
        // The pixel at (x, y) of the 64 x 32 picture before its turn.
        auto at = [&](int x, int y) {
            // A clockwise quarter turn makes the old row x-distance the new row, and the old top
            // edge the right side. The top-left pixel (0, 0) is found at row 0, column 31, and
            // (63, 31) at row 63, column 0.
            return rotation == 0 ? image.row(y)[x] : image.row(x)[image.width - 1 - y];
        };
        // The 8 x 8 red corner ends 5 1/3 pixels in (its colour, stored at half the size,
        // reaches a pixel further): pixel 4 is red, pixel 6 blue.
        for (const std::uint32_t red : {at(2, 2), at(4, 2), at(2, 4)}) {
            EXPECT_GT(red_of(red), 180);
            EXPECT_LT(testing::blue_of(red), 80);
        }
        for (const std::uint32_t blue :
             {at(6, 2), at(2, 6), at(8, 8), at(63, 0), at(0, 31), at(63, 31)}) {
            // The first two points lie just past the red edge, one to the right and one below, so
            // colour smeared or shifted by a pixel or two shows up there. The others are further
            // off, three of them the far corners.
            EXPECT_LT(red_of(blue), 60);
            EXPECT_GT(testing::blue_of(blue), 200);
        }
    }
}

}  // namespace
}  // namespace tavo
