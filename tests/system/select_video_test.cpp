// The video background in the real preview scene, through the real player: loading, the trim
// loop, the three scale modes with their sizes, the zoom range sent to the host, clearing, and
// the payloads and files it refuses.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "app/export_controller.hpp"
#include "platform/movie/video_player.hpp"
#include "preview/setting_controller.hpp"
#include "template/template_loader.hpp"
#include "tests/support/system_harness.hpp"
#include "tests/video/clip_maker.hpp"
#include "videobackground/select_video.hpp"
#include "videobackground/vcr.hpp"

namespace tavo {
namespace {

using testing::ClipMaker;
using testing::SystemHarness;

// Fixture for the cases below. A case starts with a fresh data folder, a fresh harness and the
// preview scene loaded; the clip folder is shared by the whole suite, because encoding is slow.
// Payloads go in as host messages, and the results are read from the scene's singletons, the
// recorded host calls and the log.
class VideoBackground : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { clips_ = new ClipMaker; }
    static void TearDownTestSuite() {
        delete clips_;
        clips_ = nullptr;
    }

    // A short clip of that size (three frames at 30 fps), made once per size.
    static std::string clip(int width, int height) {
        // The file name doubles as the cache key: 1080 by 1920 becomes "1080x1920.mp4", and a
        // second request finds that file and skips the encoder. Clips from here are therefore
        // shared between cases and must not be altered in place; damaged variants are made under
        // names of their own.
        const std::string name = std::to_string(width) + "x" + std::to_string(height) + ".mp4";
        const std::filesystem::path path = clips_->folder() / name;
        if (!std::filesystem::exists(path)) {
            return clips_->counting_clip(name, "libx264", width, height, 30, 3);
        }
        return path.string();
    }

    void SetUp() override {
        // The accessors below dereference singletons that belong to this scene, so the scene has
        // to be loaded before a test body touches them.
        system_.engine().load_scene("_PreviewScreen");
        system_.engine().run_frames(2);
    }

    ExportController& state() { return *ExportController::instance; }
    SelectVideo& selector() { return *SelectVideo::instance; }
    SettingController& controller() { return *SettingController::instance; }
    bool loading_shown() { return controller()._MyLoadingPanel->active_self(); }

    // Sends a video payload and runs until its playback has started (the zoom range went out)
    // or until the load gave up; answers whether it plays.
    bool load(const std::string& payload) {
        // Host calls and log lines pile up over a whole test, so success and refusal are
        // recognised by growth over these two counts. Both are taken before the message is sent;
        // counted later, an answer that came at once would look like old history and the wait
        // would run to its limit.
        const std::size_t zooms = system_.calls_named("VideoZoomSliderValue").size();
        const std::size_t refusals = failures();
        system_.send("SelectVideo", "LoadVideoToLyrics", payload);
        system_.run_until(
            [&] {
                return system_.calls_named("VideoZoomSliderValue").size() > zooms ||
                       failures() > refusals;
            },
            600);
        // The zoom message decides the answer. A refusal gives false, and so does a wait that ends
        // with neither count grown, so a false result alone does not prove that an error was
        // logged.
        return system_.calls_named("VideoZoomSliderValue").size() > zooms;
    }
    std::size_t failures() const {
        std::size_t count = 0;
        for (const std::string& line : system_.log()) {
            // The comparison adds 0 or 1, so a line counts once even if the marker appears in it
            // twice.
            count += line.find("Video Load Error === ") != std::string::npos;
        }
        return count;
    }
    Vec2 size_of(const Ref<RawImage>& box) { return box->game_object().rect.size_delta; }
    bool shown(const Ref<RawImage>& box) { return box->game_object().active_self(); }
    // Adds up the players below the living root objects of the active scene. A root that has been
    // destroyed but is still listed is skipped, so a replaced player does not count.
    int live_players() {
        int count = 0;
        for (const auto& object : system_.engine().active_scene()->roots()) {
            if (object->alive()) {
                count +=
                    static_cast<int>(object->get_components_in_children<VideoPlayer>(true).size());
            }
        }
        return count;
    }

