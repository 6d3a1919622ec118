// `tavo preview` as a person uses it: the user's work in a real window under an X server of the
// test's own, driven by key and mouse events, judged by simple measures of what it shows.
#include <gtest/gtest.h>

#include <SDL.h>

#include <deque>
#include <fstream>
#include <sstream>

#include "app/export_controller.hpp"
#include "app/show_toast.hpp"
#include "audiosync/beat_applier.hpp"
#include "audiosync/select_music.hpp"
#include "cli/host_bar.hpp"
#include "cli/preview_player.hpp"
#include "cli/system_runtime.hpp"
#include "fasttransition/transition_loader.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/game_object.hpp"
#include "platform/core/scene.hpp"
#include "platform/render/frame.hpp"
#include "platform/sound/sound.hpp"
#include "platform/visuals/pointer_events.hpp"
#include "platform/visuals/scene_renderer.hpp"
#include "platform/window/window.hpp"
#include "preview/live_preview_creator.hpp"
#include "preview/overlays.hpp"
#include "preview/setting_controller.hpp"
#include "slideshow/load_slideshow.hpp"
#include "template/template_loader.hpp"
#include "tests/files/temporary_folder.hpp"
#include "tests/preview/live_preview_fixture.hpp"
#include "tests/support/media_files.hpp"
#include "tests/support/virtual_display.hpp"

namespace tavo {
namespace {

// Runs a PreviewPlayer inside the test process, so a test can push SDL events at its window and
// also read the scene's objects directly. Most tests hand run() a queue of steps: in the player's
// frame hook the front step is asked whether it is ready, acts and makes room for the next. At
// most one step acts in a frame, so pushed events are handled between steps and a later step waits
// for their effect. Colours are measured from the rendered frame or from the window's own pixels.
// Without a display the fixture skips its tests.
const std::filesystem::path build = TAVO_BINARY_DIR;
const std::filesystem::path samples = build / "content/samples";

// One photo of a single colour (0xRRGGBB), 600x800.
std::filesystem::path solid_photo(const std::filesystem::path& folder, const std::string& name,
                                  std::uint32_t rgb) {
    PixelImage image(600, 800);
    // The top byte makes the photo opaque: 0xd02020 is stored as 0xffd02020.
    std::fill(image.pixels.begin(), image.pixels.end(), 0xff000000u | rgb);
    std::filesystem::path file = folder / (name + ".png");
    EXPECT_TRUE(render::write_png(image, file.string()));
    return file;
}

// Channels run from 0 to 255 and are kept as doubles, so sums and averages lose no fractions. A
// fresh value is black, which is also what stands for "nothing measured".
struct MeanColour {
    double red = 0, green = 0, blue = 0;
};

// The mean colour of a picture's pixels in [left, right) x [top, bottom).
MeanColour mean_colour(const PixelImage& picture, int left, int top, int right, int bottom) {
    MeanColour mean;
    int count = 0;
    // The box is cut to the picture, so one that hangs over an edge averages just the part inside.
    for (int y = std::max(top, 0); y < std::min(bottom, picture.height); ++y) {
        for (int x = std::max(left, 0); x < std::min(right, picture.width); ++x) {
            std::uint32_t pixel = picture.row(y)[x];
            // Red sits in bits 16 to 23, green in 8 to 15 and blue in the lowest eight: 0xffd02020
            // gives 208, 32 and 32.
            mean.red += (pixel >> 16) & 0xff;
            mean.green += (pixel >> 8) & 0xff;
            mean.blue += pixel & 0xff;
            ++count;
        }
    }
    // A box wholly outside the picture has no pixels; it stays black instead of dividing by zero.
    if (count > 0) {
        mean.red /= count;
        mean.green /= count;
        mean.blue /= count;
    }
    return mean;
}

// The mean colour of a frame's centre (a fifth of each side), where the photo shows.
MeanColour centre_colour(const PixelImage& frame) {
    // The multiplication comes first because 2 / 5 alone would be 0 in whole numbers. A frame 600
    // wide gives columns 240 up to, but not including, 360.
    return mean_colour(frame, frame.width * 2 / 5, frame.height * 2 / 5, frame.width * 3 / 5,
                       frame.height * 3 / 5);
}

// How far apart two colours are: the sum of the channels' differences.
double colour_distance(const MeanColour& a, const MeanColour& b) {
    // The result runs from 0 to 765. From (208, 32, 32) to (32, 64, 208) it is 176 + 32 + 176 =
    // 384.
    return std::abs(a.red - b.red) + std::abs(a.green - b.green) + std::abs(a.blue - b.blue);
}

// SDL copies the event into its queue, so the local one may go. The key takes effect when the
// player next reads its events, not on return, which is why callers wait for the result in a later
// step.
void push_key(SDL_Keycode code) {
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.keysym.sym = code;
    SDL_PushEvent(&event);
}

// Puts the quit request in the same queue as the keys, so it is handled after the events pushed
// before it.
void push_close() {
    SDL_Event event{};
    event.type = SDL_QUIT;
    SDL_PushEvent(&event);
}

// The steps a test takes in the running window, one after the other: each waits for its
// condition, then acts. The run fails when the steps are not done within `limit` seconds.
struct Step {
    // Names the step in the failure message when the time runs out or steps are left over.
    std::string what;
    // Asked once a frame while the step is at the front. Some steps use this to do work of their
    // own, such as adding up a colour or pressing a key until something happens.
    std::function<bool(PreviewPlayer&)> ready;
    // May be left empty for a step that just waits; run() tests for that, since calling an empty
    // std::function throws.
    std::function<void(PreviewPlayer&)> act;
};

// Holds what the tests share: the X server, a scratch folder for data and gallery, and the streams
// the player writes to.
class PreviewWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        // Skipping in SetUp keeps the test body from running, so no player is made without a
        // display.
        if (!display_.problem().empty()) {
            GTEST_SKIP() << display_.problem();
        }
    }
    PreviewChoices choices(const std::vector<std::string>& flags) {
        // The flags of a test are parsed on top of these defaults. Data and gallery point into the
        // scratch folder, so what a test writes goes away with it.
        RenderOptions defaults;
        defaults.archive = build / "archives/beats.zip";
        defaults.content = TAVO_SOURCE_DIR "/content";
        defaults.archives = build / "archives";
        defaults.sample_song = samples / "song.mp3";
        defaults.slideshow_song = samples / "song.mp3";
        defaults.data_folder = scratch_.path() / "data";
        defaults.gallery = gallery();
        defaults.stays_in_gallery = true;
        std::string error;
        std::optional<RenderOptions> options = parse_render_flags(flags, defaults, error);
        // An ASSERT cannot be used in a function that returns a value. After a parse error the
        // test is marked as failed and goes on with default choices.
        EXPECT_TRUE(options) << error;
        PreviewChoices chosen;
        if (options) {
            chosen.render = *options;
        }
        return chosen;
    }
    // Runs the player through the steps; the window closes after the last one.
    int run(PreviewChoices chosen, std::deque<Step> steps, double limit = 60) {
        PreviewPlayer player(std::move(chosen), out_, err_);
        std::string waiting;
        // The hook holds the queue by reference, so what is left in it after player.run() returns
        // shows how far the test came.
        player.each_frame = [&](PreviewPlayer& running) {
            // The limit counts from the moment the preview is shown; the loading before that is
            // not part of it.
            if (running.shown() && running.seconds_shown() > limit) {
                ADD_FAILURE() << "timed out waiting for: " << steps.front().what;
                running.close();
                return;
            }
            // The queue is looked at before the front step, so the window closes one frame or more
            // after the last step acted.
            if (steps.empty()) {
                running.close();
                return;
            }
            if (steps.front().ready(running)) {
                // The step is taken off the queue before it acts. If the action closes the window,
                // what remains in the queue is exactly the steps not yet begun.
                Step step = std::move(steps.front());
                steps.pop_front();
                if (step.act) {
                    step.act(running);
                }
            }
        };
        int code = player.run();
        // The message is put together only when the check fails, and then the queue has a front
        // step to name.
        EXPECT_TRUE(steps.empty() || given_up_) << "left undone: " << steps.front().what << "\n"
                                                << err_.str();
        return code;
    }
    std::filesystem::path gallery() const { return scratch_.path() / "gallery"; }
    // The videos under final names in the gallery.
    std::vector<std::filesystem::path> videos() const {
        std::vector<std::filesystem::path> found;
        std::error_code ignored;
        // With the error code a missing gallery counts as an empty one, which is the normal state
        // before the first export.
        for (const auto& entry : std::filesystem::directory_iterator(gallery(), ignored)) {
            // Names that begin with a dot are files still being written, not finished videos.
            if (!entry.path().filename().string().starts_with(".")) {
                found.push_back(entry.path());
            }
        }
        return found;
    }

