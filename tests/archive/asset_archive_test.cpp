// Opening archives, loading and copying templates, closing with and without objects.
#include "platform/archive/asset_archive.hpp"

#include <gtest/gtest.h>

#include "platform/anim/animator.hpp"
#include "tests/archive/archive_fixture.hpp"

namespace tavo::testing {
namespace {

TEST_F(ArchiveTest, PackedContentArchiveOpensAndItsTemplateCopiesAsAuthored) {
    // The Card template carries an Animator, and a template with an unregistered component type
    // fails to load, so the type is added first.
    engine.types().add<Animator>();
    // This archive comes from the build folder instead of being written by the test, so the names,
    // positions and sizes checked below must agree with the content packed there.
    AssetArchive& archive = library().open(TAVO_BINARY_DIR "/archives/sample.zip");
    ObjectTemplate& card = archive.load_template("Card");
    GameObject& made = card.instantiate(scene());
    EXPECT_EQ(made.name(), "Card");
    ASSERT_EQ(made.children().size(), 1u);
    EXPECT_EQ(made.children()[0]->name(), "Dot");
    EXPECT_EQ(made.children()[0]->transform.local_position, (Vec3{0, 10, 0}));
    auto* animator = made.get_component<Animator>();
    ASSERT_NE(animator, nullptr);
    // The controller is compared by address: the copied component must point at the archive's own
    // asset, not at a duplicate of it.
    EXPECT_EQ(animator->controller.get(), archive.find<AnimatorController>("controller/Card"));
    ASSERT_EQ(animator->clips().size(), 1u);
    EXPECT_DOUBLE_EQ(animator->clips()[0]->length(), 1.0);
    auto* dot = archive.find<PackedSprite>("sprite/Dot");
    ASSERT_NE(dot, nullptr);
    EXPECT_EQ(dot->picture->image()->width, 8);
}

// Copying treats two kinds of reference differently. A $ref inside the template is redirected to
// the matching object or component of the new copy, while an $asset reference keeps pointing at
// the one asset in the archive.
TEST_F(ArchiveTest, CopiesPointInsideThemselvesAndShareTheArchiveAssets) {
    AssetArchive& archive = library().open(write(sample_entries()));
    ObjectTemplate& pair = archive.load_template("Pair");
    GameObject& first = pair.instantiate(scene());
    GameObject& second = pair.instantiate(scene());
    // Both copies go through the same checks. If the second copy's references still led to the
    // first copy or to the template, the comparisons with its own child would fail.
    for (GameObject* copy : {&first, &second}) {
        GameObject& child = *copy->children()[0];
        auto* root_holder = copy->get_component<Holder>();
        auto* child_holder = child.get_component<Holder>();
        EXPECT_EQ(root_holder->other.get(), &child);
        EXPECT_EQ(root_holder->peer.get(), child_holder);
        EXPECT_EQ(child_holder->other.get(), copy);
        EXPECT_EQ(child_holder->peer.get(), root_holder);
        EXPECT_EQ(root_holder->count, 7);
        EXPECT_EQ(root_holder->label, "root");
        // No frame has run since the copies were made, so Awake must have been called inside
        // instantiate, and just once.
        EXPECT_EQ(root_holder->awoken, 1);
        EXPECT_EQ(root_holder->sprite.get(), archive.find<PackedSprite>("sprite/Red"));
        EXPECT_EQ(child_holder->sprite.get(), root_holder->sprite.get());
        EXPECT_EQ(root_holder->material.get(), archive.find<PackedMaterial>("material/Glow"));
        EXPECT_EQ(root_holder->sound.get(), archive.find<PackedSound>("audio/Beat"));
        EXPECT_EQ(child.transform.local_scale, (Vec3{2, 2, 2}));
    }
    EXPECT_NE(&first, &second);
    // Two copies of two objects make four objects but only two roots, since each child hangs under
    // its own root.
    EXPECT_EQ(scene().roots().size(), 2u);
}

TEST_F(ArchiveTest, PlacementSetsTheRootBeforeItWakesAndLeavesTheTemplateAsAuthored) {
    AssetArchive& archive = library().open(write(sample_entries()));
    ObjectTemplate& pair = archive.load_template("Pair");
    GameObject& parent = scene().create_object("Parent");
    // The given position and rotation replace the authored ones on the root, so (5, 6, 7) stands
    // instead of (1, 2, 3).
    GameObject& placed = pair.instantiate(scene(), {5, 6, 7}, {0, 0, 90}, &parent);
    EXPECT_EQ(placed.parent(), &parent);
    EXPECT_EQ(placed.scene(), &scene());
    EXPECT_EQ(placed.transform.local_position, (Vec3{5, 6, 7}));
    EXPECT_EQ(placed.transform.local_rotation, (Vec3{0, 0, 90}));
    EXPECT_TRUE(placed.active_in_hierarchy());
    // A second copy without placement must still come out at the authored (1, 2, 3) with no
    // parent. This would fail if the first call had written its placement into the template.
    GameObject& plain = pair.instantiate(scene());
    EXPECT_EQ(plain.transform.local_position, (Vec3{1, 2, 3}));
    EXPECT_EQ(plain.parent(), nullptr);
}

TEST_F(ArchiveTest, AssetsCarryTheirManifestValues) {
    AssetArchive& archive = library().open(write(sample_entries()));
    auto* sprite = archive.find<PackedSprite>("sprite/Red");
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->name(), "Red");
    ASSERT_TRUE(sprite->rect.has_value());
    EXPECT_EQ(*sprite->rect, (std::array<float, 4>{0, 0, 4, 2}));
    EXPECT_EQ(sprite->pivot, (Vec2{0, 1}));
    EXPECT_FLOAT_EQ(sprite->pixels_per_unit, 50);
    auto* texture = archive.find<PackedTexture>("texture/Back");
    ASSERT_NE(texture, nullptr);
    // Sprite and texture name the same file in the manifest, so they must share one picture
    // object; with that, its pixels are decoded and stored once for both.
    EXPECT_EQ(texture->picture, sprite->picture) << "one entry, one picture";
    auto* material = archive.find<PackedMaterial>("material/Glow");
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material->shader, "UI/Additive");
    ASSERT_NE(material->color("_TintColor"), nullptr);
    EXPECT_EQ(*material->color("_TintColor"), (Color{1, 0, 0, 0.5f}));
    // The manifest gives the texture by its bare name, "Back", and the material must resolve it to
    // the same object that "texture/Back" finds.
    EXPECT_EQ(material->main_texture.get(), texture);
    auto* sound = archive.find<PackedSound>("audio/Beat");
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(sound->bytes, bytes_of("RIFF-not-decoded-here"));
    auto* font = archive.find<Font>("font/Title");
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->bytes, bytes_of("font bytes"));
    EXPECT_EQ(archive.find_asset("sprite/Nothing"), nullptr);
    // The typed lookup gives null both for an unknown key and for an asset of another type, so
    // callers must check the result before use.
    EXPECT_EQ(archive.find<PackedTexture>("sprite/Red"), nullptr) << "a sprite is no texture";
}

