// Loading pictures and songs from frame tasks.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdlib>
#include <filesystem>

#include "platform/core/game_object.hpp"
#include "platform/loading/file_requests.hpp"

namespace tavo {
namespace {

// Loads one picture and one sound through a frame task and records what came of it. Start launches
// the task, which makes both requests, waits until both are done, then turns them into a texture
// and a clip beside the joined error text and the frame number. The fixture below writes a real
// PNG and WAV, and its run() fills in the addresses, steps the engine and hands the component back
// for checking. The tests differ in the addresses and in whether a LocalFileLoader was provided
// beforehand.
struct Loader : Behaviour<Loader> {
    static constexpr std::string_view type_name = "Test.Loader";
    std::string picture_address, sound_address;
    std::unique_ptr<Texture2D> texture;
    std::unique_ptr<AudioClip> clip;
    std::string error;
    std::uint64_t loaded_frame = 0;

    void Start() override { start_task("Load", load()); }
    Task load() {
        LocalFileRequest picture = request_picture(engine(), picture_address);
        LocalFileRequest sound = request_sound(engine(), sound_address);
        // Named first: GCC 12 destroys a capturing lambda made inside a co_await twice.
        auto both_done = [picture, sound] { return picture.done() && sound.done(); };
        // A failed request has to count as done too: the error text is copied only after this
        // wait, so otherwise it would stay empty.
        co_await wait_until(both_done);
        texture = texture_from(picture);
        clip = clip_from(sound);
        error = picture.error() + sound.error();
        loaded_frame = engine().time().frame_count;
    }
};

class FileRequests : public ::testing::Test {
  protected:
    FileRequests() : engine_(Engine::Options{}) {
        engine_.log().set_echo_to_stderr(false);
        // The process id keeps test programs running at the same time out of each other's folder.
        folder_ =
            std::filesystem::temp_directory_path() / ("tavo-load-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder_);
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 6, 4);
        cairo_surface_write_to_png(surface, (folder_ / "photo.png").c_str());
        cairo_surface_destroy(surface);
        std::string song = "ffmpeg -v error -y -f lavfi -i sine=frequency=440:duration=0.5 " +
                           (folder_ / "song.wav").string();
        // A constructor cannot use the ASSERT macros, which return from the function, so a failed
        // ffmpeg run is recorded and the test carries on.
        EXPECT_EQ(std::system(song.c_str()), 0);
    }
    ~FileRequests() override { std::filesystem::remove_all(folder_); }

    Loader& run(const std::string& picture, const std::string& sound) {
        Loader* loader = engine_.persistent_scene().create_object("Loader").add_component<Loader>();
        loader->picture_address = picture;
        loader->sound_address = sound;
        // The addresses must be set before this, since Start reads them during these frames.
        engine_.run_frames(3);
        return *loader;
    }

    Engine engine_;
    std::filesystem::path folder_;
};

TEST_F(FileRequests, ArriveTheFrameAfterTheyStartAtFixedStep) {
    engine_.provide(std::make_shared<LocalFileLoader>());
    Loader& loader = run("file://" + (folder_ / "photo.png").string(),
                         "file://" + (folder_ / "song.wav").string());
    ASSERT_TRUE(loader.texture) << loader.error;
    EXPECT_EQ(loader.texture->name(), "photo");
    EXPECT_EQ(loader.texture->texture->width(), 6);
    ASSERT_TRUE(loader.clip);
    EXPECT_EQ(loader.clip->name(), "song");
    EXPECT_NEAR(loader.clip->length(), 0.5f, 0.01f);
    EXPECT_EQ(loader.loaded_frame, 2u) << "started in frame 1, waited for, done in frame 2";
}

TEST_F(FileRequests, FailuresSayWhyAndGiveNothing) {
    engine_.provide(std::make_shared<LocalFileLoader>());
    Loader& loader = run("file://" + (folder_ / "nothing.png").string(), "/no/scheme.wav");
    EXPECT_FALSE(loader.texture);
    EXPECT_FALSE(loader.clip);
    EXPECT_FALSE(loader.error.empty());
}

TEST_F(FileRequests, WithoutALoaderEveryRequestFails) {
    Loader& loader = run("file://" + (folder_ / "photo.png").string(),
                         "file://" + (folder_ / "song.wav").string());
    EXPECT_FALSE(loader.texture);
    EXPECT_FALSE(loader.clip);
    EXPECT_FALSE(loader.error.empty());
}

}  // namespace
}  // namespace tavo