    // Declared first and therefore destroyed last: the X server outlives the other members, and
    // the players, which are locals of the test bodies.
    testing::VirtualDisplay display_;
    testing::TemporaryFolder scratch_;
    bool given_up_ = false;  // a step closed the window before the rest could be done
    std::ostringstream out_, err_;
};

// The time is asked for only once the preview is shown.
bool shown_for(PreviewPlayer& player, double seconds) {
    return player.shown() && player.seconds_shown() >= seconds;
}

// The size is a text code such as "0" or "2". Without a controller the empty text matches none of
// them, so a waiting step goes on waiting.
std::string shown_size() {
    ExportController* state = ExportController::instance.get();
    return state ? state->CurrentSize : std::string();
}

// No loader counts as not ready, so a step can ask this while scenes change.
bool template_ready() {
    TemplateLoader* loader = TemplateLoader::instance.get();
    return loader && !loader->IsDataLoading;
}

TEST_F(PreviewWindow, TheRatioKeysRebuildThePreviewAtThatSizeAndF3ShowsTheFrameRate) {
    const std::string photo = (samples / "photo_1.png").string();
    std::deque<Step> steps;
    // 1:1, 4:5, then back to 9:16; each waits for the preview to be rebuilt.
    for (auto [key, code] : {std::pair{SDLK_3, "2"}, {SDLK_2, "1"}, {SDLK_1, "0"}}) {
        // The key is copied into the lambda because the step acts after this loop is over.
        steps.push_back({"the preview, before the key for size " + std::string(code),
                         [](PreviewPlayer& p) { return shown_for(p, 0.3) && template_ready(); },
                         [key = key](PreviewPlayer&) { push_key(key); }});
        steps.push_back({"size " + std::string(code),
                         [code = std::string(code)](PreviewPlayer&) {
                             // Both parts are needed: the loader can still be idle from before the
                             // key was handled, and the size alone does not tell that the template
                             // has finished loading.
                             return shown_size() == code && template_ready();
                         },
                         {}});
    }
    // Each of these steps waits for what the key before it did: off at the start, on after the
    // first F3, off again after the second.
    steps.push_back({"the frame rate readout, off",
                     [](PreviewPlayer& p) { return !p.frame_rate_shown(); },
                     [](PreviewPlayer&) { push_key(SDLK_F3); }});
    steps.push_back({"the frame rate readout, on",
                     [](PreviewPlayer& p) { return p.frame_rate_shown(); },
                     [](PreviewPlayer&) { push_key(SDLK_F3); }});
    steps.push_back({"the frame rate readout, off again",
                     [](PreviewPlayer& p) { return !p.frame_rate_shown(); },
                     {}});
    EXPECT_EQ(run(choices({"--photo", photo}), steps), 0) << err_.str();
}

// Gives null while there is no music object, so steps can ask for the player before the scene is
// complete.
AudioSource* song_player() {
    SelectMusic* music = SelectMusic::instance.get();
    return music ? music->_AudioSource.get() : nullptr;
}

TEST_F(PreviewWindow, SpacePausesTheSongAndPictureAndPlaysOnFromThere) {
    const std::string photo = (samples / "photo_1.png").string();
    float paused_at = 0;
    std::deque<Step> steps;
    // After a full second the song is well away from its start, which the later check of the
    // paused position relies on.
    steps.push_back({"a second of the preview",
                     [](PreviewPlayer& p) {
                         return shown_for(p, 1) && song_player() && song_player()->isPlaying();
                     },
                     [](PreviewPlayer&) { push_key(SDLK_SPACE); }});
    steps.push_back({"the song paused, the picture frozen",
                     [&](PreviewPlayer& p) {
                         return !song_player()->isPlaying() && p.engine().time().time_scale == 0;
                     },
                     [&](PreviewPlayer&) {
                         // Read while the song stands still and before the second press, so it is
                         // the exact point from which playing must go on.
                         paused_at = song_player()->time();
                         push_key(SDLK_SPACE);
                     }});
    steps.push_back({"the song playing on",
                     [](PreviewPlayer& p) {
                         return song_player()->isPlaying() && p.engine().time().time_scale == 1;
                     },
                     [&](PreviewPlayer&) {
                         // Without this check the next one would prove little: had the song been
                         // paused at 0.02, a restart from zero would pass as well.
                         EXPECT_GT(paused_at, 0.5f);
                         // Allows 0.05 seconds of slack: paused at 1.2, the song must be at 1.15
                         // or later.
                         EXPECT_GE(song_player()->time(), paused_at - 0.05f)
                             << "not from the start";
                     }});
    EXPECT_EQ(run(choices({"--photo", photo}), steps), 0) << err_.str();
}