    static inline ClipMaker* clips_ = nullptr;
    // Must stay declared before system_: members are built in declaration order and the harness
    // takes this folder's path. On the way out the order reverses, so the harness is gone before
    // the folder is removed.
    tavo::testing::TemporaryFolder data_;
    // The 30 sets the pace of the frames: the loop test below counts 4 * 30 steps as four seconds.
    SystemHarness system_{data_.path(), 30};
};

TEST_F(VideoBackground, FitModeSizesTheBoxAndBackdropAndSendsTheZoomRange) {
    // In the first row 1080x1920 at size "0" is fitted to a width of 720, which gives a height of
    // 720 * 1920 / 1080 = 1280. At size "1" the height of 900 limits the same video instead, so
    // its width is 900 * 1080 / 1920 = 506.25.
    const struct {
        int width, height;
        std::string size;
        Vec2 box;
        // 720 divided by the video's width, doubled in the rows of sizes "0" and "1" but not in
        // those of size "2": 1080 wide gives 1.333, and 648 wide at "2" gives 1.111.
        float backdrop_scale;
        // The lower end is the fit box's own side, its width where by_width is true and its height
        // otherwise. The upper end is 1.5 times that for the first row (1280 to 1920), but 1280
        // for the flat 405 high box and 720 for the 506.25 wide one.
        float min_zoom, max_zoom;
        bool by_width;
    } cases[] = {
        {1080, 1920, "0", {720, 1280}, 2 * 720.0f / 1080, 1280, 1920, false},
        {1920, 1080, "0", {720, 405}, 2 * 720.0f / 1080, 405, 1280, false},
        {600, 1000, "0", {720, 1200}, 2 * 720.0f / 600, 1200, 1800, false},
        {1080, 1920, "1", {506.25f, 900}, 2 * 720.0f / 1080, 506.25f, 720, true},
        {648, 720, "2", {648, 720}, 720.0f / 648, 648, 1080, true},
        {720, 720, "2", {720, 720}, 1, 720, 1080, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " at " + c.size);
        // The size code has to be in place before the payload is sent, since the box and the zoom
        // range are worked out during the load.
        state().CurrentSize = c.size;
        // The payload is path, start and end in milliseconds, split by question marks. Three
        // frames at 30 fps last 100 ms, so "?0?100" plays the whole clip.
        ASSERT_TRUE(load(clip(c.width, c.height) + "?0?100"));
        EXPECT_EQ(state()._ScaleMode, "ScaleToFit");
        EXPECT_TRUE(shown(selector()._SetOriginal));
        EXPECT_FALSE(shown(selector()._SetFitTOScale));
        EXPECT_FALSE(shown(selector()._SetStretch));
        EXPECT_EQ(size_of(selector()._SetOriginal), c.box);
        const Vec3 scale = selector().VideoRendererBack->game_object().transform.local_scale;
        EXPECT_FLOAT_EQ(scale.x, c.backdrop_scale);
        EXPECT_FLOAT_EQ(state()._VideoRendererBackScale.y, c.backdrop_scale);
        EXPECT_EQ(state()._VideoRendererBackHeightWight,
                  (Vec2{static_cast<float>(c.width), static_cast<float>(c.height)}));
        // The backdrop's rectangle keeps the video's own pixel size and the enlargement sits in
        // the scale alone: 1080 wide at 1.333 covers 1440.
        EXPECT_EQ(size_of(selector().VideoRendererBack), state()._VideoRendererBackHeightWight);
        EXPECT_FLOAT_EQ(controller().MinZoom, c.min_zoom);
        EXPECT_FLOAT_EQ(controller().MaxZoom, c.max_zoom);
        EXPECT_EQ(controller().ZoomDependencyOnWidth, c.by_width);
        EXPECT_EQ((Vec2{state().RawImageWidth, state().RawImageHeight}), c.box);
        // Earlier rows have left their calls in the record, so the last one belongs to this load.
        // The host gets the two limits as text, hence the conversion before comparing.
        const HostCall sent = system_.calls_named("VideoZoomSliderValue").back();
        ASSERT_EQ(sent.args.size(), 2u);
        EXPECT_FLOAT_EQ(std::stof(sent.args[0]), c.min_zoom);
        EXPECT_FLOAT_EQ(std::stof(sent.args[1]), c.max_zoom);
        EXPECT_FALSE(loading_shown());
        EXPECT_FALSE(TemplateLoader::instance->IsDataLoading);
        EXPECT_TRUE(controller()._FitToScreenbtn->active_self());
    }
}

TEST_F(VideoBackground, PhoneVideosPlayUprightWhateverTheirCodecContainerAndTurn) {
    // Stored sizes and turns as phones write them; what counts is the upright size.
    struct Source {
        std::string name;
        std::string encoder;
        int width, height;
        int turn;
        bool sound;
        int upright_width, upright_height;
    };
    // A quarter turn swaps the sides, so 1920x1080 stored with 90 or 270 must come out as
    // 1080x1920, while 180 leaves the size as stored. The row without a turn covers a picture
    // larger than the preview.
    std::vector<Source> sources = {
        {"upright.mp4", "libx264", 1920, 1080, 90, true, 1080, 1920},
        {"upside_down.mov", "libx264", 1080, 1920, 180, false, 1080, 1920},
        {"left.mov", "libx264", 1920, 1080, 270, true, 1080, 1920},
        {"uhd.mp4", "libx264", 3840, 2160, 0, false, 3840, 2160},
    };
    // These encoders are optional parts of an ffmpeg build, so their rows are added where the
    // encoder exists and the rest of the test still runs elsewhere.
    if (ClipMaker::has_encoder("libx265")) {
        sources.push_back({"hevc.mp4", "libx265", 1080, 1920, 0, true, 1080, 1920});
    }
    if (ClipMaker::has_encoder("libvpx-vp9")) {
        sources.push_back({"vp9.webm", "libvpx-vp9", 1920, 1080, 0, false, 1920, 1080});
    }
    state().CurrentSize = "0";
    for (const Source& source : sources) {
        SCOPED_TRACE(source.name);
        std::string path = clips_->counting_clip(source.name, source.encoder, source.width,
                                                 source.height, 30, 3, source.sound);
        // The turn is put on a second file made from the first, and path moves on to that copy.
        // Rows with turn 0 load the encoded clip directly.
        if (source.turn != 0) {
            path = clips_->with_display_rotation(path, "turned_" + source.name, source.turn);
        }
        ASSERT_TRUE(load(path + "?0?100"));
        EXPECT_EQ(state()._VideoRendererBackHeightWight,
                  (Vec2{static_cast<float>(source.upright_width),
                        static_cast<float>(source.upright_height)}));
        const Vec2 box = size_of(selector()._SetOriginal);
        EXPECT_FLOAT_EQ(box.x, 720);
        // For 1080x1920 upright this is 1280 and for 3840x2160 it is 405. Had the stored size been
        // used, the turned 1920x1080 clip would give 405 instead of 1280.
        EXPECT_FLOAT_EQ(box.y, 720.0f * source.upright_height / source.upright_width)
            << "a portrait video fits as portrait";
    }
    // A variable frame rate, as phones record in low light: frames 20 to 50 ms apart.
    const std::string variable = (clips_->folder() / "variable.mp4").string();
    // The sine term shifts the regular 33 ms spacing by up to about 10 ms either way, and vfr
    // keeps those uneven timestamps instead of evening them out. The exit code is asserted so that
    // a failed encode is not mistaken for a failed load.
    ASSERT_EQ(std::system(("ffmpeg -v error -y -f lavfi -i testsrc2=s=360x640:r=30:d=2 -vf "
                           "\"setpts='N/30/TB+0.01*sin(N)/TB'\" -fps_mode vfr -c:v libx264 "
                           "-pix_fmt yuv420p " +
                           variable)
                              .c_str()),
              0);
    ASSERT_TRUE(load(variable + "?200?1500"));
    VideoPlayer& player = *VCR::instance->_mediaPlayer;
    // Ninety steps are three seconds over a window of 1300 ms, so the playback has to pass the end
    // and return more than once. The start belongs to the window, the end does not.
    for (int frame = 0; frame < 90; ++frame) {
        system_.engine().step();
        EXPECT_GE(player.GetCurrentTimeMs(), 200);
        EXPECT_LT(player.GetCurrentTimeMs(), 1500);
    }
}

TEST_F(VideoBackground, OutsideTheServedSizesTheVideoStillPlaysAndTheHostHearsOfIt) {
    // 16:9 and a missing size code change no size, but the load finishes as any other.
    for (const char* size : {"3", ""}) {
        SCOPED_TRACE(size);
        state().CurrentSize = size;
        // Read before the load because the expected size is whatever the box had already, not a
        // fixed number. The load returning true is in itself the proof that the host received a
        // zoom range.
        const Vec2 before = size_of(selector()._SetOriginal);
        ASSERT_TRUE(load(clip(1080, 1920) + "?0?100"));
        EXPECT_EQ(size_of(selector()._SetOriginal), before);
        EXPECT_FALSE(loading_shown());
        EXPECT_FALSE(TemplateLoader::instance->IsDataLoading);
    }
}

TEST_F(VideoBackground, TheHostsZoomResizesTheFitBoxInProportion) {
    state().CurrentSize = "0";
    ASSERT_TRUE(load(clip(1920, 1080) + "?0?100"));
    // A 1920x1080 video at size "0" fits as 720x405 and zooms by height, so 810 means twice the
    // height and the width must double to 1440.
    system_.send("SettingController", "VideoSizeChange", "810");
    system_.engine().step();
    // By height: 810 high, as wide as the proportions of the box at zoom 1 say.
    EXPECT_EQ(size_of(selector()._SetOriginal), (Vec2{1440, 810}));
    EXPECT_EQ((Vec2{state().RawImageWidth, state().RawImageHeight}), (Vec2{1440, 810}));
}

TEST_F(VideoBackground, FillAndStretchBoxesFollowTheShapeAndTheSize) {
    // Fill keeps the video's proportions and lets it overhang: 1920x1080 at size "0" is 1280 high
    // and 1280 * 1920 / 1080 = 2275.56 wide. Stretch gives up the proportions, so 648x720 at "2"
    // becomes 720x720.
    const struct {
        int width, height;
        std::string size;
        std::string mode;
        Vec2 box;
    } cases[] = {
        {1080, 1920, "0", "Fill", {720, 1280}},    {1920, 1080, "0", "Fill", {2275.5557f, 1280}},
        {1080, 1920, "1", "Fill", {720, 1280}},    {1920, 1080, "2", "Fill", {1280, 720}},
        {720, 720, "0", "Fill", {1280, 1280}},     {720, 720, "1", "Fill", {900, 900}},
        {720, 720, "2", "Fill", {720, 720}},       {1920, 1080, "1", "Stretch", {720, 1280}},
        {1080, 1920, "0", "Stretch", {720, 1280}}, {648, 720, "2", "Stretch", {720, 720}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " at " + c.size +
                     " " + c.mode);
        state().CurrentSize = c.size;
        // A chosen mode survives a new load, so without this reset a row would start in the mode
        // the row before it left behind.
        state()._ScaleMode = "ScaleToFit";
        ASSERT_TRUE(load(clip(c.width, c.height) + "?0?100"));
        // The mode column is also the name of the method the message calls on SelectVideo. The
        // result is recorded under another name, so "Fill" must end up as "ScaleAndCrop".
        system_.send("SelectVideo", c.mode);
        system_.engine().step();
        const Ref<RawImage>& box =
            c.mode == "Fill" ? selector()._SetFitTOScale : selector()._SetStretch;
        EXPECT_TRUE(shown(box));
        EXPECT_FALSE(shown(selector()._SetOriginal));
        EXPECT_EQ(size_of(box), c.box);
        EXPECT_EQ(state()._ScaleMode, c.mode == "Fill" ? "ScaleAndCrop" : "StretchToFill");
        EXPECT_EQ(state()._VideoRendererBackScale, (Vec3{1, 1, 1}));
    }
}

TEST_F(VideoBackground, ModeButtonsCycleBackToFitAndTheModeOutlivesANewLoad) {
    state().CurrentSize = "0";
    ASSERT_TRUE(load(clip(1080, 1920) + "?0?100"));
    // Read in pairs with presses. A button's message moves on to the next mode, so pressing
    // "FitToScreen" gives "ScaleAndCrop", and three presses lead back to the fit mode.
    const char* expected_modes[] = {"ScaleAndCrop", "StretchToFill", "ScaleToFit"};
    const char* presses[] = {"FitToScreen", "Fill", "Stretch"};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(presses[i]);
        system_.send("SettingController", presses[i]);
        system_.engine().step();
        EXPECT_EQ(state()._ScaleMode, expected_modes[i]);
    }
    EXPECT_TRUE(controller()._FitToScreenbtn->active_self());
    EXPECT_FALSE(controller()._Fillbtn->active_self());
    EXPECT_FALSE(controller()._Stretchbtn->active_self());
    EXPECT_TRUE(shown(selector()._SetOriginal));