TEST_F(ArchiveTest, PicturesDecodeOnceToPremultipliedPixelsThroughTheInjectedDecoder) {
    int decodes = 0;
    ArchiveOptions options;
    // With decoding ahead left on, a worker could call the decoder before the first check, and the
    // count of 0 would depend on timing.
    options.decode_pictures_ahead = false;
    options.decoder = [&decodes](const std::string& entry, std::span<const std::byte> bytes) {
        ++decodes;
        return decode_png(entry, bytes);
    };
    auto entries = sample_entries();
    // Half transparent red shows the difference between straight and premultiplied colour, which
    // an opaque picture would hide.
    entries["pictures/red.png"] = png_picture(4, 4, 1, 0, 0, 0.5);
    AssetArchive& archive = library(options).open(write(entries));
    auto* sprite = archive.find<PackedSprite>("sprite/Red");
    EXPECT_FALSE(sprite->picture->decoded());
    EXPECT_EQ(decodes, 0) << "decoding waits for the first use";
    std::shared_ptr<const PixelImage> image = sprite->picture->image();
    ASSERT_EQ(image->width, 4);
    ASSERT_EQ(image->height, 4);
    // The pixel is laid out as alpha, red, green, blue from the top byte down. Alpha 0.5 is about
    // 128, and full red times 0.5 is also about 128, where straight colour would give 255.
    // Rounding may differ by one, while green and blue must be exactly 0.
    std::uint32_t pixel = image->pixels[0];
    EXPECT_NEAR(static_cast<int>(pixel >> 24), 128, 1);
    EXPECT_NEAR(static_cast<int>((pixel >> 16) & 0xff), 128, 1) << "red is premultiplied";
    EXPECT_EQ(pixel & 0xffff, 0u);
    // The texture shares the sprite's picture, so this use finds the pixels ready and the decoder
    // is not called a second time.
    archive.find<PackedTexture>("texture/Back")->picture->image();
    EXPECT_EQ(decodes, 1);
}