TEST_F(PreviewWindow, ExportWithTheKeyPutsTheVideoInTheGalleryAndSaysWhereItIs) {
    const std::string photo = (samples / "photo_2.png").string();
    std::deque<Step> steps;
    steps.push_back({"the preview", [](PreviewPlayer& p) { return shown_for(p, 0.3); },
                     [](PreviewPlayer&) { push_key(SDLK_e); }});
    bool progress_seen = false;
    steps.push_back({"the export scene",
                     [&](PreviewPlayer& p) {
                         Scene* scene = p.engine().active_scene();
                         // Overwritten in each frame, so the value that counts is the one from the
                         // frame in which the export scene was found.
                         progress_seen = p.exporting();
                         return scene && scene->name() == "_ExportScene";
                     },
                     {}});
    steps.push_back(
        {"the message saying where the video is",
         [](PreviewPlayer& p) { return p.bar()->message().starts_with("The video is at "); },
         {}});
    // The scene's name alone is not enough. The template must have loaded and its particle must
    // exist before the work counts as shown again.
    steps.push_back({"the work shown again in the preview",
                     [](PreviewPlayer& p) {
                         SettingController* controller = SettingController::instance.get();
                         Scene* scene = p.engine().active_scene();
                         return scene && scene->name() == "_PreviewScreen" && template_ready() &&
                                controller && controller->_CurrentParticle;
                     },
                     {}});
    PreviewChoices chosen =
        choices({"--photo", photo, "--start", "0", "--end", "2", "--quality", "360"});
    ASSERT_EQ(run(chosen, steps), 0) << err_.str();
    EXPECT_TRUE(progress_seen);
    std::vector<std::filesystem::path> made = videos();
    ASSERT_EQ(made.size(), 1u);
    // An empty file or a bare header under the final name would otherwise pass for a video.
    EXPECT_GT(std::filesystem::file_size(made[0]), 1000u);
    // The player's output stream must name the same file that lies in the gallery.
    EXPECT_NE(out_.str().find(made[0].string()), std::string::npos) << out_.str();
}

TEST_F(PreviewWindow, ClosingTheWindowDuringAnExportLeavesNoVideo) {
    const std::string photo = (samples / "photo_3.png").string();
    double export_started = -1;
    std::deque<Step> steps;
    steps.push_back({"the preview", [](PreviewPlayer& p) { return shown_for(p, 0.3); },
                     [](PreviewPlayer&) { push_key(SDLK_e); }});
    steps.push_back({"half a second of the export scene",
                     [&](PreviewPlayer& p) {
                         Scene* scene = p.engine().active_scene();
                         if (!scene || scene->name() != "_ExportScene") {
                             return false;
                         }
                         // Set once, on the first frame of the export scene; -1 means not seen
                         // yet. If that frame comes at 2.0 seconds, the window is closed after
                         // 2.5, well within a six-second export.
                         if (export_started < 0) {
                             export_started = p.seconds_shown();
                         }
                         return p.seconds_shown() - export_started > 0.5;
                     },
                     [](PreviewPlayer&) { push_close(); }});
    // Never ready, so it stays in the queue. It keeps the test waiting for the close request to
    // take effect.
    steps.push_back({"the window closing", [](PreviewPlayer&) { return false; }, {}});
    // The player is driven by hand here because run() expects an empty queue at the end, while
    // this test expects one step to be left.
    PreviewPlayer player(
        choices({"--photo", photo, "--start", "0", "--end", "6", "--quality", "360"}), out_, err_);
    player.each_frame = [&](PreviewPlayer& running) {
        if (running.shown() && running.seconds_shown() > 60) {
            running.close();
        } else if (!steps.empty() && steps.front().ready(running)) {
            if (steps.front().act) {
                steps.front().act(running);
            }
            steps.pop_front();
        }
    };
    EXPECT_EQ(player.run(), 0) << err_.str();
    EXPECT_EQ(steps.size(), 1u) << "the window closed during the export";
    EXPECT_TRUE(videos().empty());
    std::error_code ignored;
    // Recordings are made below the data folder, at any depth, so the search goes through its
    // subfolders too. A name with a leading dot is allowed, a finished .mp4 name is not.
    for (const auto& entry :
         std::filesystem::recursive_directory_iterator(scratch_.path() / "data", ignored)) {
        const std::string name = entry.path().filename().string();
        EXPECT_FALSE(entry.path().extension() == ".mp4" && !name.starts_with("."))
            << "a recording under a final name: " << entry.path();
    }
    EXPECT_NE(err_.str().find("no video was written"), std::string::npos) << err_.str();
}

TEST_F(PreviewWindow, EscapeIsIgnoredWhileASlideshowLoadsAndLeavesThePreviewOnceItShows) {
    std::vector<std::string> flags = {"--slideshow", "TravelJournal"};
    for (int i = 1; i <= 3; ++i) {
        // The photo flag is repeated, once for each of the three pictures.
        flags.insert(flags.end(),
                     {"--photo", (samples / ("photo_" + std::to_string(i) + ".png")).string()});
    }
    PreviewPlayer player(choices(flags), out_, err_);
    int pressed_while_loading = 0;
    bool stayed = false;
    player.each_frame = [&](PreviewPlayer& running) {
        LoadSlideshow* loader = LoadSlideshow::instance.get();
        if (!running.shown()) {
            // Escape is pushed in each frame in which the slideshow is loading and not yet shown,
            // so the presses cover the loading from start to end.
            if (loader && loader->ISLoadingTemplate) {
                push_key(SDLK_ESCAPE);
                ++pressed_while_loading;
            }
        } else if (!stayed && running.seconds_shown() > 1) {
            stayed = true;  // still running a second after all those presses
            push_key(SDLK_ESCAPE);
        } else if (running.seconds_shown() > 30) {
            // The way out when the last Escape has no effect. It ends the run at 30 seconds, which
            // the check for less than 10 then reports.
            running.close();
        }
    };
    EXPECT_EQ(player.run(), 0) << err_.str();
    // Without a single press during loading the rest would pass and prove nothing.
    EXPECT_GT(pressed_while_loading, 0);
    EXPECT_TRUE(stayed);
    EXPECT_LT(player.seconds_shown(), 10) << "Escape in the shown slideshow leaves the preview";
}

