/*
 * Hands the host its configuration, waits, then brings up the preview scene. Awake takes the usual
 * path, a background load whose activation is held back until it is nearly done; LaunchNow1 takes
 * a second path that requests the scene directly after one second and then calls the host.
 * Standard exceptions from host calls are logged, so they do not stop the launch. The wait on the
 * first path comes from a preference that waitingLuanchTime writes.
 */
#include "app/launch_app.hpp"

#include <stdexcept>

#include "app/android_host.hpp"
#include "app/numbers.hpp"
#include "app/preferences.hpp"
#include "platform/core/engine.hpp"

namespace tavo {

namespace {
constexpr const char* preview_scene = "_PreviewScreen";
}

void LaunchApp::describe(Describer<LaunchApp>& d) {
    using L = LaunchApp;
    d.TAVO_FIELD(THEME_COUNT_LINK, "configuration for the host: the link to the theme count")
        .TAVO_FIELD(CAT_LINK, "configuration for the host: the link to the template categories")
        .TAVO_FIELD(THEME_LINK, "configuration for the host: the link to the templates")
        .TAVO_FIELD(SONG_CAT, "configuration for the host: the link to the song categories")
        .TAVO_FIELD(SONG_FILE, "configuration for the host: the link to the songs")
        .TAVO_FIELD(WHAT_S_NEW_UPDATE_COUNTER, "configuration for the host: the what's-new counter")
        .TAVO_FIELD(APP_ID, "configuration for the host: the app's id")
        .TAVO_FIELD(APP_TAG, "configuration for the host: the app's tag")
        .TAVO_FIELD(CAT_ID_TAG, "configuration for the host: the category id tag")
        .TAVO_FIELD(SONG_TAG, "configuration for the host: the song tag")
        .TAVO_FIELD(ALL_THEME_LINK, "configuration for the host: the link to all themes")
        .method("waitingLuanchTime", &L::waitingLuanchTime,
                "stores the launch wait (preference \"waitingTime\") for the next start",
                "seconds, decimal")
        .method("SwitchScene", &L::SwitchScene,
                "lets the preview scene loading in the background become active now", "ignored")
        .method("EnablePanel", &L::EnablePanel, "accepted; changes nothing", "ignored")
        .method("LaunchNow1", &L::LaunchNow1,
                "hands over the configuration again, then loads the preview at once and calls "
                "LuanchApp");
}

void LaunchApp::Awake() {
    instance = this;
    Preferences::SetInt("GoToMain", 1);
    send_configuration("Error Launch ");
    start_task("LoadScene", load_preview_scene());
}

void LaunchApp::OnDestroy() {
    // Leaves instance alone when another LaunchApp has taken it over in its own Awake.
    if (instance.get() == this) {
        instance.reset();
    }
}

void LaunchApp::send_configuration(const char* error_prefix) {
    try {
        // The eleven texts are matched by position and share one Java type, so a swapped pair
        // would not show in the signature.
        AndroidHost::CallWithoutActivity(
            "InitilizeAppData",
            {THEME_COUNT_LINK, CAT_LINK, THEME_LINK, SONG_CAT, SONG_FILE, WHAT_S_NEW_UPDATE_COUNTER,
             APP_ID, APP_TAG, CAT_ID_TAG, SONG_TAG, ALL_THEME_LINK});
    } catch (const std::exception& failure) {
        log(error_prefix + std::string(failure.what()));
    }
}

// A missing preference gives 1 second silently; a stored but unusable one, such as 90, is logged
// and gives 1 second too.
float LaunchApp::stored_waiting_time() {
    std::optional<float> stored = Preferences::FindFloat("waitingTime");
    if (stored && usable_waiting_time(*stored)) {
        return *stored;
    }
    if (Preferences::HasKey("waitingTime")) {
        log("Waiting Time Error");
    }
    return 1.0f;
}

Task LaunchApp::load_preview_scene() {
    co_await wait_seconds(stored_waiting_time());
    // Kept in a member so that SwitchScene can allow activation before the loop below does.
    load_ = engine().load_scene_async(preview_scene);
    load_->set_allow_activation(false);
    while (!load_->done()) {
        // From 0.9 on the scene may activate; the loop then keeps polling once a frame until the
        // load reports done.
        if (load_->progress() >= 0.9f) {
            load_->set_allow_activation(true);
        }
        co_await next_frame();
    }
}

// Checks the text before storing it, so a rejected one leaves the old preference in place: "2.5"
// is stored, "75" throws because the limit is 60.
void LaunchApp::waitingLuanchTime(const std::string& waitingTime) {
    std::optional<float> seconds = parse_float(waitingTime);
    if (!seconds) {
        throw std::invalid_argument("'" + waitingTime + "' is not a number of seconds");
    }
    if (!usable_waiting_time(*seconds)) {
        throw std::invalid_argument("'" + waitingTime + "' seconds is outside 0 to " +
                                    std::to_string(static_cast<int>(max_waiting_time)) + " s");
    }
    Preferences::SetFloat("waitingTime", *seconds);
}

void LaunchApp::SwitchScene(const std::string&) {
    // Empty until the wait in load_preview_scene is over; a call before that has no effect.
    if (load_) {
        load_->set_allow_activation(true);
    }
}

void LaunchApp::EnablePanel(const std::string&) {}

void LaunchApp::LaunchNow1() {
    send_configuration("Error Launch ");
    Preferences::SetInt("GoToMain", 1);
    start_task("LaunchNow", launch_now());
}

Task LaunchApp::launch_now() {
    co_await wait_seconds(1.0);
    try {
        Preferences::SetInt("GoToMain", 1);
        // The scene is requested before the host is called, so if the request throws, LuanchApp is
        // not called and the failure is logged.
        engine().load_scene(preview_scene);
        AndroidHost::Call("LuanchApp");
    } catch (const std::exception& failure) {
        log(std::string("Error Launch1 ") + failure.what());
    }
}

}  // namespace tavo
