#pragma once
// Drives the host's own frame capturer (com/root/bridge/Capturing) in host-capturer mode: after
// each picture its camera renders, at most 30 a second of game time, the picture's native
// texture id goes to the host, which encodes it; the song is laid under it by the host later.
#include <memory>
#include <string>
#include <string_view>

#include "app/java_field.hpp"
#include "platform/bridge/java_class.hpp"
#include "platform/core/component.hpp"

namespace tavo {

class Capture : public Behaviour<Capture> {
  public:
    static constexpr std::string_view type_name = "Tavo.Capture";
    static inline Ref<Capture> instance;
    static constexpr const char* capturing_class = "com/root/bridge/Capturing";

    int videoWidth = 0;
    int videoHeight = 0;
    int videoFrameRate = 30;
    int videoBitRate = 3000;
    std::string videoDir;
    bridge::JavaObjectHandle capturingObject;
    float startTime = 0;
    float nextCaptureTime = 0;
    bool isRunning = false;
    bridge::JavaObjectHandle playerActivityContext;
    // The host class's method identifiers, resolved once per capturer.
    static inline bridge::JavaMethodId constructorMethodID;
    static inline bridge::JavaMethodId initCapturingMethodID;
    static inline bridge::JavaMethodId startCapturingMethodID;
    static inline bridge::JavaMethodId captureFrameMethodID;
    static inline bridge::JavaMethodId stopCapturingMethodID;
    static inline bridge::JavaMethodId getDirectoryDCIMMethodID;
    std::string videopath;
    std::string videopathFinal;

    static void describe(Describer<Capture>& d);
    void Awake() override;
    void OnDestroy() override;

    void StartCapturing(int width, int height, const std::string& FileName,
                        const std::string& VideoPath);
    void StopCapturing();
    // Called after its camera rendered `picture_texture_id`.
    void OnPictureRendered(int picture_texture_id);

  private:
    Task hand_off_audio();
    // End of frame: the picture of its camera at the capture size, when one is due.
    void picture_rendered();

    std::shared_ptr<const bridge::JavaClass> host_class_;
    int frame_hook_ = 0;
};

}  // namespace tavo