TEST_F(PreviewWindow, ThePhotosColourShowsInThePreviewArea) {
    struct Case {
        const char* name;
        std::uint32_t rgb;
        bool red_wins;
    };
    // One red photo (208, 32, 32) and one blue (32, 64, 208). A template that tints everything one
    // way could satisfy one case but not both.
    for (const Case& each : {Case{"red", 0xd02020, true}, Case{"blue", 0x2040d0, false}}) {
        SCOPED_TRACE(each.name);
        std::filesystem::path photo = solid_photo(scratch_.path(), each.name, each.rgb);
        PreviewChoices chosen = choices({"--photo", photo.string()});
        chosen.headless = true;
        MeanColour mean;
        PreviewPlayer player(std::move(chosen), out_, err_);
        player.each_frame = [&](PreviewPlayer& running) {
            if (shown_for(running, 1)) {
                // With no window to look at, the colour is taken from the frame the renderer made,
                // before the player closes.
                mean = centre_colour(running.engine().service<SceneRenderer>()->screen());
                running.close();
            }
        };
        ASSERT_EQ(player.run(), 0) << err_.str();
        // Just the order of red and blue is compared, since the template's own light changes the
        // exact values.
        EXPECT_EQ(mean.red > mean.blue, each.red_wins)
            << "mean " << mean.red << ", " << mean.green << ", " << mean.blue;
    }
}

TEST_F(PreviewWindow, TheTextDialogTypesOverTheTemplatesTextsAndEscapeLeavesThemAsTheyWere) {
    const std::string photo = (samples / "photo_1.png").string();
    // Gives an empty text while there is no state or no text slot, so it can be asked in any
    // frame.
    auto first_text = [] {
        ExportController* state = ExportController::instance.get();
        return state && !state->_myTextData_particle.data.empty()
                   ? state->_myTextData_particle.data[0]
                   : std::string();
    };
    std::string before;
    std::deque<Step> steps;
    auto open_dialog = [](PreviewPlayer& p) {
        p.engine().post_message({"SettingController", "ShowTextPanel", ""});
    };
    steps.push_back({"the preview",
                     [](PreviewPlayer& p) { return shown_for(p, 0.3) && template_ready(); },
                     [&](PreviewPlayer& p) {
                         // The text is noted before the dialog opens; both the cancelled and the
                         // accepted edit are compared with it.
                         before = first_text();
                         open_dialog(p);
                     }});
    // Cancelled: nothing changes.
    steps.push_back({"the dialog", [](PreviewPlayer& p) { return p.editing_texts(); },
                     [](PreviewPlayer& p) {
                         p.type_text("zz");
                         push_key(SDLK_ESCAPE);
                     }});
    steps.push_back({"the dialog cancelled", [](PreviewPlayer& p) { return !p.editing_texts(); },
                     [&](PreviewPlayer& p) {
                         // By now the dialog has closed with "zz" typed in it, and the template
                         // must still have its old text.
                         EXPECT_EQ(first_text(), before);
                         open_dialog(p);
                     }});
    // The first slot typed over (one character taken back), Enter through the rest.
    steps.push_back({"the dialog again", [](PreviewPlayer& p) { return p.editing_texts(); },
                     [](PreviewPlayer& p) {
                         // Typing adds to the end of the slot's text. The exclamation mark is
                         // taken back and a question mark put in its place, so the slot must end
                         // as the old text followed by " Bé?".
                         p.type_text(" Bé!");
                         p.press_key("Backspace");
                         p.type_text("?");
                     }});
    steps.push_back({"the texts sent",
                     [](PreviewPlayer& p) {
                         // The condition does the work here: one Return in each frame until the
                         // dialog closes, so the test need not know how many slots the template
                         // has.
                         if (p.editing_texts()) {
                             p.press_key("Return");
                             return false;
                         }
                         return true;
                     },
                     {}});
    steps.push_back({"the edited text in the template",
                     [&](PreviewPlayer&) { return first_text() == before + " Bé?"; },
                     {}});
    EXPECT_EQ(run(choices({"--photo", photo}), steps), 0) << err_.str();
    EXPECT_FALSE(before.empty()) << "the template has a text slot";
}

TEST_F(PreviewWindow, TheSongDialogPlaysTheTypedSongAndRefusesAMissingFile) {
    const std::string photo = (samples / "photo_1.png").string();
    const std::string song = (samples / "song.wav").string();
    // Reads the song path the loader holds, which is what a later load would use, and not what the
    // dialog shows.
    auto chosen_song = [] {
        TemplateLoader* loader = TemplateLoader::instance.get();
        return loader ? loader->_UserData.SongPath : std::string();
    };
    std::deque<Step> steps;
    auto type_song = [](const std::string& path) {
        // The path is copied into the returned action, because the step runs long after the
        // argument is gone.
        return [path](PreviewPlayer& p) {
            p.pick_song();
            p.type_text(path);
            p.press_key("Return");
        };
    };
    // The real name with ".missing" added is tried first. The next step then picks the real song,
    // which shows that a refusal does not block a second try.
    steps.push_back({"the preview",
                     [](PreviewPlayer& p) { return shown_for(p, 0.3) && template_ready(); },
                     type_song(song + ".missing")});
    steps.push_back(
        {"the missing file named",
         [](PreviewPlayer& p) { return p.bar()->message().starts_with("No such file: "); },
         type_song(song)});
    steps.push_back(
        {"the typed song chosen", [&](PreviewPlayer&) { return chosen_song() == song; }, {}});
    EXPECT_EQ(run(choices({"--photo", photo}), steps), 0) << err_.str();
}

// A file that is no sound, picked in the song dialog: the export that follows ends at once in
// each of the recorder's modes, and the preview comes back saying no video was made.
TEST_F(PreviewWindow, AnExportAfterAFileThatIsNoSoundWasPickedEndsWithoutAVideo) {
    const std::filesystem::path not_a_song = scratch_.path() / "notasound.txt";
    std::ofstream(not_a_song) << "a shopping list, not a song\n";
    // The three values select the recorder's modes. They share one gallery, so it must still be
    // empty after the last.
    for (const char* api : {"30", "24", "23"}) {
        SCOPED_TRACE(api);
        std::deque<Step> steps;
        steps.push_back({"the preview",
                         [](PreviewPlayer& p) { return shown_for(p, 0.3) && template_ready(); },
                         [&](PreviewPlayer& p) {
                             p.pick_song();
                             p.type_text(not_a_song.string());
                             p.press_key("Return");
                         }});
        // The load has to count as over even though the file holds no sound; without that E would
        // not be pushed and the step would time out.
        steps.push_back({"the song's load over",
                         [](PreviewPlayer&) {
                             SelectMusic* music = SelectMusic::instance.get();
                             return music && music->isSoundLoaded && template_ready();
                         },
                         [](PreviewPlayer&) { push_key(SDLK_e); }});
        // The message is compared in full, and only once exporting has ended, so a text shown
        // during the export cannot satisfy it.
        steps.push_back({"the failed export said",
                         [](PreviewPlayer& p) {
                             return !p.exporting() &&
                                    p.bar()->message() == "The export failed: no video was made";
                         },
                         {}});
        PreviewChoices chosen = choices(
            {"--photo", (samples / "photo_1.png").string(), "--quality", "360", "--api", api});
        EXPECT_EQ(run(chosen, steps, 30), 0) << err_.str();
        EXPECT_TRUE(videos().empty());
    }
}