TEST_F(ArchiveTest, APictureWithAGoodHeaderButBadDataFailsOnUseNamingItsEntry) {
    int decodes = 0;
    ArchiveOptions options;
    options.decode_pictures_ahead = false;
    options.decoder = [&decodes](const std::string& entry, std::span<const std::byte> bytes) {
        ++decodes;
        return decode_png(entry, bytes);
    };
    auto entries = sample_entries();
    std::vector<std::byte>& png = entries["pictures/red.png"];
    // A PNG begins with an 8 byte signature and a 25 byte header chunk, so 40 bytes keep the whole
    // header and 7 bytes of what follows. Opening can still read the size, and the damage shows
    // only when the pixels are decoded.
    png.resize(40);  // the header stays, the pixels are cut off
    AssetArchive& archive = library(options).open(write(entries));
    auto* sprite = archive.find<PackedSprite>("sprite/Red");
    // Both attempts must throw the same kind of error, but only the first may reach the decoder.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            sprite->picture->image();
            ADD_FAILURE() << "decoded a cut-off picture";
        } catch (const ArchiveError& failure) {
            EXPECT_NE(std::string(failure.what()).find("pictures/red.png"), std::string::npos)
                << failure.what();
        }
    }
    EXPECT_EQ(decodes, 1) << "a failure is kept, not decoded again";
}

