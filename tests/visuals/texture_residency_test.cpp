// Photos cost pixels only while a picture of the scenes holds them: read from their file again,
// the same picture, ahead of the frame that shows them.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/core/engine.hpp"
#include "platform/core/game_object.hpp"
#include "platform/core/scene.hpp"
#include "platform/image/local_file_loader.hpp"
#include "platform/loading/file_requests.hpp"
#include "platform/visuals/texture_residency.hpp"
#include "platform/visuals/ui_components.hpp"
#include "platform/visuals/visual_types.hpp"
#include "tests/files/temporary_folder.hpp"

namespace tavo {
namespace {

using testing::TemporaryFolder;

class PhotoResidency : public ::testing::Test {
  protected:
    PhotoResidency() : engine_(Engine::Options{}) {
        register_visual_types(engine_.types());
        engine_.provide(std::make_shared<LocalFileLoader>());
        engine_.register_scene("Slots", Json::parse(R"({"objects": [
            {"name": "Shown", "components": [{"type": "Image"}]},
            {"name": "Hidden", "active": false, "components": [{"type": "Image"}]}]})"));
        engine_.load_scene("Slots");
        engine_.step();
        photo_ = (folder_.path() / "photo.jpg").string();
        std::string command =
            "ffmpeg -v error -y -f lavfi -i testsrc=size=320x240 -frames:v 1 '" + photo_ + "'";
        EXPECT_EQ(std::system(command.c_str()), 0);
    }
    std::unique_ptr<Texture2D> read(const std::string& address) {
        LocalFileRequest request = request_picture(engine_, address);
        engine_.step();  // the fixed-step frame waits for the decode
        return texture_from(request);
    }
    std::unique_ptr<Sprite> sprite_of(const Texture2D& texture) {
        render::Sprite picture;
        picture.texture = texture.texture;
        picture.rectangle = {0, 0, static_cast<float>(texture.texture->width()),
                             static_cast<float>(texture.texture->height())};
        return std::make_unique<Sprite>(picture);
    }
    Image& slot(const char* name) {
        for (const auto& root : engine_.active_scene()->roots()) {
            if (root->name() == name) {
                return *root->get_component<Image>();
            }
        }
        throw std::runtime_error("no slot");
    }
    void run_past_keeping() { engine_.run_frames(TextureResidency::keep_frames + 2); }