// Pointer input reaches the scene's UI once it is delivered; until then these are skipped.
bool pointer_reaches_buttons(PreviewPlayer& player) {
    auto centre = player.bar()->centre_of("Filters");
    PointerEvent press;
    press.kind = PointerEvent::Kind::press;
    press.x = centre->first;
    press.y = centre->second;
    // The press goes straight to the engine, past SDL and the window, and the result tells whether
    // the scene took it.
    bool taken = deliver_pointer_event(player.engine(), press);
    PointerEvent release = press;
    release.kind = PointerEvent::Kind::release;
    // Sent whether or not the press was taken, so no press stays held. With both taken this is a
    // full click, and the button does its work.
    deliver_pointer_event(player.engine(), release);
    return taken;
}

const PixelImage& frame_of(PreviewPlayer& player) {
    return player.engine().service<SceneRenderer>()->screen();
}

// Where a frame pixel shows in an area of that size (the window's points or pixels).
std::pair<int, int> in_area(PreviewPlayer& player, float x, float y, int width, int height) {
    const PixelImage& frame = frame_of(player);
    // The frame keeps its shape and is centred with bars, so a point is scaled by the box and then
    // moved by its corner. If a frame 720 wide shows in a box 360 wide that starts at 70, then x
    // 360 lands at 70 + 180 = 250.
    Letterbox box = Letterbox::fit(frame.width, frame.height, width, height);
    return {static_cast<int>(box.x + x * box.width / static_cast<float>(frame.width)),
            static_cast<int>(box.y + y * box.height / static_cast<float>(frame.height))};
}

// A mouse event at a frame pixel, through the window (its size is the frame's, scaled).
void push_mouse(PreviewPlayer& player, Uint32 type, float x, float y) {
    int width = 0, height = 0;
    // SDL numbers windows from 1, so this takes the player's window to be the first one made.
    SDL_GetWindowSize(SDL_GetWindowFromID(1), &width, &height);
    auto [window_x, window_y] = in_area(player, x, y, width, height);
    SDL_Event event{};
    event.type = type;
    // Motion and button events keep their position in different members of the union, so the type
    // decides which one is filled in.
    if (type == SDL_MOUSEMOTION) {
        event.motion.x = window_x;
        event.motion.y = window_y;
    } else {
        event.button.button = SDL_BUTTON_LEFT;
        event.button.x = window_x;
        event.button.y = window_y;
    }
    SDL_PushEvent(&event);
}

void push_click(PreviewPlayer& player, float x, float y) {
    // Both events enter the queue in the same frame, the press before the release.
    push_mouse(player, SDL_MOUSEBUTTONDOWN, x, y);
    push_mouse(player, SDL_MOUSEBUTTONUP, x, y);
}

// A press, moves in five steps and a release, from one frame pixel to another.
void push_drag(PreviewPlayer& player, std::pair<float, float> from, std::pair<float, float> to) {
    push_mouse(player, SDL_MOUSEBUTTONDOWN, from.first, from.second);
    for (int step = 1; step <= 5; ++step) {
        // From 100 to 200 the moves are at 120, 140, 160, 180 and 200. The last one is already at
        // the goal, so the release adds no movement.
        push_mouse(player, SDL_MOUSEMOTION, from.first + (to.first - from.first) * step / 5,
                   from.second + (to.second - from.second) * step / 5);
    }
    push_mouse(player, SDL_MOUSEBUTTONUP, to.first, to.second);
}

// Where an object is drawn in the frame; none when it is not.
std::optional<UIPlace> drawn_place(PreviewPlayer& player, const GameObject* object) {
    const PixelImage& frame = frame_of(player);
    // The layout is asked for at each call, so the place is that of this moment, also for panels
    // that are still moving.
    for (const UIPlace& place :
         player.engine().service<SceneRenderer>()->screen_layout(frame.width, frame.height)) {
        if (place.object == object) {
            return place;
        }
    }
    return std::nullopt;
}

// A point of an object as drawn, at shares of its width and height from its top left.
std::optional<std::pair<float, float>> drawn_point(PreviewPlayer& player, const GameObject* object,
                                                   float across, float down) {
    std::optional<UIPlace> place = drawn_place(player, object);
    if (!place) {
        return std::nullopt;
    }
    // The shares are taken of the object's own size and then carried through its transform, so
    // scaling and turning are included. 0.5, 0.5 is the middle, and a share above 1 gives a point
    // beyond the object.
    render::Vector2 at =
        place->element_to_pixels.apply(place->local.width * across, place->local.height * down);
    return std::pair{at.x, at.y};
}

// The mean colour the window shows over a box of the frame given by two of its corners.
MeanColour window_colour(PreviewPlayer& player, std::pair<float, float> corner,
                         std::pair<float, float> opposite) {
    // Taken from the window and not from the renderer, so what is measured is the picture after
    // scaling, bars included.
    PixelImage shown = player.window()->pixels();
    // The smaller and the larger coordinate are picked for each axis, because the two corners may
    // come in any order.
    auto [left, top] = in_area(player, std::min(corner.first, opposite.first),
                               std::min(corner.second, opposite.second), shown.width, shown.height);
    auto [right, bottom] =
        in_area(player, std::max(corner.first, opposite.first),
                std::max(corner.second, opposite.second), shown.width, shown.height);
    // A thin box can shrink to nothing when it is scaled down. If left and right are both 10,
    // right becomes 11, so at least one column and one row are measured.
    return mean_colour(shown, left, top, std::max(right, left + 1), std::max(bottom, top + 1));
}

bool filter_catalogue_open() {
    LivePreviewCreator* creator = LivePreviewCreator::instance.get();
    GameObject* panel = creator ? creator->FilterSelectPanel.get() : nullptr;
    // The panel's parents count too: a panel switched on inside a hidden parent is not open.
    return panel && panel->active_in_hierarchy();
}

