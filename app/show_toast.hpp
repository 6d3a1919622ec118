#pragma once
// The host-facing half of the state record: song origin, output file, slideshow state, toasts
// and the final hand-off of a recording to the host. One instance, kept across scene loads.
#include <string>
#include <string_view>

#include "app/java_field.hpp"
#include "platform/core/component.hpp"
#include "platform/core/game_object.hpp"

namespace tavo {

class ShowToast : public Behaviour<ShowToast> {
  public:
    static constexpr std::string_view type_name = "ShowToast";
    static inline Ref<ShowToast> instance;

    std::string toastString;
    bridge::JavaObjectHandle currentActivity;
    bridge::JavaObjectHandle context;
    std::string videoOutputPath;
    std::string videoDir;
    std::string SDCardorDefalt = "0";
    std::string AudioPath;
    bool isGotoPlayer = false;
    int videoSizeNumber = 0;
    // The slideshow theme's object template, kept after its archive is closed.
    Ref<Object> SpamMovieTheme;
    Ref<GameObject> showPreview;
    bool isPhotoSlideshow = false;
    float AudiostartTime = 0;
    float AudioendTime = 0;
    int androidVertion = 0;
    // The slideshow's decoded song, which the export plays.
    Ref<Object> FinalAudioClip;

    // One value for the whole program.
    static inline int totalThemeTime = 0;
    static inline std::string MovieAudioPath;

    static void describe(Describer<ShowToast>& d);
    void Awake() override;
    void OnDestroy() override;

    // Host message: shows an Android toast on the host's UI thread.
    void showToastOnUiThread(const std::string& text);
    // Diagnostic sink: discards what it is given.
    void ToAndroidClipBoard(const std::string& txtField);
    // Final hand-off: after 0.1 s, FinalAddAudio with the same texts.
    void AddAudio(const std::string& audioPath, const std::string& videopath,
                  const std::string& fileName, const std::string& fromsdcard);
    void FinalAddAudio(const std::string& audioPath, const std::string& videopath,
                       const std::string& fileName, const std::string& fromsdcard);

    // An export that cannot give a video: the export flag is cleared, the user is told and is
    // back in the preview with the work as it was.
    void EndFailedExport();
};

}  // namespace tavo