    TemporaryFolder folder_;
    Engine engine_;
    std::string photo_;
};

TEST_F(PhotoResidency, APhotoNoPictureHoldsLetsItsPixelsGoAndComesBackTheSame) {
    std::unique_ptr<Texture2D> photo = read("file://" + photo_);
    ASSERT_TRUE(photo);
    const render::Texture& pixels = *photo->texture;
    const PixelImage original = pixels.image();
    engine_.step();
    EXPECT_TRUE(pixels.resident()) << "one of the first photos waits for its slot decoded";
    run_past_keeping();
    EXPECT_FALSE(pixels.resident()) << "a photo no picture has held for a while costs no pixels";
    EXPECT_EQ(pixels.width(), 320) << "its size stays known";
    EXPECT_EQ(pixels.height(), 240);

    // Put into a hidden slot, it is decoded ahead, before anything shows it.
    std::unique_ptr<Sprite> sprite = sprite_of(*photo);
    slot("Hidden").sprite = sprite.get();
    engine_.step();
    engine_.step();
    EXPECT_TRUE(pixels.resident());
    EXPECT_EQ(pixels.image().pixels, original.pixels);
    run_past_keeping();
    EXPECT_TRUE(pixels.resident()) << "held, even by a hidden slot, it stays";

    slot("Hidden").sprite.reset();
    engine_.run_frames(TextureResidency::keep_frames / 2);
    EXPECT_TRUE(pixels.resident()) << "a photo just taken out may come back at once";
    run_past_keeping();
    EXPECT_FALSE(pixels.resident());
    // Read at once when something draws it before it was made ahead.
    EXPECT_EQ(pixels.image().pixels, original.pixels);
}

TEST_F(PhotoResidency, PicturesThatCannotBeReadAgainStayAndAVanishedFileShowsClear) {
    PixelImage drawn(8, 8);
    std::fill(drawn.pixels.begin(), drawn.pixels.end(), 0xff336699u);
    const render::TextureHandle plain = render::Texture::from_image(drawn);
    TextureResidency::of(engine_).watch(plain);
    std::unique_ptr<Texture2D> photo = read("file://" + photo_);
    ASSERT_TRUE(photo);
    run_past_keeping();
    EXPECT_TRUE(plain->resident()) << "nothing to make it again from";
    std::filesystem::remove(photo_);
    const PixelImage& shown = photo->texture->image();
    EXPECT_EQ(shown.width, 320);
    EXPECT_EQ(shown.pixels, std::vector<std::uint32_t>(320 * 240, 0u));
}

// The first photos of a list keep the pixels their loading decoded until their slots take
// them, so they are not decoded twice at a work's start; past the waiting budget a photo
// nothing holds lets its pixels go at once, and a slot that takes it later has it decoded again.
TEST_F(PhotoResidency, TheFirstPhotosWaitDecodedForTheirSlotsWithinTheBudget) {
    // 2000 x 2000: 16 MB decoded, so two fit the budget and the third does not.
    const std::string large = (folder_.path() / "large.jpg").string();
    std::string command =
        "ffmpeg -v error -y -f lavfi -i testsrc=size=2000x2000 -frames:v 1 '" + large + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    ASSERT_LT(2u * 2000 * 2000 * 4, TextureResidency::waiting_bytes);
    ASSERT_GT(3u * 2000 * 2000 * 4, TextureResidency::waiting_bytes);
    std::vector<std::unique_ptr<Texture2D>> photos;
    std::vector<const PixelImage*> decoded;
    for (int i = 0; i < 3; ++i) {
        photos.push_back(read("file://" + large));
        ASSERT_TRUE(photos.back());
        decoded.push_back(photos.back()->texture->shared_image().get());
    }
    engine_.step();
    EXPECT_TRUE(photos[0]->texture->resident());
    EXPECT_TRUE(photos[1]->texture->resident());
    EXPECT_FALSE(photos[2]->texture->resident()) << "past the budget";

    std::unique_ptr<Sprite> first = sprite_of(*photos[0]);
    std::unique_ptr<Sprite> third = sprite_of(*photos[2]);
    slot("Shown").sprite = first.get();
    slot("Hidden").sprite = third.get();
    engine_.step();
    engine_.step();
    EXPECT_EQ(photos[0]->texture->shared_image().get(), decoded[0])
        << "the slot shows the pixels the loading decoded";
    EXPECT_TRUE(photos[2]->texture->resident()) << "decoded again ahead for its slot";
    EXPECT_EQ(photos[2]->texture->image().pixels, photos[0]->texture->image().pixels);
}

// A damaged photo among the first still fails with its reason, and takes nothing of the budget
// from the photos after it.
TEST_F(PhotoResidency, ADamagedFirstPhotoGivesItsClearErrorAndTheNextStillWaitsDecoded) {
    const std::string damaged = (folder_.path() / "damaged.jpg").string();
    std::filesystem::copy_file(photo_, damaged);
    std::filesystem::resize_file(damaged, 200);
    LocalFileRequest request = request_picture(engine_, "file://" + damaged);
    engine_.step();
    EXPECT_TRUE(request.failed());
    EXPECT_EQ(texture_from(request), nullptr);
    EXPECT_NE(request.error().find("damaged.jpg"), std::string::npos) << request.error();
    std::unique_ptr<Texture2D> next = read("file://" + photo_);
    ASSERT_TRUE(next);
    engine_.step();
    EXPECT_TRUE(next->texture->resident());
}

}  // namespace
}  // namespace tavo