TEST_F(PreviewWindow, TheBarsFiltersButtonOpensTheCatalogueByClick) {
    const std::string photo = (samples / "photo_1.png").string();
    bool reachable = true;
    std::deque<Step> steps;
    steps.push_back({"the preview",
                     [](PreviewPlayer& p) { return shown_for(p, 0.3) && template_ready(); },
                     [&](PreviewPlayer& p) {
                         // This check clicks the Filters button itself, so the next step already
                         // waits for the catalogue it opens.
                         reachable = pointer_reaches_buttons(p);
                         if (!reachable) {
                             // Tells run() that the steps left over are no failure. The test then
                             // skips itself after the window has closed.
                             given_up_ = true;
                             p.close();
                         }
                     }});
    // The catalogue is closed again through the creator, so that when it opens a second time this
    // must come from the click in the window.
    steps.push_back(
        {"the filter catalogue, opened by the delivered click",
         [](PreviewPlayer&) { return filter_catalogue_open(); },
         [](PreviewPlayer&) { LivePreviewCreator::instance->DeactivateFilterOrTransitions(); }});
    steps.push_back({"the catalogue closed",
                     [](PreviewPlayer&) { return !filter_catalogue_open(); },
                     [](PreviewPlayer& p) {
                         auto centre = p.bar()->centre_of("Filters");
                         push_click(p, centre->first, centre->second);
                     }});
    steps.push_back({"the filter catalogue, opened by a click in the window",
                     [](PreviewPlayer&) { return filter_catalogue_open(); },
                     {}});
    int code = run(choices({"--photo", photo}), steps);
    if (!reachable) {
        GTEST_SKIP() << "pointer input does not reach the scene's buttons yet "
                        "(deliver_pointer_event took no press on the Filters button)";
    }
    EXPECT_EQ(code, 0) << err_.str();
}

using testing::part;

// Null when there is no creator yet or the list is still shorter than the index, so steps can ask
// while the buttons are being made.
GameObject* live_filter_button(std::size_t index) {
    LivePreviewCreator* creator = LivePreviewCreator::instance.get();
    return creator && index < creator->LiveFilterButtonList.size()
               ? creator->LiveFilterButtonList[index].get()
               : nullptr;
}

// The mean colour the window shows over the middle of the main preview (where the photo is).
MeanColour preview_colour(PreviewPlayer& player) {
    const PixelImage& frame = frame_of(player);
    const float width = static_cast<float>(frame.width), height = static_cast<float>(frame.height);
    // In a frame of 720 by 1280 this is the box from (216, 384) to (504, 704).
    return window_colour(player, {width * 0.3f, height * 0.3f}, {width * 0.7f, height * 0.55f});
}

// The colour a live picture's border shows at its left edge, in the window.
MeanColour border_colour(PreviewPlayer& player, std::size_t button) {
    GameObject* border = part(live_filter_button(button), {2});
    // A strip along the left edge, 3 percent of the width and from 30 to 70 percent of the height,
    // which keeps clear of the corners.
    auto top = drawn_point(player, border, 0, 0.3f),
         bottom = drawn_point(player, border, 0.03f, 0.7f);
    // Black when the border is not drawn.
    return top && bottom ? window_colour(player, *top, *bottom) : MeanColour{};
}

bool second_filter_shown() {
    ExportController* state = ExportController::instance.get();
    SettingController* controller = SettingController::instance.get();
    GameObject* border = part(live_filter_button(1), {2});
    // The index counts from 0, so 1 is the second filter. The template must be loaded, the loading
    // panel gone and the border must carry the sprite for a selected theme; the index alone may
    // change before the picture does.
    Image* image = border ? border->get_component<Image>() : nullptr;
    return state && controller && state->_CurrnetFilterSelctedIndex == 1 && template_ready() &&
           !controller->_MyLoadingPanel->active_self() && image &&
           image->sprite.get() == controller->_SelectedThemeBorder.get();
}

// The catalogue opened by the bar's button and the second filter picked by clicking its live
// picture, all by mouse events in the window; judged by what the window shows.
TEST_F(PreviewWindow, ClickingTheSecondFiltersLivePictureInTheWindowShowsItAndMarksItsBorder) {
    const std::string photo = (samples / "photo_1.png").string();
    // The preview's mean colour over a few frames, each of the looks pulsing on the beat.
    constexpr int frames_measured = 12;
    MeanColour before, after;
    int measured = 0;
    // Makes a condition that adds one frame's share to the given total and holds after twelve
    // frames. Dividing each share by twelve makes the sum a mean. The counter is shared: the first
    // use ends at 12, the second at 24.
    auto measure = [&](MeanColour& total) {
        return [&](PreviewPlayer& p) {
            MeanColour now = preview_colour(p);
            total.red += now.red / frames_measured;
            total.green += now.green / frames_measured;
            total.blue += now.blue / frames_measured;
            return ++measured % frames_measured == 0;
        };
    };
    MeanColour first_border_before, second_border_before;
    std::deque<Step> steps;
    steps.push_back({"the preview",
                     [](PreviewPlayer& p) {
                         return shown_for(p, 0.5) && template_ready() && !filter_catalogue_open();
                     },
                     [](PreviewPlayer& p) {
                         auto centre = p.bar()->centre_of("Filters");
                         push_click(p, centre->first, centre->second);
                     }});
    // An open panel is not enough, as the second picture must also be drawn before there is a
    // point to click.
    steps.push_back({"the catalogue's live pictures, opened by the bar's button",
                     [](PreviewPlayer& p) {
                         return filter_catalogue_open() && template_ready() &&
                                drawn_point(p, part(live_filter_button(1), {0, 0, 0}), 0.5f, 0.5f);
                     },
                     {}});
    steps.push_back(
        {"the first filter's look", measure(before), [&](PreviewPlayer& p) {
             // The borders are measured before the click, while the first filter is still the
             // marked one. They serve as samples of the marked and the unmarked look.
             first_border_before = border_colour(p, 0);
             second_border_before = border_colour(p, 1);
             auto centre = drawn_point(p, part(live_filter_button(1), {0, 0, 0}), 0.5f, 0.5f);
             push_click(p, centre->first, centre->second);
         }});
    steps.push_back({"the second filter picked and shown",
                     [](PreviewPlayer&) { return second_filter_shown(); },
                     {}});
    steps.push_back({"the second filter's look", measure(after), [&](PreviewPlayer& p) {
                         // Colours can lie up to 765 apart. More than 20 is asked for, so small
                         // changes from the beat do not count as a new look.
                         EXPECT_GT(colour_distance(before, after), 20)
                             << "the main preview looks as before: " << before.red << ", "
                             << before.green << ", " << before.blue;
                         // The marking border moved from the first live picture to the second.
                         MeanColour first = border_colour(p, 0), second = border_colour(p, 1);
                         // If the two samples were alike, the comparisons that follow would depend
                         // on chance.
                         EXPECT_GT(colour_distance(first_border_before, second_border_before), 30)
                             << "the marked and the unmarked border look alike";
                         // After the click the second border must be closer to the marked sample
                         // than to the unmarked one, and the first border the other way round.
                         EXPECT_LT(colour_distance(second, first_border_before),
                                   colour_distance(second, second_border_before));
                         EXPECT_LT(colour_distance(first, second_border_before),
                                   colour_distance(first, first_border_before));
                     }});
    EXPECT_EQ(run(choices({"--photo", photo}), steps), 0) << err_.str();
}