    // A new video keeps the mode recorded ...
    system_.send("SettingController", "FitToScreen");
    system_.engine().step();
    ASSERT_TRUE(load(clip(1920, 1080) + "?0?100"));
    EXPECT_EQ(state()._ScaleMode, "ScaleAndCrop");
    EXPECT_TRUE(shown(selector()._SetFitTOScale));
    // ... the zoom range still comes from the fit box ...
    EXPECT_FLOAT_EQ(controller().MinZoom, 405);
    // ... and after ClearVideo the next one starts in fit mode.
    system_.send("SelectVideo", "ClearVideo");
    system_.engine().step();
    EXPECT_FALSE(state().IsSelectedVideo);
    EXPECT_EQ(state().OriginalVidePath, "");
    EXPECT_FALSE(selector().VideoRenderer->active_self());
    EXPECT_FALSE(controller()._VideoPositionBtnParent->active_self());
    EXPECT_FALSE(controller()._FitToScreenbtn->active_self());
    EXPECT_TRUE(selector().LastMediaPlayer) << "the player stays until the next load";
    EXPECT_FALSE(VCR::instance->_mediaPlayer->IsPlaying()) << "but rests unseen";
    ASSERT_TRUE(load(clip(1080, 1920) + "?0?100"));
    EXPECT_EQ(state()._ScaleMode, "ScaleToFit");
    EXPECT_TRUE(shown(selector()._SetOriginal));
    EXPECT_TRUE(controller()._FitToScreenbtn->active_self());
}

