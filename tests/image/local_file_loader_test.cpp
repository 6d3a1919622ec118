#include "platform/image/local_file_loader.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

#include "tests/image/picture_fixture.hpp"

namespace tavo {
namespace {

using namespace std::chrono_literals;

class LocalFileLoaderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id and the test's name keep tests that run at the same time out of each
        // other's folders.
        folder = std::filesystem::temp_directory_path() /
                 ("tavo-loader-" + std::to_string(::getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder);
        // The spaces are deliberate: the path goes into the address as it is, without escapes.
        photo = (folder / "photo with spaces.png").string();
        test::write_file(photo, test::encode_png(test::quadrants(40, 20, {255, 0, 0}, {0, 255, 0},
                                                                 {0, 0, 255}, {9, 9, 9})));
        song = (folder / "song.wav").string();
        // Half a second at 48000 samples per second gives the 24000 samples checked later. The
        // single quotes protect the expression and the path from the shell, so the temporary
        // folder's path must not contain one.
        const std::string command =
            "ffmpeg -nostdin -v error -y -f lavfi -i 'aevalsrc=0.25*sin(2*PI*220*t):s=48000:d=0.5' "
            "'" +
            song + "'";
        // Needs ffmpeg on the path. A fatal failure here keeps the test body from running without
        // its sound file.
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
    // Runs after the test body has ended, so a loader declared there is already destroyed and no
    // longer reads from the folder.
    void TearDown() override { std::filesystem::remove_all(folder); }

    // Polls as a frame task would, one "frame" at a time.
    static bool wait_done(const LocalFileRequest& request) {
        // A request that never finishes becomes a failed test after 20 seconds instead of a hang.
        // The steady clock is not moved by changes to the system time.
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (!request.done()) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            std::this_thread::sleep_for(1ms);
        }
        return true;
    }

    std::filesystem::path folder;
    std::string photo;
    std::string song;
};

TEST_F(LocalFileLoaderTest, LoadsAPictureAndASound) {
    LocalFileLoader loader;
    const auto picture = loader.load_picture("file://" + photo);
    const auto sound = loader.load_sound("file://" + song);

    ASSERT_TRUE(wait_done(picture));
    ASSERT_TRUE(wait_done(sound));
    EXPECT_FALSE(picture.failed()) << picture.error();
    EXPECT_FALSE(sound.failed()) << sound.error();
    ASSERT_TRUE(picture.picture());
    EXPECT_EQ(picture.picture()->width, 40);
    // The top left pixel is opaque red, with alpha in the highest byte.
    EXPECT_EQ(picture.picture()->pixels[0], 0xffff0000u);
    EXPECT_FALSE(picture.sound());
    ASSERT_TRUE(sound.sound());
    EXPECT_EQ(sound.sound()->name(), "song");
    EXPECT_EQ(sound.sound()->length_samples(), 24000);
    EXPECT_FALSE(sound.picture());
    EXPECT_EQ(loader.pending(), 0u);
}

TEST_F(LocalFileLoaderTest, PictureOptionsReachTheDecoder) {
    LocalFileLoader loader;
    // The box is exactly a quarter of the 40 x 20 picture, while the logical width stays 40.
    const auto request = loader.load_picture("file://" + photo, {.max_width = 10, .max_height = 5});
    ASSERT_TRUE(wait_done(request));
    ASSERT_TRUE(request.picture()) << request.error();
    EXPECT_EQ(request.picture()->width, 10);
    EXPECT_EQ(request.picture()->logical_width, 40);
}

TEST_F(LocalFileLoaderTest, SoundsComeAtTheLoadersFormat) {
    LocalFileLoader loader({.workers = 1, .sound_format = {.sample_rate = 24000, .channels = 1}});
    const auto request = loader.load_sound("file://" + song);
    ASSERT_TRUE(wait_done(request));
    ASSERT_TRUE(request.sound()) << request.error();
    EXPECT_EQ(request.sound()->channels(), 1);
    // The same half second at 24000 samples per second.
    EXPECT_EQ(request.sound()->length_samples(), 12000);
}

TEST_F(LocalFileLoaderTest, FailuresAreReportedAsErrorTexts) {
    test::write_file((folder / "words.png").string(), {'h', 'i'});
    LocalFileLoader loader;
    // All the requests start while this array is being built, so they are under way together
    // before the first wait. Two of them name files that exist but are of the wrong kind, and the
    // last three fail on the address alone.
    const struct {
        LocalFileRequest request;
        const char* reason;
    } cases[] = {
        {loader.load_picture("file://" + (folder / "missing.jpg").string()), "no such file"},
        {loader.load_sound("file://" + (folder / "missing.mp3").string()), "no such file"},
        {loader.load_picture("file://" + (folder / "words.png").string()), "not a JPEG"},
        {loader.load_sound("file://" + photo), "no audio stream"},
        {loader.load_picture("file://" + song), "not a JPEG"},
        {loader.load_picture(photo), "not a \"file://\" address"},
        {loader.load_sound("http://example.invalid/song.mp3"), "not a \"file://\" address"},
        {loader.load_sound("file://"), "not a \"file://\" address"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(wait_done(c.request)) << c.request.address();
        EXPECT_TRUE(c.request.failed()) << c.request.address();
        EXPECT_NE(c.request.error().find(c.reason), std::string::npos) << c.request.error();
        EXPECT_FALSE(c.request.picture());
        EXPECT_FALSE(c.request.sound());
    }
}

TEST_F(LocalFileLoaderTest, ManyRequestsOnFewWorkersAllFinish) {
    LocalFileLoader loader({.workers = 2});
    std::vector<LocalFileRequest> requests;
    for (int i = 0; i < 24; ++i) {
        // Every third request is a sound, starting with the first: 8 sounds and 16 pictures share
        // two workers.
        requests.push_back(i % 3 ? loader.load_picture("file://" + photo)
                                 : loader.load_sound("file://" + song));
    }
    for (const auto& request : requests) {
        ASSERT_TRUE(wait_done(request));
        EXPECT_FALSE(request.failed()) << request.error();
    }
}

TEST_F(LocalFileLoaderTest, ClosingFailsQueuedRequestsAndJoinsTheWorkers) {
    std::vector<LocalFileRequest> requests;
    {
        // The inner scope destroys the loader while requests are still queued. One worker and 50
        // sounds make it very likely that some have not started.
        LocalFileLoader loader({.workers = 1});
        for (int i = 0; i < 50; ++i) {
            requests.push_back(loader.load_sound("file://" + song));
        }
    }
    // The handles outlive the loader; none is left pending.
    int closed = 0;
    for (const auto& request : requests) {
        // Checked without waiting: once the destructor has returned, every request must be
        // settled, either loaded or failed.
        ASSERT_TRUE(request.done());
        if (request.failed()) {
            EXPECT_NE(request.error().find("loader closed"), std::string::npos) << request.error();
            ++closed;
        } else {
            EXPECT_TRUE(request.sound());
        }
    }
    // At least one request must have been closed while queued, or the test would have shown
    // nothing about closing.
    EXPECT_GT(closed, 0);
}

// A default-made handle belongs to no loader. As done stays false, a loop that waits on it would
// never end by itself; valid tells the two situations apart.
TEST(LocalFileRequestHandle, EmptyHandleIsNeverDone) {
    const LocalFileRequest request;
    EXPECT_FALSE(request.valid());
    EXPECT_FALSE(request.done());
    EXPECT_EQ(request.error(), "");
    EXPECT_EQ(request.address(), "");
}

}  // namespace
}  // namespace tavo