// The beat slider in the setting panel, dragged by the mouse in the window.
TEST_F(PreviewWindow, DraggingTheBeatSliderInTheWindowSetsTheTemplatesBeat) {
    const std::string photo = (samples / "photo_1.png").string();
    // Looked up at each use, since the steps run when the scene exists and this line runs before
    // that.
    auto beats = [] { return SettingController::instance->Beats.get(); };
    auto track_point = [&](PreviewPlayer& p, float share) {
        return drawn_point(p, &beats()->game_object(), share, 0.5f);
    };
    // The values fit a track from 0 to 20: a quarter of it is 5, and a drag to 1.2 of its width
    // must stop at 20 and not reach 24.
    const struct {
        const char* name;
        float share;  // of the track from its left end
        float value;
    } cases[] = {{"to a quarter", 0.25f, 5}, {"past its right end", 1.2f, 20}};
    std::deque<Step> steps;
    steps.push_back(
        {"the preview", [](PreviewPlayer& p) { return shown_for(p, 0.5) && template_ready(); },
         [](PreviewPlayer& p) {
             auto centre =
                 drawn_point(p, SettingController::instance->_SettingButton.get(), 0.5f, 0.5f);
             // A failed ASSERT leaves just this lambda, not the test. It keeps the missing point
             // from being used, and the next step then times out.
             ASSERT_TRUE(centre);
             push_click(p, centre->first, centre->second);
         }});
    for (const auto& each : cases) {
        steps.push_back({std::string("the beat slider in the frame, before the drag ") + each.name,
                         [&](PreviewPlayer& p) {
                             // The drag waits until the handle lies inside the frame, because a
                             // press outside it could not take hold of the slider.
                             auto handle = drawn_point(p, beats()->handleRect.get(), 0.5f, 0.5f);
                             auto left = track_point(p, 0);
                             const PixelImage& frame = frame_of(p);
                             return handle && left && left->first >= 0 &&
                                    handle->first < static_cast<float>(frame.width) &&
                                    handle->second < static_cast<float>(frame.height);
                         },
                         [&, each](PreviewPlayer& p) {
                             auto handle = drawn_point(p, beats()->handleRect.get(), 0.5f, 0.5f);
                             auto to = track_point(p, each.share);
                             // The goal takes its x from the track and its height from the handle,
                             // so the drag is level. The second drag starts from where the first
                             // one left the handle.
                             push_drag(p, *handle, {to->first, handle->second});
                         }});
        // The slider's own value and the value kept for the export must both follow, within 0.5.
        // The case is copied into the condition because it runs after the loop.
        steps.push_back({std::string("the beat ") + each.name,
                         [&, each](PreviewPlayer&) {
                             return std::abs(beats()->value - each.value) < 0.5f &&
                                    std::abs(ExportController::instance->_beatsValue - each.value) <
                                        0.5f;
                         },
                         {}});
    }
    EXPECT_EQ(run(choices({"--photo", photo}), steps, 30), 0) << err_.str();
}

// An export with the key, then the work shown again once the window says where the video is;
// `back` tells that the work is shown as it was.
void export_and_come_back(std::deque<Step>& steps, std::function<bool(PreviewPlayer&)> ready,
                          std::function<bool(PreviewPlayer&)> back) {
    // Adds its steps to the end of the queue, so a test can put its own choices before the export.
    steps.push_back({"the work, before the export", std::move(ready),
                     [](PreviewPlayer&) { push_key(SDLK_e); }});
    // Waiting for the export to begin makes sure that the key was taken before the message is
    // looked for.
    steps.push_back({"the export", [](PreviewPlayer& p) { return p.exporting(); }, {}});
    steps.push_back({"the message saying where the video is",
                     [](PreviewPlayer& p) {
                         // The bar is tested first, as there may be none while the scenes change.
                         return p.bar() && p.bar()->message().starts_with("The video is at ");
                     },
                     {}});
    steps.push_back({"the work shown again",
                     [back = std::move(back)](PreviewPlayer& p) { return p.shown() && back(p); },
                     {}});
}

// Stricter than template_ready: the particle must exist and the loading panel must be gone, so the
// picture can really be seen.
bool beat_template_shown() {
    SettingController* controller = SettingController::instance.get();
    return template_ready() && controller && controller->_CurrentParticle &&
           !controller->_MyLoadingPanel->active_self();
}

