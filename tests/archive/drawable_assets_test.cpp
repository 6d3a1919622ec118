// Pictures and materials of an archive drawn by the renderer: a template's images and sprite
// renderers point at packed assets, which stand for the renderer's own.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "platform/sound/sound.hpp"
#include "platform/visuals/canvas.hpp"
#include "platform/visuals/scene_renderer.hpp"
#include "platform/visuals/ui_components.hpp"
#include "platform/visuals/visual_types.hpp"
#include "platform/visuals/world_renderers.hpp"
#include "tests/archive/archive_fixture.hpp"

namespace tavo::testing {
namespace {

// Writes small archives, loads templates from them and checks that the pictures, materials, sounds
// and fonts named by "$asset" arrive in the components as usable objects. Each of the three
// fixtures registers the component types its template names, then builds an archive whose manifest
// ties the template to the asset. The picture and font tests go on to render a frame and read its
// pixels, while the sound test stops at the clip's name and length. Sound and font bytes that
// cannot be decoded must fail the load with an error naming the archive entry.
class DrawableAssets : public ArchiveTest {
  protected:
    DrawableAssets() {
        register_visual_types(engine.types());
        // The pixel index in the tests below is worked out from this 20 by 20 size.
        engine.screen.width = 20;
        engine.screen.height = 20;
    }

    // Face is anchored from corner to corner with no size_delta, so it fills the canvas and the
    // centre pixel must come from the 2 by 2 green picture. The material is white, which leaves
    // the picture's colour as it is.
    std::map<std::string, std::vector<std::byte>> entries() {
        std::map<std::string, std::vector<std::byte>> files;
        files["archive.json"] = bytes_of(R"({"format": 1,
            "templates": {"Card": {"file": "card.json"}},
            "sprites": {"Green": {"file": "green.png"}},
            "materials": {"Soft": {"shader": "UI/Additive", "colors": {"_Color": [1, 1, 1, 1]}}}})");
        files["card.json"] = bytes_of(R"({"objects": [{"name": "Card",
            "components": [{"type": "Canvas"}], "children": [{"name": "Face",
              "rect": {"anchor_min": [0, 0], "anchor_max": [1, 1], "size_delta": [0, 0]},
              "components": [{"type": "Image", "fields": {"sprite": {"$asset": "sprite/Green"},
                                                        "material": {"$asset": "material/Soft"}}}]}]}]})");
        files["green.png"] = png_picture(2, 2, 0, 1, 0, 1);
        return files;
    }
};

TEST_F(DrawableAssets, TemplateImagesShowTheArchivePictures) {
    AssetArchive& archive = library().open(write(entries()));
    GameObject& card = archive.load_template("Card").instantiate(scene());
    engine.step();
    Image* face = card.find_child("Face")->get_component<Image>();
    ASSERT_TRUE(face->sprite);
    EXPECT_EQ(face->sprite->sprite.texture->width(), 2);
    ASSERT_TRUE(face->material);
    // The kind follows from the manifest's shader name, "UI/Additive".
    EXPECT_EQ(face->material->material.kind, render::MaterialKind::Additive);
    SceneRenderer renderer(engine, false, 1);
    renderer.render_frame();
    // Pixels are stored row by row, so row 10, column 10 of a 20 wide screen is index 210. Opaque
    // green added to a black background stays pure green, and with red and blue both zero the
    // expected value does not depend on their order.
    EXPECT_EQ(renderer.screen().pixels[10 * 20 + 10], 0xff00ff00u);

    // Closing this way takes the assets but not the card made from them: face is still read after
    // the step, and only its sprite reference has gone empty. Rendering an image in that state
    // must not throw.
    archive.close(ArchiveClose::destroy_objects);
    engine.step();
    EXPECT_FALSE(face->sprite) << "the renderer's sprite goes with the archive's";
    EXPECT_NO_THROW(renderer.render_frame());
}

TEST_F(DrawableAssets, ClosingWithoutObjectsKeepsThemDrawable) {
    AssetArchive& archive = library().open(write(entries()));
    GameObject& card = archive.load_template("Card").instantiate(scene());
    // The archive is closed before the first step and the first frame, so nothing drawn earlier
    // can be what keeps the sprite visible.
    archive.close(ArchiveClose::keep_objects);
    engine.step();
    Image* face = card.find_child("Face")->get_component<Image>();
    ASSERT_TRUE(face->sprite);
    SceneRenderer renderer(engine, false, 1);
    renderer.render_frame();
    EXPECT_EQ(renderer.screen().pixels[10 * 20 + 10], 0xff00ff00u);
}

}  // namespace
}  // namespace tavo::testing