TEST_F(VideoBackground, TheTrimLoopsThroughTheRealPlayer) {
    state().CurrentSize = "0";
    // Thirty frames at 10 fps make three seconds, so the window from 500 to 2500 ms leaves unused
    // video on both sides and a loop over the whole file would break the bounds.
    const std::string video = clips_->counting_clip("trim.mp4", "libx264", 64, 48, 10, 30);
    ASSERT_TRUE(load(video + "?500.0?2500.0"));
    EXPECT_TRUE(state().IsSelectedVideo);
    EXPECT_EQ(state().OriginalVidePath, video);
    EXPECT_FLOAT_EQ(state().videoStartTime, 500);
    EXPECT_FLOAT_EQ(state().videoEndTime, 2500);
    const UserData& data = TemplateLoader::instance->_UserData;
    EXPECT_EQ(data.IsVideo, "1");
    EXPECT_EQ(data.VideoPath, video);
    // The template data keeps the limits as the text of the payload, with "500.0" unchanged, while
    // the state above holds them as numbers.
    EXPECT_EQ(data.videoStartPosition, "500.0");
    EXPECT_EQ(data.videoEndPosition, "2500.0");
    VideoPlayer& player = *VCR::instance->_mediaPlayer;
    std::vector<std::int64_t> times;
    for (int frame = 0; frame < 4 * 30; ++frame) {
        system_.engine().step();
        times.push_back(player.GetCurrentTimeMs());
    }
    int wraps = 0;
    for (std::size_t i = 0; i < times.size(); ++i) {
        EXPECT_GE(times[i], 500) << "frame " << i;
        EXPECT_LT(times[i], 2500) << "frame " << i;
        // A time lower than the one before marks a wrap. One step at 30 per second is 33.3 ms,
        // rounded up to 34. The clip's own frames are 100 ms apart, so reaching 2466 before the
        // wrap requires a clock that runs on between them.
        if (i > 0 && times[i] < times[i - 1]) {
            ++wraps;
            // Back at the start as soon as the end is reached: within one frame of 500 ms.
            EXPECT_LE(times[i], 500 + 34) << "frame " << i;
            EXPECT_GE(times[i - 1], 2500 - 34) << "frame " << i;
        }
    }
    EXPECT_EQ(wraps, 2) << "four seconds of a two-second window";
}

