/*
 * Apart from stretching, which hands the display back as it is, both sides of the frame get one
 * scale factor around the display's centre.
 */
#include "platform/video/scale_mode.hpp"

#include <algorithm>

namespace tavo {

DisplayRect drawn_rect(ScaleMode mode, int video_width, int video_height,
                       const DisplayRect& display) {
    const double centre_x = display.x + display.width / 2;
    const double centre_y = display.y + display.height / 2;
    if (video_width <= 0 || video_height <= 0 || display.width <= 0 || display.height <= 0) {
        return {centre_x, centre_y, 0, 0};
    }
    if (mode == ScaleMode::StretchToFill) {
        return display;
    }
    const double scale_x = display.width / video_width;
    const double scale_y = display.height / video_height;
    // A 1920 x 1080 video on a 1080 x 1920 display has ratios 0.5625 and 1.78: fitting gives 1080
    // x 607.5, cropping about 3413 x 1920.
    const double scale =
        mode == ScaleMode::ScaleAndCrop ? std::max(scale_x, scale_y) : std::min(scale_x, scale_y);
    const double width = video_width * scale;
    const double height = video_height * scale;
    return {centre_x - width / 2, centre_y - height / 2, width, height};
}

}  // namespace tavo