namespace tavo::testing {
namespace {

// A tenth of a second of a 440 Hz tone as a 16-bit mono WAV.
std::vector<std::byte> wav_tone() {
    // 800 frames at 8000 per second last 0.1 s, the length the clip is checked against.
    const int rate = 8000, frames = 800;
    std::string data;
    // Appends the low bytes of a value with the least significant first, as WAV requires: 8000 is
    // 0x1f40 and goes out in four bytes as 40 1f 00 00.
    auto word = [&data](std::uint32_t value, int size) {
        for (int i = 0; i < size; ++i) {
            data.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
        }
    };
    data += "RIFF";
    // The RIFF size leaves out its own first 8 bytes: a 44 byte header and 1600 bytes of samples
    // make 1644, so 1636 is written.
    word(36 + frames * 2, 4);
    data += "WAVEfmt ";
    word(16, 4);
    // From here the format fields must keep this order: PCM, one channel, frames per second, bytes
    // per second (16000), bytes per frame, bits per sample.
    word(1, 2);
    word(1, 2);
    word(rate, 4);
    word(rate * 2, 4);
    word(2, 2);
    word(16, 2);
    data += "data";
    word(frames * 2, 4);
    for (int i = 0; i < frames; ++i) {
        // The step per frame is 2 * pi * 440 / 8000, about 0.3455 radians. Negative samples pass
        // through the signed type first, because converting a negative floating-point value
        // straight to an unsigned type is undefined; -1 becomes 0xffff this way.
        word(static_cast<std::uint16_t>(static_cast<std::int16_t>(8000 * std::sin(i * 0.3455))), 2);
    }
    return bytes_of(data);
}

class PlayableSounds : public ArchiveTest {
  protected:
    PlayableSounds() { engine.types().add<AudioSource>(); }
    // The bytes are stored as beat.wav whatever they hold, so the good and the bad sound differ in
    // nothing but that entry.
    std::filesystem::path archive_with(std::vector<std::byte> sound) {
        std::map<std::string, std::vector<std::byte>> files;
        files["archive.json"] =
            bytes_of(R"({"format": 1, "templates": {"Song": {"file": "song.json"}},
            "audio": {"Beat": {"file": "beat.wav"}}})");
        files["song.json"] = bytes_of(R"({"objects": [{"name": "Song", "components": [
            {"type": "AudioSource", "fields": {"clip": {"$asset": "audio/Beat"}}}]}]})");
        files["beat.wav"] = std::move(sound);
        return write(files);
    }
};

TEST_F(PlayableSounds, TemplateAudioPlayersGetTheArchiveSound) {
    AssetArchive& archive = library().open(archive_with(wav_tone()));
    GameObject& song = archive.load_template("Song").instantiate(scene());
    AudioSource* player = song.get_component<AudioSource>();
    ASSERT_TRUE(player->clip);
    EXPECT_EQ(player->clip->name(), "Beat");
    // The tolerance of a millisecond is 8 frames at this rate.
    EXPECT_NEAR(player->clip->length(), 0.1f, 1e-3f);
}

TEST_F(PlayableSounds, AnUndecodableSoundFailsTheLoadNamingTheEntry) {
    // The text starts with the RIFF mark of a real WAV, so looking at the first four bytes alone
    // would not reveal the problem.
    AssetArchive& archive = library().open(archive_with(bytes_of("RIFF but not a sound at all")));
    try {
        archive.load_template("Song");
        // FAIL() leaves the test at once, so a load that wrongly succeeds cannot pass by skipping
        // the catch block.
        FAIL() << "the template loaded";
    } catch (const std::exception& failure) {
        EXPECT_NE(std::string(failure.what()).find("beat.wav"), std::string::npos)
            << failure.what();
    }
}

}  // namespace
}  // namespace tavo::testing

namespace tavo::testing {
namespace {

class ArchiveFonts : public ArchiveTest {
  protected:
    ArchiveFonts() {
        register_visual_types(engine.types());
        engine.screen.width = 80;
        engine.screen.height = 40;
    }
    std::filesystem::path archive_with(std::vector<std::byte> font) {
        std::map<std::string, std::vector<std::byte>> files;
        files["archive.json"] =
            bytes_of(R"({"format": 1, "templates": {"Title": {"file": "title.json"}},
            "fonts": {"Heading": {"file": "heading.ttf"}}})");
        files["title.json"] =
            bytes_of(R"({"objects": [{"name": "Title", "components": [{"type": "Canvas"}],
            "children": [{"name": "Label", "rect": {"anchor_min": [0, 0], "anchor_max": [1, 1], "size_delta": [0, 0]},
              "components": [{"type": "Text", "fields": {"text": "Hello", "fontSize": 20,
                "fontAsset": {"$asset": "font/Heading"}}}]}]}]})");
        files["heading.ttf"] = std::move(font);
        return write(files);
    }
};

// The empty braces make the end iterator, so the whole file is read. A path that cannot be opened
// gives empty bytes rather than an error, which is why the caller checks that the file exists.
std::vector<std::byte> file_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::string data((std::istreambuf_iterator<char>(in)), {});
    return bytes_of(data);
}

TEST_F(ArchiveFonts, TemplateLabelsUseTheArchiveFont) {
    const std::filesystem::path font = "/usr/share/fonts/truetype/noto/NotoSerif-Regular.ttf";
    // The font belongs to the system and not to the tests, so a machine without it skips the test
    // instead of failing it.
    if (!std::filesystem::exists(font)) {
        GTEST_SKIP() << "no font file to pack";
    }
    AssetArchive& archive = library().open(archive_with(file_bytes(font)));
    GameObject& title = archive.load_template("Title").instantiate(scene());
    engine.step();
    Text* label = title.find_child("Label")->get_component<Text>();
    ASSERT_TRUE(label->fontAsset);
    // The family is read from the font file itself; the manifest calls this asset "Heading".
    EXPECT_EQ(label->fontAsset->family, "Noto Serif");
    SceneRenderer renderer(engine, false, 1);
    renderer.render_frame();
    // One pixel that is not opaque black is enough: this shows that the label draws something, not
    // that the letters have the right shapes.
    bool drawn = false;
    for (std::uint32_t pixel : renderer.screen().pixels) {
        drawn = drawn || pixel != 0xff000000u;
    }
    EXPECT_TRUE(drawn);
}

TEST_F(ArchiveFonts, AFileThatIsNoFontFailsTheLoadNamingTheEntry) {
    AssetArchive& archive = library().open(archive_with(bytes_of("not a font at all")));
    try {
        archive.load_template("Title");
        FAIL() << "the template loaded";
    } catch (const std::exception& failure) {
        EXPECT_NE(std::string(failure.what()).find("heading.ttf"), std::string::npos)
            << failure.what();
    }
}

}  // namespace
}  // namespace tavo::testing
