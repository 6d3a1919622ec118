/*
 * Drives the video player the way an application does: open a file, pass time in through advance,
 * and look at the current frame, the clock and the events. The shown frame is identified by its
 * red level, so time and picture can be checked against each other. Most tests have the player
 * wait for its frames, which makes every step repeatable; the live-mode ones leave decoding to its
 * own thread and poll with a bounded number of tries. Events are queued and reach subscribers only
 * while the caller is inside poll or advance.
 */
#include "platform/video/video_playback.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "tests/video/clip_maker.hpp"

namespace tavo {
namespace {

using testing::ClipMaker;

// Rounds the red level to the nearest multiple of 20, so a level of 97 still reads as frame 5. The
// image must not be empty.
int frame_number(const PixelImage& image) {
    return (testing::red_of(image.pixels[image.pixels.size() / 2]) + 10) / 20;
}

// One shared one-second clip: 10 frames at 10 fps, frame N has red level 20 * N.
class Playback : public ::testing::Test {
  protected:
    // Encodes the clip once for all the tests here. The maker must outlive them, since clip_ lies
    // in its folder; each test still makes its own player.
    static void SetUpTestSuite() {
        maker_ = new ClipMaker;
        clip_ = maker_->counting_clip("count.mp4", "libx264", 64, 48, 10, 10);
    }
    static void TearDownTestSuite() {
        delete maker_;
        maker_ = nullptr;
    }

    // A player that waits for its frames, as in a fixed-step export, recording its events.
    std::unique_ptr<VideoPlayback> make_player(bool wait_for_frames = true) {
        VideoPlaybackOptions options;
        // With false the player runs live: advance returns without waiting, and the frame on show
        // may lag behind the clock.
        options.wait_for_frames = wait_for_frames;
        options.log = [this](const std::string& line) { logs_.push_back(line); };
        auto player = std::make_unique<VideoPlayback>(options);
        // The handler writes into this fixture, so the player must not outlive it. The tests keep
        // it in a local variable, which is gone before the fixture is.
        player->subscribe([this](VideoEvent event) {
            events_.push_back(event);
            event_threads_.push_back(std::this_thread::get_id());
        });
        return player;
    }

    int count(VideoEvent event) const {
        return static_cast<int>(std::count(events_.begin(), events_.end(), event));
    }