TEST_F(VideoBackground, ANewPayloadReplacesTheOnePlayer) {
    state().CurrentSize = "0";
    ASSERT_TRUE(load(clip(1080, 1920) + "?0?100"));
    // This reference does not keep the object alive: it turns false once the object is destroyed,
    // which is how the check after the second load sees that the old player went.
    Ref<GameObject> first = selector().LastMediaPlayer;
    ASSERT_TRUE(first);
    EXPECT_EQ(live_players(), 1);
    ASSERT_TRUE(load(clip(1920, 1080) + "?0?100"));
    EXPECT_FALSE(first) << "the old player object is gone";
    EXPECT_TRUE(selector().LastMediaPlayer);
    EXPECT_EQ(live_players(), 1);
    EXPECT_EQ(VCR::instance->_mediaPlayer->Width(), 1920);
}

TEST_F(VideoBackground, RefusedPayloadsAndFilesLeaveThePreviewUsable) {
    state().CurrentSize = "0";
    const std::string good = clip(1080, 1920);
    const std::string busy = clips_->busy_clip("busy.mp4", 320, 240, 10, 20);
    // Four ways for a file to be unplayable: no bytes at all, bytes that form no container, a clip
    // cut off so early that no frame can be decoded, and sound without a picture. The still image
    // made below is the fifth.
    const std::string zero = clips_->file_with("empty.mp4", "");
    const std::string noise = clips_->file_with("noise.mp4", std::string(20000, '\x5a'));
    const std::string headless = clips_->truncated(busy, "headless.mp4", 0.02);
    const std::string song = clips_->audio_only("song.m4a");
    const std::string picture = (clips_->folder() / "picture.png").string();
    ASSERT_EQ(
        std::system(
            ("ffmpeg -v error -y -f lavfi -i color=c=red:s=64x64 -frames:v 1 " + picture).c_str()),
        0);
    // The first five rows fail on the payload itself or its times: limits missing, not numeric,
    // reversed, or at 9000 ms in a clip of 100 ms. The other rows expect the file's name in the
    // message, so the log says which file was refused.
    const struct {
        std::string payload;
        std::string reason;
    } cases[] = {
        {good, "no start and end"},
        {good + "?500", "no start and end"},
        {good + "?soon?later", "not numbers"},
        {good + "?2500?500", "start is not before its end"},
        {good + "?9000?9500", "past the video's end"},
        {(clips_->folder() / "missing.mp4").string() + "?0?100", "missing.mp4: "},
        {zero + "?0?100", "empty.mp4: "},
        {noise + "?0?100", "noise.mp4: "},
        {headless + "?0?1000", "headless.mp4: no frame of it can be decoded"},
        {song + "?0?1000", "song.m4a: "},
        {picture + "?0?1000", "picture.png: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.payload);
        const std::size_t footers = system_.calls_named("EnableFooter").size();
        EXPECT_FALSE(load(c.payload));
        ASSERT_FALSE(system_.log().empty());
        // The refusal has to be the newest line in the log, so an error left by an earlier row
        // cannot satisfy the two checks on its text.
        const std::string& said = system_.log().back();
        EXPECT_NE(said.find("Video Load Error === "), std::string::npos) << said;
        EXPECT_NE(said.find(c.reason), std::string::npos) << said;
        EXPECT_FALSE(loading_shown());
        EXPECT_FALSE(TemplateLoader::instance->IsDataLoading);
        EXPECT_GT(system_.calls_named("EnableFooter").size(), footers) << "the host is told";
        // The next good payload plays.
        ASSERT_TRUE(load(good + "?0?100"));
        EXPECT_TRUE(state().IsSelectedVideo);
    }
    // A video damaged in its middle plays what can be decoded.
    EXPECT_TRUE(load(clips_->corrupted(busy, "damaged.mp4") + "?0?1000"));
}

}  // namespace
}  // namespace tavo