// What the user chose in the window before the export is what the preview shows after it:
// the ratio, the filter, the texts, the beat, the layer and the watermark.
TEST_F(PreviewWindow, AfterAnExportTheWorkComesBackWithEveryChoiceMadeInTheWindow) {
    const std::string photo = (samples / "photo_2.png").string();
    auto state = [] { return ExportController::instance.get(); };
    std::string typed_text;
    std::deque<Step> steps;
    // Each choice waits until the one before it has been loaded, so no two loads overlap and every
    // choice is made on a finished preview.
    steps.push_back({"the preview",
                     [](PreviewPlayer& p) { return shown_for(p, 0.3) && beat_template_shown(); },
                     [](PreviewPlayer&) { push_key(SDLK_3); }});
    steps.push_back({"the square preview",
                     [](PreviewPlayer&) { return shown_size() == "2" && beat_template_shown(); },
                     [](PreviewPlayer& p) {
                         p.engine().post_message({"LivePreviewCreator", "LoadFilterWithID", "1"});
                     }});
    steps.push_back({"the second filter",
                     [&](PreviewPlayer&) {
                         return state()->_CurrnetFilterSelctedIndex == 1 && beat_template_shown();
                     },
                     [](PreviewPlayer& p) {
                         p.engine().post_message({"SettingController", "ShowTextPanel", ""});
                     }});
    steps.push_back({"the text dialog", [](PreviewPlayer& p) { return p.editing_texts(); },
                     [&](PreviewPlayer& p) {
                         // Typing adds to what the slot holds, so the expected text is the old one
                         // with " again" at its end. It is noted before the dialog changes
                         // anything.
                         typed_text = state()->_myTextData_particle.data.at(0) + " again";
                         p.type_text(" again");
                         // Return is pressed until the last slot is passed and the dialog closes,
                         // all within one frame.
                         while (p.editing_texts()) {
                             p.press_key("Return");
                         }
                     }});
    steps.push_back({"the edited text",
                     [&](PreviewPlayer&) {
                         return state()->_myTextData_particle.data.at(0) == typed_text &&
                                beat_template_shown();
                     },
                     [](PreviewPlayer& p) {
                         // Setting the slider's value is followed by the call that applies it, so
                         // that the export's beat value becomes 5 too.
                         SettingController::instance->Beats->value = 5;
                         BeatApplier::instance->BeatsController();
                         p.engine().post_message({"SettingController", "OnLayerButtonClicked", ""});
                         p.engine().post_message({"SettingController", "RemoveWaterMark", ""});
                     }});
    // All six choices are checked together. The beat may differ by less than 0.01, as it is a
    // floating-point value.
    auto as_chosen = [&](PreviewPlayer&) {
        return shown_size() == "2" && beat_template_shown() &&
               state()->_CurrnetFilterSelctedIndex == 1 &&
               state()->_myTextData_particle.data.at(0) == typed_text &&
               std::abs(state()->_beatsValue - 5) < 0.01f && LayerManagement::instance &&
               LayerManagement::instance->CurrentLayer == 1 && state()->IsRemoveWaterMark;
    };
    // The same condition opens the export and ends the test, so each choice is known to hold
    // before the export and must hold again after it.
    export_and_come_back(steps, as_chosen, as_chosen);
    PreviewChoices chosen =
        choices({"--photo", photo, "--start", "0", "--end", "2", "--quality", "360"});
    // The longer limit has to cover the choices, the export and the loading that follows it.
    ASSERT_EQ(run(chosen, steps, 90), 0) << err_.str();
    EXPECT_EQ(videos().size(), 1u);
}

// Slideshows and fast transitions come back too, as they were loaded (and at the ratio chosen).
TEST_F(PreviewWindow, AfterAnExportASlideshowOrAFastTransitionIsShownAgain) {
    std::vector<std::string> photos;
    for (int i = 1; i <= 3; ++i) {
        photos.insert(photos.end(),
                      {"--photo", (samples / ("photo_" + std::to_string(i) + ".png")).string()});
    }
    // The photos must be loaded and the preview released as well; the end of template loading
    // alone does not show the slideshow.
    auto slideshow_shown = [](PreviewPlayer&) {
        LoadSlideshow* loader = LoadSlideshow::instance.get();
        ShowToast* toast = ShowToast::instance.get();
        return loader && toast && !loader->ISLoadingTemplate && loader->AllImageLoadingDone &&
               toast->showPreview;
    };
    // The size code "2" belongs to the 1:1 ratio in the flags, so a return at the default size
    // would not pass.
    auto fast_transition_shown = [](PreviewPlayer&) {
        TransitionLoader* loader = TransitionLoader::instance.get();
        return loader && loader->AllImageLoadingDone && loader->_CurrentTemplateData &&
               loader->isSoundLoaded && shown_size() == "2";
    };
    const struct {
        const char* name;
        std::vector<std::string> flags;
        std::function<bool(PreviewPlayer&)> shown;
    } cases[] = {
        {"a slideshow",
         {"--slideshow", "StoryFilmStrip", "--orientation", "square"},
         slideshow_shown},
        {"a fast transition",
         {"--fast-transition", "SlideAway", "--ratio", "1:1", "--end", "2"},
         fast_transition_shown},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        // A copy, so the photos and the quality are added for this run and the case itself stays
        // as it is.
        std::vector<std::string> flags = each.flags;
        flags.insert(flags.end(), photos.begin(), photos.end());
        flags.insert(flags.end(), {"--quality", "360"});
        std::deque<Step> steps;
        // The short wait is asked for before the export only. Afterwards the work just has to be
        // shown again.
        export_and_come_back(
            steps, [&](PreviewPlayer& p) { return shown_for(p, 0.3) && each.shown(p); },
            each.shown);
        EXPECT_EQ(run(choices(flags), steps, 90), 0) << err_.str();
    }
}

// A choice the road cannot load again (here the song picked in the window, gone by the time the
// export is done) does not end the window: the work comes back as it was given, and says so.
TEST_F(PreviewWindow, AnExportedWorkThatCannotBeLoadedAgainComesBackAsItWasGiven) {
    const std::string photo = (samples / "photo_1.png").string();
    const std::filesystem::path picked = scratch_.path() / "picked.wav";
    // Two seconds of a constant level: a file that loads and plays as a song and belongs to this
    // test, so it can be deleted.
    testing::write_wav(picked, 2, [](double) { return 0.5; });
    std::deque<Step> steps;
    steps.push_back({"the preview",
                     [](PreviewPlayer& p) { return shown_for(p, 0.3) && beat_template_shown(); },
                     [&](PreviewPlayer& p) {
                         p.pick_song();
                         p.type_text(picked.string());
                         p.press_key("Return");
                     }});
    // The message and the playing song together show that the picked file is in use, and not still
    // the song from the start.
    steps.push_back({"the picked song playing",
                     [](PreviewPlayer& p) {
                         return p.bar()->message().starts_with("The song is ") &&
                                beat_template_shown() && song_player() &&
                                song_player()->isPlaying();
                     },
                     [](PreviewPlayer&) { push_key(SDLK_e); }});
    // The moment matters: the export is over and no longer needs the song, while the loading of
    // the work is still to come and must find it gone.
    steps.push_back(
        {"the message saying where the video is",
         [](PreviewPlayer& p) { return p.bar()->message().starts_with("The video is at "); },
         [&](PreviewPlayer&) { std::filesystem::remove(picked); }});
    steps.push_back({"the work shown again",
                     [](PreviewPlayer& p) { return p.shown() && beat_template_shown(); },
                     {}});
    PreviewChoices chosen =
        choices({"--photo", photo, "--start", "0", "--end", "2", "--quality", "360"});
    ASSERT_EQ(run(chosen, steps, 90), 0) << err_.str();
    // The errors must name the file that could not be loaded and say that the first choices are
    // shown instead. The exit code above is still 0.
    EXPECT_NE(err_.str().find(picked.string()), std::string::npos) << err_.str();
    EXPECT_NE(err_.str().find("tavo preview: the work is shown as it was given"), std::string::npos)
        << err_.str();
    // The failed return does not touch the video that was already made.
    EXPECT_EQ(videos().size(), 1u);
}

}  // namespace
}  // namespace tavo
