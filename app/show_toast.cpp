/*
 * Keeps the song, export and slideshow state in one record that outlives scene loads, and passes
 * toasts and finished recordings to the Android host. `Awake` claims the single instance and
 * fetches the activity and context that later toasts use. `AddAudio` leads to `FinalAddAudio`
 * after a short delay, while `EndFailedExport` resets the export state and returns to the preview
 * scene.
 */
#include "app/show_toast.hpp"

#include "app/android_host.hpp"
#include "app/export_controller.hpp"
#include "app/single_instance.hpp"

namespace tavo {

void ShowToast::describe(Describer<ShowToast>& d) {
    using S = ShowToast;
    d.TAVO_FIELD(toastString, "the text of the toast being shown")
        .TAVO_FIELD(currentActivity, "the host activity (on the phone)")
        .TAVO_FIELD(context, "the activity's application context")
        .TAVO_FIELD(videoOutputPath, "file name of the last exported video")
        .TAVO_FIELD(videoDir, "the folder the recording is written to")
        .TAVO_FIELD(SDCardorDefalt,
                    "\"1\": the song is a file from the device; \"0\": the template's own song")
        .TAVO_FIELD(AudioPath,
                    "file path of the song the user chose; empty for the template's own song")
        .TAVO_FIELD(isGotoPlayer,
                    "the preview came back from an export and asks the host to show the video")
        .TAVO_FIELD(videoSizeNumber, "the slideshow theme's variant", {0, 4})
        .TAVO_FIELD(SpamMovieTheme,
                    "the slideshow theme's object template, kept after its archive closes")
        .TAVO_FIELD(showPreview, "the slideshow theme on the screen")
        .TAVO_FIELD(isPhotoSlideshow, "the work is a photo slideshow")
        .TAVO_FIELD(AudiostartTime, "start of the slideshow song's trim, seconds")
        .TAVO_FIELD(AudioendTime, "end of the slideshow song's trim, seconds")
        .TAVO_FIELD(
            androidVertion,
            "the device's Android API level as the host reported it; it chooses the recorder")
        .TAVO_FIELD(FinalAudioClip, "the slideshow's decoded song, which the export plays")
        .TAVO_SHARED_FIELD(totalThemeTime, "length of the slideshow theme, seconds")
        .TAVO_SHARED_FIELD(MovieAudioPath, "file path of the slideshow's song")
        .method("showToastOnUiThread", &S::showToastOnUiThread,
                "shows the text as a short Android toast, from the host's UI thread",
                "the toast's text");
}

void ShowToast::Awake() {
    // A duplicate lives on until the end of the frame, so it must return here before it sets up
    // any state of its own.
    if (!claim_single_instance(instance, *this, Duplicate::destroyed_at_frame_end)) {
        return;
    }
    SDCardorDefalt = "0";
    isGotoPlayer = false;
    // The context is derived from the activity, so the activity comes first. A failure is logged
    // and not passed on: the record stays the instance and its other state is still usable.
    try {
        currentActivity = AndroidHost::CurrentActivity();
        context = AndroidHost::ApplicationContext(currentActivity);
    } catch (const std::exception& failure) {
        log(std::string("Toast setup failed: ") + failure.what());
    }
}

void ShowToast::OnDestroy() {
    // A duplicate's `OnDestroy` comes here too. The release compares addresses, so only the
    // claimed instance clears the reference.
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
        // The texts are taken by value because the task resumes after `AddAudio` has returned,
        // when the caller's strings may be gone. The lambda captures nothing for the same reason:
        // captures would live in the temporary lambda, while parameters are kept in the
        // coroutine's own frame.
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
        // Both fields are written before the host call, so they hold their new values even when
        // that call throws. The song's origin still reaches the host, through `fromsdcard`.
        videoOutputPath = fileName;
        SDCardorDefalt = "0";
        AndroidHost::Call("createVideo", {audioPath, videopath, fileName, fromsdcard});
    } catch (const std::exception&) {
    }
}

void ShowToast::EndFailedExport() {
    // The export controller may not be live; the rest of the clean-up runs without it.
    if (ExportController* state = ExportController::instance.get()) {
        state->IsExport = false;
    }
    // With "0" the path is cleared, so the work again counts as using the template's song. With
    // "1" the user's chosen file stays for the next try.
    if (SDCardorDefalt != "1") {
        AudioPath.clear();  // the template song's name, set for the export only
    }
    showToastOnUiThread("The video could not be saved");
    engine().load_scene("_PreviewScreen");
}

}  // namespace tavo
