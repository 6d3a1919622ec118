#pragma once
// `tavo preview`'s player: the user's work driven as `tavo render` drives it, in real time with
// sound, shown in a window with a desktop stand-in for the host around it (its bar, its keys,
// export from the window), or headless for scripts.
#include <chrono>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/render_command.hpp"

namespace tavo {

class DeviceKeys;
class Engine;
class HostBar;
class InterruptWatch;
class SystemRuntime;
class Window;
class GameObject;

struct PreviewChoices {
    RenderOptions render;  // what is shown, as `tavo render` takes it
    bool headless = false;
    double seconds = 0;  // close this long after the work is shown; 0: when the window closes
    std::filesystem::path screenshot;  // the last frame, written at the end
    bool statistics = false;           // the frame times and audio underruns, printed at the end
    std::vector<std::string> keys;     // pressed once the work is shown, as if typed
    int window_width = 0, window_height = 0;  // 0: as the screen allows
};

class PreviewPlayer {
  public:
    PreviewPlayer(PreviewChoices choices, std::ostream& out, std::ostream& err);
    ~PreviewPlayer();
    PreviewPlayer(const PreviewPlayer&) = delete;
    PreviewPlayer& operator=(const PreviewPlayer&) = delete;

    // Runs until the window closes (or the seconds are over). Exit codes: 0 done, 1 the work
    // could not be shown or SIGINT/SIGTERM stopped it, 2 no display.
    int run();

    // Called every frame, from the first frame of the road on (tests drive the window from here).
    std::function<void(PreviewPlayer&)> each_frame;

    // What the window's keys and bar do.
    void press_key(const std::string& key);
    void play_or_pause();
    void export_video();
    void toggle_frame_rate();
    void pick_song() { open_song_dialog(); }
    void close() { closing_ = true; }

    Engine& engine();
    Window* window() { return window_.get(); }
    HostBar* bar() { return bar_.get(); }
    // Whether the work is shown yet, and for how long.
    bool shown() const { return shown_at_ >= 0; }
    double seconds_shown() const { return seconds_shown_; }
    bool exporting() const { return exporting_; }
    // The video the last export from the window made (none before).
    const std::optional<std::filesystem::path>& made() const { return made_; }
    bool frame_rate_shown() const;
    bool editing_texts() const { return dialog_done_ != nullptr; }
    // Types into the text dialog (tests; the window's typing comes here too).
    void type_text(const std::string& text);
    // The quality an export records at ("720", "480", "360").
    const std::string& quality() const { return quality_; }

  private:
    // After each frame of the road: shows it, handles the window's events, keeps real time.
    bool after_step(SystemRuntime& runtime);
    // The window, once, for the first system; false when there is no display.
    bool open_window(const Engine& system);
    // The user's work as it is now (what the window changed included), as `tavo render` takes
    // it: what an export made is loaded again from it afterwards.
    RenderOptions work_now() const;
    // The work is shown: the host bar, then frames until the end.
    int play(const RenderHandOver& over);
    void watch_host_calls();
    void follow_export(const RenderHandOver& over);
    // An export the window's closing cut short leaves nothing under a final name.
    void drop_unfinished_export();
    void send(const std::string& object, const std::string& method, const std::string& text);
    void print_statistics();
    // The text dialog: the host's editor and song picker on the phone, a line in the bar here.
    // Each slot is typed over in turn (Enter: the next; Escape: no change); then `done` sends
    // what was typed as the host sends it.
    void open_dialog(std::string title, std::vector<std::string> slots,
                     std::function<void(const std::vector<std::string>&)> done,
                     std::function<void()> cancelled);
    void open_text_dialog(const std::string& texts);
    void open_song_dialog();
    void text_dialog_key(const std::string& key);
    void show_text_slot();

    PreviewChoices choices_;
    std::ostream& out_;
    std::ostream& err_;
    SystemRuntime* runtime_ = nullptr;
    InterruptWatch* interrupts_ = nullptr;
    bool interrupted_ = false;
    std::unique_ptr<Window> window_;
    std::shared_ptr<DeviceKeys> keys_;  // the running system's back key
    std::unique_ptr<HostBar> bar_;
    GameObject* frame_rate_ = nullptr;
    std::string display_problem_;
    bool closing_ = false;
    double shown_at_ = -1;
    double seconds_shown_ = 0;
    double shown_before_ = 0;  // seconds shown before the last export's reload
    // The work exported last, loaded again once the export is done.
    std::optional<RenderOptions> again_;
    RenderOptions work_at_export_;
    std::string quality_;
    bool exporting_ = false;
    bool export_scene_seen_ = false;
    std::string recording_;
    std::optional<std::filesystem::path> made_;
    std::optional<std::string> refused_;
    bool paused_ = false;  // Space paused the song mid-way
    std::size_t calls_seen_ = 0;
    std::vector<std::string> pending_keys_;
    std::string dialog_title_;
    std::function<void(const std::vector<std::string>&)> dialog_done_;  // set while it is open
    std::function<void()> dialog_cancelled_;
    std::vector<std::string> text_slots_;
    std::size_t text_slot_ = 0;
    std::chrono::steady_clock::time_point next_frame_, frame_started_;
    std::vector<double> frame_milliseconds_;
};

}  // namespace tavo
