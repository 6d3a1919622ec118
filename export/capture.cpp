/*
 * Binds the host's frame capturer over the Java bridge and feeds it camera pictures by texture id.
 * Awake resolves the host class, its method ids and one capturer object; StartCapturing passes the
 * size, rates and path and sets isRunning. From then on an end-of-frame hook renders the camera
 * whenever a picture is due and sends it on. StopCapturing ends this and, a second later, gives
 * the song and the file name to ShowToast. An empty host_class_ or capturingObject means the host
 * cannot be used, and the recording methods check both before calling it.
 */
#include "export/capture.hpp"

#include "app/android_host.hpp"
#include "app/show_toast.hpp"
#include "export/replay_cam.hpp"
#include "platform/bridge/java_bridge.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/game_object.hpp"
#include "platform/core/log.hpp"
#include "platform/core/native_textures.hpp"
#include "platform/visuals/camera.hpp"
#include "platform/visuals/scene_renderer.hpp"

namespace tavo {

void Capture::describe(Describer<Capture>& d) {
    d.TAVO_FIELD(videoWidth)
        .TAVO_FIELD(videoHeight)
        .TAVO_FIELD(videoFrameRate)
        .TAVO_FIELD(videoBitRate)
        .TAVO_FIELD(videoDir)
        .TAVO_FIELD(capturingObject)
        .TAVO_FIELD(startTime)
        .TAVO_FIELD(nextCaptureTime)
        .TAVO_FIELD(isRunning)
        .TAVO_FIELD(playerActivityContext)
        .TAVO_FIELD(videopath)
        .TAVO_FIELD(videopathFinal);
}

void Capture::Awake() {
    // The first instance to wake keeps the slot, and OnDestroy clears it only for its own object.
    if (!instance) {
        instance = this;
    }
    isRunning = false;
    try {
        playerActivityContext = AndroidHost::CurrentActivity();
        bridge::JavaBridge* java = engine().service<bridge::JavaBridge>();
        if (!java) {
            throw bridge::JavaException("java.lang.UnsatisfiedLinkError",
                                        "no Java virtual machine");
        }
        host_class_ = java->find_class(capturing_class);
        try {
            constructorMethodID = host_class_->get_constructor_id("(Landroid/content/Context;II)V");
            initCapturingMethodID = host_class_->get_method_id("initCapturing", "(IIII)V");
            startCapturingMethodID =
                host_class_->get_method_id("startCapturing", "(Ljava/lang/String;)V");
            captureFrameMethodID = host_class_->get_method_id("captureFrame", "(I)V");
            stopCapturingMethodID = host_class_->get_method_id("stopCapturing", "()V");
        } catch (const std::exception& failure) {
            log(std::string("Capturing: methods not found: ") + failure.what());
            // Some ids may be resolved and others not, so the class is dropped as a whole; every
            // later host call checks host_class_ first. The frame hook is not added in this case.
            host_class_.reset();
            return;
        }
        // Failing to get the folder is not fatal: videoDir keeps its value and the capturer is
        // still constructed.
        try {
            getDirectoryDCIMMethodID =
                host_class_->get_static_method_id("getDirectoryDCIM", "()Ljava/lang/String;");
            videoDir = bridge::java_text(host_class_->call_static(getDirectoryDCIMMethodID, {}));
        } catch (const std::exception& failure) {
            log(std::string("Capturing: no camera-roll folder: ") + failure.what());
        }
        try {
            // The constructor gets the screen size; the size of the video follows in
            // StartCapturing through initCapturing.
            capturingObject = host_class_->construct(
                constructorMethodID,
                {playerActivityContext, engine().screen.width, engine().screen.height});
        } catch (const std::exception& failure) {
            log(std::string("Capturing: cannot create the capturer: ") + failure.what());
            capturingObject.reset();
        }
    } catch (const std::exception& failure) {
        log(std::string("Capturing: ") + failure.what());
        capturingObject.reset();
    }
    // Added even when the capturer could not be constructed; picture_rendered then returns at its
    // first check.
    frame_hook_ = engine().add_frame_hook(FrameStage::end_of_frame, [this] { picture_rendered(); });
}

void Capture::OnDestroy() {
    engine().remove_frame_hook(frame_hook_);
    frame_hook_ = 0;
    if (instance.get() == this) {
        instance.reset();
    }
}

void Capture::StartCapturing(int width, int height, const std::string& FileName,
                             const std::string& VideoPath) {
    videoWidth = width;
    videoHeight = height;
    if (!capturingObject || !host_class_) {
        return;
    }
    try {
        host_class_->call(initCapturingMethodID, *capturingObject,
                          {width, height, videoFrameRate, videoBitRate});
        videopath = videopathFinal = FileName;
        if (ShowToast* toast = ShowToast::instance.get()) {
            toast->videoDir = VideoPath;
        }
        host_class_->call(startCapturingMethodID, *capturingObject, {VideoPath + "/" + FileName});
    } catch (const std::exception& failure) {
        log(std::string("Capturing: cannot start: ") + failure.what());
        return;
    }
    // Reached only when both host calls went through, so isRunning tells the caller whether
    // capturing began. ReplayCam::StartRecording reads it for that and gives the export up when it
    // is false.
    startTime = static_cast<float>(engine().time().time);
    nextCaptureTime = 0;
    isRunning = true;
}

void Capture::picture_rendered() {
    if (!isRunning || !capturingObject || !host_class_) {
        return;
    }
    // Both sides count seconds from startTime. At 30 a second the first picture is due at 0 and
    // the next at about 0.033, so a frame at 0.016 is skipped and one at 0.034 is taken.
    if (nextCaptureTime > static_cast<float>(engine().time().time) - startTime) {
        return;
    }
    Camera* camera = get_component<Camera>();
    SceneRenderer* renderer = engine().service<SceneRenderer>();
    if (!camera || !renderer) {
        return;
    }
    std::shared_ptr<const PixelImage> picture =
        renderer->render_cameras({camera}, videoWidth, videoHeight);
    if (!picture) {
        return;
    }
    // The id is released right after the call, so the host has to take the picture within
    // OnPictureRendered.
    int id = NativeTextures::publish(std::move(picture));
    OnPictureRendered(id);
    NativeTextures::release(id);
}

void Capture::OnPictureRendered(int picture_texture_id) {
    if (!isRunning || !capturingObject || !host_class_) {
        return;
    }
    try {
        host_class_->call(captureFrameMethodID, *capturingObject, {picture_texture_id});
    } catch (const std::exception&) {
        // A frame the host could not take is dropped.
    }
    // The due time moves by a fixed step, not from the current time, so small delays do not add
    // up. After a long frame it lies in the past, and the following frames are all taken until it
    // catches up. A picture the host refused uses up its step too.
    nextCaptureTime += 1.0f / static_cast<float>(videoFrameRate > 0 ? videoFrameRate : 30);
}

void Capture::StopCapturing() {
    // Lowered before anything else, so the frame hook sends nothing more even if the host call
    // below fails.
    isRunning = false;
    if (!capturingObject || !host_class_) {
        return;
    }
    try {
        host_class_->call(stopCapturingMethodID, *capturingObject, {});
    } catch (const std::exception& failure) {
        log(std::string("Capturing: cannot stop: ") + failure.what());
    }
    start_task("AddAudio", hand_off_audio());
}

Task Capture::hand_off_audio() {
    // The toast is looked up after the wait, because it may have gone during that second.
    co_await wait_seconds(1);
    try {
        ShowToast* toast = ShowToast::instance.get();
        if (!toast) {
            co_return;
        }
        // StartCapturing had pointed videoDir at the recording folder; here it becomes the
        // camera-roll folder, while AddAudio still gets the data folder.
        toast->videoDir = videoDir;
        toast->AddAudio(toast->AudioPath, ReplayCam::persistent_data_folder().string(),
                        videopathFinal, toast->SDCardorDefalt);
    } catch (const std::exception&) {
    }
}

}  // namespace tavo