TEST_F(ArchiveTest, PicturesDecodeAheadOnAWorkerByDefault) {
    AssetArchive& archive = library().open(write(sample_entries()));
    auto* sprite = archive.find<PackedSprite>("sprite/Red");
    // The loop sleeps without stepping the engine, so the picture can only become decoded on
    // another thread. It gives up after 2000 waits of a millisecond each.
    for (int i = 0; i < 2000 && !sprite->picture->decoded(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(sprite->picture->decoded());
}

TEST_F(ArchiveTest, ADecodedPictureOverTheLimitFailsNamingItsEntry) {
    ArchiveOptions options;
    options.decode_pictures_ahead = false;
    options.limits.max_picture_side = 64;
    options.decoder = [](const std::string&, std::span<const std::byte>) {
        // The decoder ignores its input and returns a picture 65 wide against a limit of 64. The
        // limit is thus tested on the decoded result, not on a size read from the file.
        return std::make_shared<const PixelImage>(65, 1);
    };
    auto entries = sample_entries();
    // This manifest lists only the photo. The sample's other files stay in the zip unlisted, and
    // the archive still opens.
    entries["archive.json"] =
        bytes_of(R"({"format": 1, "sprites": {"Photo": {"file": "pictures/photo.jpg"}}})");
    entries["pictures/photo.jpg"] = bytes_of("jpeg bytes the header of which is not read ahead");
    AssetArchive& archive = library(options).open(write(entries));
    auto* sprite = archive.find<PackedSprite>("sprite/Photo");
    ASSERT_NE(sprite, nullptr);
    try {
        sprite->picture->image();
        FAIL() << "decoded a picture over the limit";
    } catch (const ArchiveError& failure) {
        EXPECT_NE(std::string(failure.what()).find("pictures/photo.jpg"), std::string::npos)
            << failure.what();
        EXPECT_NE(std::string(failure.what()).find("over the limit"), std::string::npos);
    }
}

// ---- asynchronous open and load -------------------------------------------------------------

class Opener : public Behaviour<Opener> {
  public:
    static constexpr std::string_view type_name = "Test.Opener";
    std::filesystem::path path;
    std::string error;
    GameObject* made = nullptr;
    Task run() {
        // The request is a local of the coroutine, so it stays alive while the task is suspended
        // and can be asked for its result afterwards.
        ArchiveRequest opening = ArchiveLibrary::of(engine()).open_async(path);
        co_await wait_for(opening);
        // A failed request is done as well, with a null result and a text in error(), so get() is
        // checked before its result is used.
        if (!opening.get()) {
            error = opening.error();
            co_return;
        }
        TemplateRequest loading = opening.get()->load_template_async("Pair");
        co_await wait_for(loading);
        if (!loading.get()) {
            error = loading.error();
            co_return;
        }
        made = &loading.get()->instantiate(*engine().active_scene());
    }
};

TEST_F(ArchiveTest, AFrameTaskOpensLoadsAndCopiesThroughAsyncRequests) {
    std::filesystem::path path = write(sample_entries());
    auto* opener = scene().create_object("Opener").add_component<Opener>();
    opener->path = path;
    // The path is set before run() is called, since the task reads it when it opens the archive.
    opener->start_task("open", opener->run());
    for (int i = 0; i < 2000 && !opener->made && opener->error.empty(); ++i) {
        engine.step();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The error text is compared first, so a failure prints its reason before the assertion on
    // made ends the test.
    EXPECT_EQ(opener->error, "");
    ASSERT_NE(opener->made, nullptr);
    EXPECT_EQ(opener->made->name(), "Root");
    EXPECT_TRUE(library().is_open(path));
}

TEST_F(ArchiveTest, AFailedAsyncOpenSaysWhyAndLeavesTheFileFree) {
    auto entries = sample_entries();
    entries["archive.json"] = bytes_of("{not json");
    std::filesystem::path path = write(entries);
    ArchiveRequest opening = library().open_async(path);
    finish(opening);
    EXPECT_EQ(opening.get(), nullptr);
    EXPECT_NE(opening.error().find("archive.json"), std::string::npos) << opening.error();
    EXPECT_FALSE(library().is_open(path));
    // A file that does not exist is reported through the request like broken content, not thrown
    // from open_async itself.
    ArchiveRequest missing = library().open_async(folder.path() / "none.zip");
    finish(missing);
    EXPECT_EQ(missing.get(), nullptr);
    EXPECT_NE(missing.error().find("none.zip"), std::string::npos) << missing.error();
}

TEST_F(ArchiveTest, ATemplateLoadsOnceAndAnUnknownNameFails) {
    AssetArchive& archive = library().open(write(sample_entries()));
    TemplateRequest first = archive.load_template_async("Pair");
    finish(first);
    ASSERT_NE(first.get(), nullptr);
    TemplateRequest again = archive.load_template_async("Pair");
    // No frame has run since the second request was made, so it must have been answered inside the
    // call.
    EXPECT_TRUE(again.done()) << "an already loaded template is there at once";
    EXPECT_EQ(again.get(), first.get());
    EXPECT_EQ(&archive.load_template("Pair"), first.get());
    EXPECT_EQ(archive.find<ObjectTemplate>("template/Pair"), first.get());
    // An unknown name is refused at once as well. The asynchronous call puts the reason in the
    // request, while the direct call throws.
    TemplateRequest unknown = archive.load_template_async("Nope");
    EXPECT_TRUE(unknown.done());
    EXPECT_EQ(unknown.get(), nullptr);
    EXPECT_NE(unknown.error().find("'Nope'"), std::string::npos) << unknown.error();
    EXPECT_THROW(archive.load_template("Nope"), ArchiveError);
}

// ---- open once, close with or without objects -----------------------------------------------

TEST_F(ArchiveTest, AFileOpenOnceCannotBeOpenedAgainUntilClosed) {
    std::filesystem::path path = write(sample_entries());
    ArchiveRequest first = library().open_async(path);
    // The path is spelled with an extra "." but leads to the same file, so the library must
    // compare what paths mean and not their text. No frame runs between the two requests, so the
    // file counts as taken from the moment the first open begins.
    ArchiveRequest during = library().open_async(folder.path() / "." / "sample.zip");
    EXPECT_TRUE(during.done()) << "refused at once while the first is still opening";
    EXPECT_EQ(during.get(), nullptr);
    EXPECT_NE(during.error().find("already open"), std::string::npos) << during.error();
    finish(first);
    ASSERT_NE(first.get(), nullptr);
    // Once the archive is open, the direct call throws and the asynchronous one gives a failed
    // request; neither hands out the open archive a second time.
    EXPECT_THROW(library().open(path), ArchiveError);
    ArchiveRequest after = library().open_async(path);
    EXPECT_EQ(after.get(), nullptr);
    EXPECT_FALSE(after.error().empty());
    first.get()->close(ArchiveClose::keep_objects);
    EXPECT_FALSE(library().is_open(path));
    // Closing gives the path back, so the same file opens again. This time it is closed the other
    // way, which must work for an archive from which no template was loaded.
    EXPECT_NO_THROW(library().open(path).close(ArchiveClose::destroy_objects));
}

TEST_F(ArchiveTest, ClosingKeepingObjectsLeavesCopiesAndHeldTemplatesUsable) {
    AssetArchive& archive = library().open(write(sample_entries()));
    // A Ref turns false when its object is destroyed, so these can be tested after the close; the
    // plain reference must not be used from then on.
    Ref<AssetArchive> held_archive(archive);
    Ref<ObjectTemplate> held(archive.load_template("Pair"));
    GameObject& copy = held->instantiate(scene());
    Ref<PackedSprite> sprite = copy.get_component<Holder>()->sprite;
    archive.close(ArchiveClose::keep_objects);
    EXPECT_FALSE(held_archive) << "the archive itself is gone";
    // Destroyed objects give up their memory at the end of a frame, so a frame is run before
    // checking that the kept ones are still there.
    engine.step();
    ASSERT_TRUE(held);
    ASSERT_TRUE(sprite);
    // The pixels must stay available although the archive they came from is closed.
    EXPECT_EQ(sprite->picture->image()->width, 4);
    GameObject& later = held->instantiate(scene());
    EXPECT_EQ(later.get_component<Holder>()->sprite.get(), sprite.get())
        << "a kept template still shares the kept assets";
    EXPECT_EQ(later.get_component<Holder>()->other.get(), later.children()[0].get());
}

TEST_F(ArchiveTest, ClosingWithObjectsTurnsEverythingTakenFromTheArchiveAbsent) {
    AssetArchive& archive = library().open(write(sample_entries()));
    Ref<ObjectTemplate> held(archive.load_template("Pair"));
    GameObject& copy = held->instantiate(scene());
    auto* holder = copy.get_component<Holder>();
    // One asset of each packed kind is held through the base type, so a kind that the close
    // forgets would show up below. The template is held separately.
    std::vector<Ref<Object>> taken = {Ref<Object>(archive.find_asset("sprite/Red")),
                                      Ref<Object>(archive.find_asset("texture/Back")),
                                      Ref<Object>(archive.find_asset("material/Glow")),
                                      Ref<Object>(archive.find_asset("audio/Beat")),
                                      Ref<Object>(archive.find_asset("font/Title")),
                                      Ref<Object>(archive.find_asset("clip/Spin")),
                                      Ref<Object>(archive.find_asset("controller/Main"))};
    for (const auto& each : taken) {
        // Without this check, a key that was never found would look the same as an asset correctly
        // destroyed by the close.
        ASSERT_TRUE(each);
    }
    archive.close(ArchiveClose::destroy_objects);
    // No frame has run since the close, so references must turn absent immediately, before the
    // memory is released.
    EXPECT_FALSE(held);
    for (const auto& each : taken) {
        EXPECT_FALSE(each);
    }
    EXPECT_FALSE(holder->sprite);
    // Going through an absent reference throws instead of touching a destroyed object, so code
    // holding an old sound gets an error it can catch.
    EXPECT_THROW((void)holder->sound->bytes.size(), MissingReference);
    EXPECT_EQ(holder->other.get(), copy.children()[0].get()) << "scene objects stay";
    engine.step();  // the memory goes at the frame's end
    EXPECT_FALSE(held);
}

TEST_F(ArchiveTest, AnAnimatorWhoseControllerWasClosedAwayHoldsStill) {
    engine.types().add<Animator>();
    AssetArchive& archive = library().open(TAVO_BINARY_DIR "/archives/sample.zip");
    GameObject& card = archive.load_template("Card").instantiate(scene());
    auto* animator = card.get_component<Animator>();
    // The animation must have moved the scale away from 1 before the close, or holding still could
    // not be told from never having started.
    engine.run_frames(10);
    GameObject& dot = *card.children()[0];
    float scale = dot.transform.local_scale.x;
    EXPECT_NE(scale, 1.0f) << "the pulse runs";
    archive.close(ArchiveClose::destroy_objects);
    // Ten more frames run with the controller gone. The animator must neither fail nor put the
    // scale back, but leave it where the last animated frame set it.
    engine.run_frames(10);
    EXPECT_FALSE(animator->controller);
    EXPECT_FLOAT_EQ(dot.transform.local_scale.x, scale);
    EXPECT_TRUE(animator->clips().empty());
    // With no clip left to measure against, the animator reports a time of 1, which reads as
    // finished.
    EXPECT_DOUBLE_EQ(animator->normalized_time(), 1);
}

TEST_F(ArchiveTest, ClosingDuringATemplateLoadFailsTheLoad) {
    AssetArchive& archive = library().open(write(sample_entries()));
    TemplateRequest loading = archive.load_template_async("Pair");
    // No frame runs between the request and the close, so the load is still pending. The close
    // must complete it with an error, or a task waiting on it would never resume.
    archive.close(ArchiveClose::destroy_objects);
    EXPECT_TRUE(loading.done());
    EXPECT_EQ(loading.get(), nullptr);
    EXPECT_NE(loading.error().find("closed"), std::string::npos) << loading.error();
}

TEST_F(ArchiveTest, ClearingTheDownloadCacheSparesAnOpenArchive) {
    ArchiveOptions options;
    options.cache_folder = folder.path() / "cache";
    // The cache starts with a folder besides the archive, so clearing has to remove folders as
    // well as files.
    std::filesystem::create_directories(options.cache_folder / "old");
    std::vector<ZipEntryData> list;
    for (const auto& [entry, bytes] : sample_entries()) {
        list.push_back({entry, bytes});
    }
    write_zip(options.cache_folder / "fetched.zip", list);
    ArchiveLibrary& cache = library(options);
    AssetArchive& archive = cache.open(options.cache_folder / "fetched.zip");
    // While an archive from the cache is open, clearing reports false and the open file stays on
    // disk.
    EXPECT_FALSE(cache.clear_download_cache());
    EXPECT_TRUE(std::filesystem::exists(options.cache_folder / "fetched.zip"));
    archive.close(ArchiveClose::keep_objects);
    EXPECT_TRUE(cache.clear_download_cache());
    // is_empty throws for a path that does not exist, so this also requires that the cache folder
    // itself is kept and only its contents go.
    EXPECT_TRUE(std::filesystem::is_empty(options.cache_folder));
}

}  // namespace
}  // namespace tavo::testing
