#pragma once
// The slideshow's shared data: the photo list, the photo paths and the movie texts (names, day,
// month), which it exchanges with the host's text dialog as JSON; also the slideshow sound's stop
// and the way out of the slideshow.
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/component.hpp"
#include "platform/core/game_object.hpp"
#include "platform/core/task.hpp"
#include "platform/visuals/assets.hpp"
#include "platform/visuals/ui_components.hpp"

namespace tavo {

// The movie texts as the host edits them: {"Bdate": "5", "Bmonth": "March", "data": [...]}.
struct moviedetails {
    std::string Bdate = "0";
    std::string Bmonth = "0";
    std::vector<std::string> data;

    static void describe(Describer<moviedetails>& d);
    // A day or a month the user or today gave ("0" or empty: none).
    static bool given(const std::string& value) { return !value.empty() && value != "0"; }
};

// English month names, January first.
inline const std::array<std::string, 12> month_names{
    "January", "February", "March",     "April",   "May",      "June",
    "July",    "August",   "September", "October", "November", "December"};

// Today's day of the month (1..31) and month (1..12), local time.
struct CalendarDay {
    int day = 1;
    int month = 1;
    static CalendarDay today();
};

class VideoMakerData : public Behaviour<VideoMakerData> {
  public:
    static constexpr std::string_view type_name = "Quillon.VideoMakerData";
    static inline Ref<VideoMakerData> instance;

    // Kept for the whole program, so that the export scene's theme shows the same photos.
    static inline std::vector<Ref<Sprite>> Card_GetImages;
    std::vector<std::string> MovieSplitPath;
    static inline moviedetails moviedata;
    Ref<Toggle> blackWhiteToggleButton;
    Ref<GameObject> ResetSound;
    Ref<GameObject> GridResetSoundBtn;
    std::vector<std::string> FullMonth{month_names.begin(), month_names.end()};

    static void describe(Describer<VideoMakerData>& d);
    void Awake() override;
    void Start() override;
    void OnDestroy() override;

    // Host messages.
    void PhotoSlideshowThemeDataEdit(const std::string& ignored);
    void EditText(const std::string& json);
    void pauseSound();
    void ResetSoundAndTheme();

    // A new record with today's day and month.
    void InitilizeMovieData();

    // The month name of a month number 1..12 from FullMonth (empty when there is none).
    std::string month_name(int month) const;

  private:
    Task send_texts_to_host();
};

}  // namespace tavo
