#pragma once
// The user's video behind a template, as the template loader asks for it. The video background
// lives in a folder above this one; the loader finds the live one by its registered type name.
#include <string>

namespace tavo {

class VideoBackground {
  public:
    virtual ~VideoBackground() = default;

    // Opens the video of a "path?start?end" payload (milliseconds) behind the template.
    virtual void LoadVideoProcess(const std::string& VideoData, bool isSoundPlayable) = 0;
    // Leaves video mode.
    virtual void ClearVideo(const std::string& ignored) = 0;

    // The live one in the scenes, or null when the scene has none.
    static VideoBackground* find();
};

}  // namespace tavo
