#include "app/show_toast.hpp"

#include "app/android_host.hpp"
#include "app/export_controller.hpp"
#include "app/single_instance.hpp"

namespace tavo {

void ShowToast::describe(Describer<ShowToast>& d) {
    using S = ShowToast;
    d.field("toastString", &S::toastString)
        .field("currentActivity", &S::currentActivity)
        .field("context", &S::context)
        .field("videoOutputPath", &S::videoOutputPath)
        .field("videoDir", &S::videoDir)
        .field("SDCardorDefalt", &S::SDCardorDefalt)
        .field("AudioPath", &S::AudioPath)
        .field("isGotoPlayer", &S::isGotoPlayer)
        .field("videoSizeNumber", &S::videoSizeNumber)
        .field("SpamMovieTheme", &S::SpamMovieTheme)
        .field("showPreview", &S::showPreview)
        .field("isPhotoSlideshow", &S::isPhotoSlideshow)
        .field("AudiostartTime", &S::AudiostartTime)
        .field("AudioendTime", &S::AudioendTime)
        .field("androidVertion", &S::androidVertion)
        .field("FinalAudioClip", &S::FinalAudioClip)
        .shared_field("totalThemeTime", &S::totalThemeTime)
        .shared_field("MovieAudioPath", &S::MovieAudioPath)
        .method("showToastOnUiThread", &S::showToastOnUiThread,
                "shows the text as a short Android toast, from the host's UI thread",
                "the toast's text");
}

void ShowToast::Awake() {
    if (!claim_single_instance(instance, *this, Duplicate::destroyed_at_frame_end)) {
        return;
    }
    SDCardorDefalt = "0";
    isGotoPlayer = false;
    try {
        currentActivity = AndroidHost::CurrentActivity();
        context = AndroidHost::ApplicationContext(currentActivity);
    } catch (const std::exception& failure) {
        log(std::string("Toast setup failed: ") + failure.what());
    }
}

void ShowToast::OnDestroy() {
    release_single_instance(instance, *this);
}

void ShowToast::showToastOnUiThread(const std::string& text) {
    toastString = text;
    try {
        // The routine gets its own copies: it runs on the UI thread while this one goes on.
        AndroidHost::ShowToast(currentActivity, context, toastString);
    } catch (const std::exception& failure) {
        log(std::string("Toast failed: ") + failure.what());
    }
}

void ShowToast::ToAndroidClipBoard(const std::string&) {}

void ShowToast::AddAudio(const std::string& audioPath, const std::string& videopath,
                         const std::string& fileName, const std::string& fromsdcard) {
    try {
        start_task("AddAudio",
                   [](ShowToast& self, std::string audio, std::string video, std::string file,
                      std::string from) -> Task {
                       co_await wait_seconds(0.1);
                       self.FinalAddAudio(audio, video, file, from);
                   }(*this, audioPath, videopath, fileName, fromsdcard));
    } catch (const std::exception&) {
    }
}

void ShowToast::FinalAddAudio(const std::string& audioPath, const std::string& videopath,
                              const std::string& fileName, const std::string& fromsdcard) {
    try {
        videoOutputPath = fileName;
        SDCardorDefalt = "0";
        AndroidHost::Call("createVideo", {audioPath, videopath, fileName, fromsdcard});
    } catch (const std::exception&) {
    }
}

void ShowToast::EndFailedExport() {
    if (ExportController* state = ExportController::instance.get()) {
        state->IsExport = false;
    }
    if (SDCardorDefalt != "1") {
        AudioPath.clear();  // the template song's name, set for the export only
    }
    showToastOnUiThread("The video could not be saved");
    engine().load_scene("_PreviewScreen");
}

}  // namespace tavo
