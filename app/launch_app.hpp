#pragma once
// The launch scene's component: sends the host its configuration, waits the stored launch
// time and brings up the preview scene.
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/component.hpp"

namespace tavo {

class LaunchApp : public Behaviour<LaunchApp> {
  public:
    static constexpr std::string_view type_name = "LaunchApp";
    static inline Ref<LaunchApp> instance;

    // Configuration handed to the host, from the scene setup.
    std::string THEME_COUNT_LINK;
    std::string CAT_LINK;
    std::string THEME_LINK;
    std::string SONG_CAT;
    std::string SONG_FILE;
    std::string WHAT_S_NEW_UPDATE_COUNTER;
    std::string APP_ID;
    std::string APP_TAG;
    std::string CAT_ID_TAG;
    std::string SONG_TAG;
    std::string ALL_THEME_LINK;

    static void describe(Describer<LaunchApp>& d);
    void Awake() override;
    void OnDestroy() override;

    void waitingLuanchTime(const std::string& waitingTime);
    void SwitchScene(const std::string& flag);
    void EnablePanel(const std::string& flag);
    void LaunchNow1();

    // The background load of the preview scene, once started.
    const std::optional<AsyncOperation>& load() const { return load_; }

  private:
    void send_configuration(const char* error_prefix);
    // A launch wait longer than this would keep the preview from ever showing.
    static constexpr float max_waiting_time = 60;
    static bool usable_waiting_time(float seconds) {
        return seconds >= 0 && seconds <= max_waiting_time;
    }
    static float stored_waiting_time();
    Task load_preview_scene();
    Task launch_now();
    std::optional<AsyncOperation> load_;
};

}  // namespace tavo