    static inline ClipMaker* maker_ = nullptr;
    static inline std::string clip_;
    std::vector<VideoEvent> events_;
    // Filled beside events_, to show on which thread each handler ran.
    std::vector<std::thread::id> event_threads_;
    std::vector<std::string> logs_;
};

// Follows a whole run, from opening to the end. Opening succeeds with an empty text and only
// queues ReadyToPlay; poll delivers it without moving the clock, and advance delivers what comes
// later.
TEST_F(Playback, EventsArriveInOrderOnTheCallersThread) {
    auto player = make_player();
    ASSERT_EQ(player->open(clip_), "");
    EXPECT_TRUE(events_.empty()) << "events wait for the caller to poll";
    player->poll();
    EXPECT_EQ(events_, std::vector<VideoEvent>{VideoEvent::ReadyToPlay});
    player->advance(0);
    EXPECT_EQ(count(VideoEvent::FirstFrameReady), 1);
    ASSERT_TRUE(player->current_frame());
    EXPECT_EQ(frame_number(*player->current_frame()), 0);
    EXPECT_EQ(player->current_time_ms(), 0);
    player->play();
    // 40 steps make 1.33 s, enough for the 1 s clip, and the bound keeps a player that does not
    // finish from looping forever.
    for (int step = 0; step < 40 && player->is_playing(); ++step) {
        player->advance(1.0 / 30);
    }
    EXPECT_EQ(events_,
              (std::vector<VideoEvent>{VideoEvent::ReadyToPlay, VideoEvent::FirstFrameReady,
                                       VideoEvent::Started, VideoEvent::FinishedPlaying}));
    for (std::thread::id id : event_threads_) {
        EXPECT_EQ(id, std::this_thread::get_id());
    }
    EXPECT_FALSE(player->is_playing());
    // At the end the clock rests on the duration and the last frame stays on show.
    EXPECT_EQ(player->current_time_ms(), 1000);
    EXPECT_EQ(frame_number(*player->current_frame()), 9);
}

TEST_F(Playback, AutoStartPlaysAtOnce) {
    auto player = make_player();
    ASSERT_EQ(player->open(clip_, true), "");
    EXPECT_TRUE(player->is_playing());
    // The very first step may already jump ahead: at 350 ms the first picture shown is frame 3,
    // and frames 0 to 2 are passed over. Started comes before FirstFrameReady here, because
    // playing began with the opening.
    player->advance(0.35);
    EXPECT_EQ(events_, (std::vector<VideoEvent>{VideoEvent::ReadyToPlay, VideoEvent::Started,
                                                VideoEvent::FirstFrameReady}));
    EXPECT_EQ(player->current_time_ms(), 350);
    EXPECT_EQ(frame_number(*player->current_frame()), 3);
}

TEST_F(Playback, TheCallersClockPicksTheFrame) {
    // Fixed steps of an export: every step shows the frame of its time, never a stale one.
    auto player = make_player();
    ASSERT_EQ(player->open(clip_, true), "");
    for (int step = 0; step < 30; ++step) {
        // The first step adds no time, so that frame 0 is checked at 0 ms as well.
        player->advance(step == 0 ? 0 : 1.0 / 30);
        const std::int64_t now = player->current_time_ms();
        // One millisecond of leeway, as the clock is reported in whole milliseconds and the
        // division here drops the rest.
        EXPECT_NEAR(now, step * 1000 / 30, 1);
        ASSERT_TRUE(player->current_frame());
        // The expected frame comes from the time the player reports, not from the step, so clock
        // and picture have to agree even where a step falls on a frame boundary.
        EXPECT_EQ(frame_number(*player->current_frame()), static_cast<int>(now / 100))
            << "at " << now << " ms";
    }
}

TEST_F(Playback, PausedTimeStandsStill) {
    auto player = make_player();
    ASSERT_EQ(player->open(clip_, true), "");
    player->advance(0.2);
    player->pause();
    // Time passed in during a pause is dropped, not saved up: after play the clock goes on from
    // 200 ms and reaches 350, not 850.
    player->advance(0.5);
    EXPECT_EQ(player->current_time_ms(), 200);
    EXPECT_EQ(frame_number(*player->current_frame()), 2);
    player->play();
    player->advance(0.15);
    EXPECT_EQ(player->current_time_ms(), 350);
    // Once for the automatic start and once for going on after the pause.
    EXPECT_EQ(count(VideoEvent::Started), 2);
}

// The clock takes the new time within seek itself, while the picture follows at the next advance.
// Targets are held between 0 and the duration: -50 becomes 0, and 4000 becomes 1000, where no
// frame starts and the last one, 9, is shown.
TEST_F(Playback, SeekShowsTheFrameAtTheTarget) {
    auto player = make_player();
    ASSERT_EQ(player->open(clip_), "");
    const struct {
        std::int64_t target;
        std::int64_t expected_time;
        int frame;
    } cases[] = {{700, 700, 7}, {150, 150, 1}, {0, 0, 0},
                 {999, 999, 9}, {-50, 0, 0},   {4000, 1000, 9}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        player->seek(c.target);
        EXPECT_EQ(player->current_time_ms(), c.expected_time);
        player->advance(0);
        ASSERT_TRUE(player->current_frame());
        EXPECT_EQ(frame_number(*player->current_frame()), c.frame);
    }
    // Announced once per opened video, not again after each seek. Seeking a stopped player does
    // not start it either.
    EXPECT_EQ(count(VideoEvent::FirstFrameReady), 1);
    EXPECT_FALSE(player->is_playing());
}

TEST_F(Playback, SeekWhilePlayingGoesOnFromThere) {
    auto player = make_player();
    ASSERT_EQ(player->open(clip_, true), "");
    player->advance(0.1);
    player->seek(600);
    // Time counts from the target: 600 + 250 = 850 ms, which is inside frame 8.
    player->advance(0.25);
    EXPECT_EQ(player->current_time_ms(), 850);
    EXPECT_EQ(frame_number(*player->current_frame()), 8);
}

// The wrap at 1000 ms must not count as an end, so no FinishedPlaying comes and the player goes on
// playing.
TEST_F(Playback, LoopStartsOverWithoutFinishing) {
    auto player = make_player();
    player->set_loop(true);
    ASSERT_EQ(player->open(clip_, true), "");
    for (int step = 0; step < 45; ++step) {
        player->advance(1.0 / 30);  // 1.5 s: once round and half way again
    }
    EXPECT_TRUE(player->is_playing());
    EXPECT_EQ(count(VideoEvent::FinishedPlaying), 0);
    // 1.5 s leaves the clock near 500 ms of the second round. Without the wrap it would have
    // stopped at 1000.
    EXPECT_LT(player->current_time_ms(), 600);
    EXPECT_LE(frame_number(*player->current_frame()), 5);
}

TEST_F(Playback, ThirtyFramesASecondShowEachFrameOnceOnAnExactClock) {
    // Their times are rounded to whole milliseconds (33, 67, 100) while the clock steps by
    // exactly 1/30 s: every step still shows the next frame, never one twice.
    const std::string clip = maker_->counting_clip("thirty.mp4", "libx264", 64, 48, 30, 12);
    auto player = make_player();
    ASSERT_EQ(player->open(clip, true), "");
    std::vector<int> shown;
    // At step 2 the clock stands at 66.67 ms while frame 2 is stamped 67. Comparing the two
    // strictly would show frame 1 twice, so the player has to allow for the rounding.
    for (int step = 0; step < 12; ++step) {
        player->advance(step == 0 ? 0 : 1.0 / 30);
        ASSERT_TRUE(player->current_frame());
        shown.push_back(frame_number(*player->current_frame()));
    }
    EXPECT_EQ(shown, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
}

TEST_F(Playback, ASpanLoopsFrameByFrameWithoutRepeatsOrGaps) {
    // Fixed 100 ms steps over a 10 fps clip: each step shows exactly the next frame of the span,
    // and the wrap goes on at its start, for spans inside the video, reaching past its end and
    // without an end of their own.
    const struct {
        std::int64_t start;
        std::int64_t end;
        std::vector<int> frames;
    } cases[] = {
        {300, 900, {3, 4, 5, 6, 7, 8}},
        {0, 500, {0, 1, 2, 3, 4}},
        {700, 5000, {7, 8, 9}},
        {800, 0, {8, 9}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.start) + ".." + std::to_string(c.end));
        auto player = make_player();
        ASSERT_EQ(player->open(clip_), "");
        // Set after opening and before the seek, so the span is known when playing starts.
        player->set_loop_window(c.start, c.end);
        player->seek(c.start);
        player->play();
        std::vector<int> shown;
        for (std::size_t step = 0; step < 3 * c.frames.size(); ++step) {
            // Step 0 shows the start itself. In the first span step 6 brings the clock to 900 ms,
            // which wraps to 300 and shows frame 3 again.
            player->advance(step == 0 ? 0 : 0.1);
            ASSERT_TRUE(player->current_frame());
            shown.push_back(frame_number(*player->current_frame()));
            // A wrap goes back to the start of the span, not to the start of the video.
            EXPECT_GE(player->current_time_ms(), c.start);
        }
        std::vector<int> expected;
        for (int lap = 0; lap < 3; ++lap) {
            expected.insert(expected.end(), c.frames.begin(), c.frames.end());
        }
        EXPECT_EQ(shown, expected);
        EXPECT_EQ(count(VideoEvent::FinishedPlaying), 0);
        EXPECT_TRUE(player->is_playing());
        // Each pass makes a new player, but all of them report into the same list.
        events_.clear();
    }
}

TEST_F(Playback, TheSpanStartIsReadyBeforeTheWrapInLiveMode) {
    // Live mode never waits: a wrap that had to seek back and decode forward would keep the
    // span's last frame on screen. The prepared start shows at once.
    auto player = make_player(false);
    ASSERT_EQ(player->open(clip_), "");
    // Four frames long at 10 fps, so every fourth step of 100 ms wraps: 700 + 100 reaches 800 and
    // becomes 400.
    player->set_loop_window(400, 800);
    player->seek(400);
    player->play();
    // The first frame comes from the decode thread; on a slow machine it takes a while.
    for (int tries = 0; tries < 400 && !player->current_frame(); ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        player->advance(0);
    }
    std::vector<int> shown;
    for (int step = 0; step < 12; ++step) {
        // Time for the decode thread between the steps, as between a phone's frames; before a
        // wrap, until the span's start is prepared (however slow the machine).
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
        // Steps 4 and 8 are the ones that wrap. Waiting for loop_start_ready before them means a
        // wrong frame points at the wrap itself, not at a slow decode thread.
        for (int tries = 0; step % 4 == 0 && step > 0 && !player->loop_start_ready() && tries < 400;
             ++tries) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        player->advance(step == 0 ? 0 : 0.1);
        ASSERT_TRUE(player->current_frame());
        shown.push_back(frame_number(*player->current_frame()));
    }
    EXPECT_EQ(shown, (std::vector<int>{4, 5, 6, 7, 4, 5, 6, 7, 4, 5, 6, 7}));
    // A seek to the span's start (a replay) is served from the prepared frames as well.
    for (int tries = 0; !player->loop_start_ready() && tries < 400; ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Moves on to 750 ms, inside frame 7, so the seek below is a real jump back.
    player->advance(0.05);
    player->seek(400);
    player->advance(0);
    // Checked straight after one advance with no sleep, so frame 4 must already have been at hand.
    EXPECT_EQ(frame_number(*player->current_frame()), 4);
    // Without the span the video plays on past its old end and finishes.
    player->clear_loop_window();
    // From 700 ms the steps go through 800, the former end, and on to 1000.
    player->seek(700);
    for (int step = 0; step < 40 && player->is_playing(); ++step) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        player->advance(0.1);
    }
    // Exactly one end: the earlier wraps raised none, and clearing the span brought normal
    // finishing back.
    EXPECT_EQ(count(VideoEvent::FinishedPlaying), 1);
}

TEST_F(Playback, PlayAfterTheEndStartsAgain) {
    auto player = make_player();
    ASSERT_EQ(player->open(clip_, true), "");
    // Up to 2 s of steps for a 1 s clip, leaving the player stopped at its end.
    for (int step = 0; step < 20 && player->is_playing(); ++step) {
        player->advance(0.1);
    }
    ASSERT_FALSE(player->is_playing());
    // Playing from the end goes back to 0 first, so 0.2 s later the clock is at 200 ms.
    player->play();
    player->advance(0.2);
    EXPECT_EQ(player->current_time_ms(), 200);
    EXPECT_EQ(frame_number(*player->current_frame()), 2);
}

TEST_F(Playback, HandlersMaySteerThePlayerAndUnsubscribe) {
    // Like a controller that seeks into its trim window when the first frame is ready.
    auto player = make_player();
    int calls_of_removed = 0;
    // Subscribed before the handler that removes it, and still called for the event during which
    // it is removed.
    const int removed = player->subscribe([&](VideoEvent) { ++calls_of_removed; });
    player->subscribe([&](VideoEvent event) {
        if (event == VideoEvent::FirstFrameReady) {
            player->unsubscribe(removed);
            // Called while events are being delivered, so the player must cope with its state and
            // its list of handlers changing under it. The seek must not raise FirstFrameReady
            // again, or this handler would go on jumping back to 400.
            player->seek(400);
            player->play();
        }
    });
    ASSERT_EQ(player->open(clip_), "");
    player->advance(0);
    EXPECT_EQ(calls_of_removed, 2) << "ReadyToPlay and FirstFrameReady, then no more";
    EXPECT_TRUE(player->is_playing());
    // Started is raised from inside a handler, yet it arrives before the same advance returns
    // instead of waiting for the next one.
    EXPECT_EQ(count(VideoEvent::Started), 1) << "delivered in the same poll";
    player->advance(0.1);
    EXPECT_EQ(player->current_time_ms(), 500);
    EXPECT_EQ(frame_number(*player->current_frame()), 5);
    EXPECT_EQ(calls_of_removed, 2);
}

// The size is already the upright one right after opening, before any frame is decoded: 64 x 32
// turned by 90 reads as 32 x 64.
TEST_F(Playback, RotatedVideoReportsItsUprightSize) {
    const std::string plain = maker_->corner_clip("plain.mp4", 64, 32);
    const std::string turned = maker_->with_display_rotation(plain, "turned.mp4", 90);
    auto player = make_player();
    ASSERT_EQ(player->open(turned), "");
    EXPECT_EQ(player->width(), 32);
    EXPECT_EQ(player->height(), 64);
    player->advance(0);
    ASSERT_TRUE(player->current_frame());
    EXPECT_EQ(player->current_frame()->width, 32);
}

TEST_F(Playback, LiveModeNeverWaitsButCatchesUp) {
    auto player = make_player(false);
    ASSERT_EQ(player->open(clip_, true), "");
    for (int tries = 0; tries < 200 && !player->current_frame(); ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // Adds no time, so waiting for the first frame leaves the clock at 0 and the step below
        // leads to exactly 550 ms.
        player->advance(0);
    }
    ASSERT_TRUE(player->current_frame());
    player->advance(0.55);
    // The clock jumps at once but the picture may still be an older one. It has about 1 s of real
    // time to reach frame 5.
    for (int tries = 0; tries < 200 && frame_number(*player->current_frame()) != 5; ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        player->advance(0);
    }
    EXPECT_EQ(frame_number(*player->current_frame()), 5);
}

TEST_F(Playback, CloseForgetsTheVideo) {
    auto player = make_player();
    ASSERT_EQ(player->open(clip_, true), "");
    player->advance(0.3);
    player->close();
    EXPECT_FALSE(player->is_open());
    EXPECT_FALSE(player->current_frame());
    EXPECT_EQ(player->duration_ms(), 0);
    EXPECT_EQ(player->current_time_ms(), 0);
    // Playing and advancing without an open video do nothing and need no check by the caller.
    player->play();
    player->advance(0.1);
    EXPECT_FALSE(player->is_playing());
    // It opens again afterwards.
    ASSERT_EQ(player->open(clip_), "");
    // The same player can be used again, and its details come from the new opening.
    EXPECT_EQ(player->duration_ms(), 1000);
}

// The whole clip would last 4000 ms, but only the first 40 % of its bytes remain. The end has to
// come from the decoder running out of frames, so the clock stops short of the full length.
TEST(PlaybackDamage, TruncatedFilePlaysToItsEndAndCloses) {
    ClipMaker maker;
    const std::string whole = maker.busy_clip("whole.mp4", 160, 120, 10, 40);
    const std::string cut = maker.truncated(whole, "cut.mp4", 0.4);
    VideoPlaybackOptions options;
    options.wait_for_frames = true;
    VideoPlayback player(options);
    bool finished = false;
    // Or-ing keeps the flag set once the end was seen, whatever events come after it.
    player.subscribe([&](VideoEvent event) { finished |= event == VideoEvent::FinishedPlaying; });
    ASSERT_EQ(player.open(cut, true), "");
    for (int step = 0; step < 200 && !finished; ++step) {
        player.advance(0.1);
    }
    EXPECT_TRUE(finished);
    EXPECT_LT(player.current_time_ms(), 4000);
}

// A queue of 2 frames is soon full with a clip of 60, so the decode thread may be waiting for room
// when the player goes away. The destructor has to wake it, or the join would not return.
TEST(PlaybackDamage, ClosingRightAfterOpenDoesNotHang) {
    ClipMaker maker;
    const std::string clip = maker.busy_clip("big.mp4", 320, 240, 30, 60);
    for (int round = 0; round < 5; ++round) {
        VideoPlaybackOptions options;
        options.queue_frames = 2;
        VideoPlayback player(options);
        ASSERT_EQ(player.open(clip, true), "");
        if (round % 2 == 1) {
            // Every other round also leaves a fresh seek to be dealt with when the player is
            // destroyed.
            player.seek(1500);
        }
    }  // the destructor joins the decode thread
}

struct BadOpenCase {
    const char* name;
    const char* expected_words;
};

class PlaybackRejects : public ::testing::TestWithParam<BadOpenCase> {};

// Opening reports failure through the returned text, where an empty one would mean success. Names
// other than the first two fall through to the sound-only file, so a new kind of file needs its
// own branch.
TEST_P(PlaybackRejects, WithAnErrorTextAndStaysClosed) {
    ClipMaker maker;
    const std::string kind = GetParam().name;
    std::string path;
    if (kind == "Missing") {
        path = (maker.folder() / "gone.mp4").string();
    } else if (kind == "NotMedia") {
        path = maker.file_with("photo.mp4", std::string(4096, 'x'));
    } else {
        path = maker.audio_only("song.m4a");
    }
    VideoPlayback player;
    std::vector<VideoEvent> events;
    player.subscribe([&](VideoEvent event) { events.push_back(event); });
    // Asks for an automatic start, so that a failed opening which still set the player going would
    // be noticed.
    const std::string error = player.open(path, true);
    EXPECT_NE(error.find(GetParam().expected_words), std::string::npos) << error;
    EXPECT_FALSE(player.is_open());
    EXPECT_FALSE(player.is_playing());
    player.advance(0.1);
    // Checked after an advance, when a wrongly queued event would have been delivered.
    EXPECT_TRUE(events.empty());
    EXPECT_FALSE(player.current_frame());
}

// For the file that is not media only its name is looked for in the message, so the wording of the
// reason stays free.
INSTANTIATE_TEST_SUITE_P(Files, PlaybackRejects,
                         ::testing::Values(BadOpenCase{"Missing", "cannot open"},
                                           BadOpenCase{"NotMedia", "photo.mp4"},
                                           BadOpenCase{"NoVideoStream", "no video stream"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tavo
