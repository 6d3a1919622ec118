#pragma once
// Where the user's video goes in the output frame: the fit, fill and stretch boxes of each size
// code, the backdrop's scale in fit mode, and the zoom range the host's slider offers. Sizes are
// canvas units of the 720-wide frame; the video's size is its upright pixel size.
#include <optional>

#include "platform/core/math.hpp"
#include "template/output_sizes.hpp"

namespace tavo {

enum class VideoShape { portrait, landscape, square };

VideoShape video_shape(float width, float height);

struct FitPlacement {
    Vec2 box;                  // the fit box (`_SetOriginal`)
    float backdrop_scale = 1;  // uniform scale of the backdrop, sized to the video's pixels
};

// Absent for the landscape code and for a video without a size: nothing changes then.
std::optional<FitPlacement> fit_placement(SizeCode size, float width, float height);
std::optional<Vec2> fill_box(SizeCode size, float width, float height);
std::optional<Vec2> stretch_box(SizeCode size);

// The frame of a size code in canvas units: 720 x 1280, 720 x 900 or 720 x 720.
std::optional<Vec2> video_canvas_size(SizeCode size);

struct ZoomRange {
    float min = 0;
    float max = 0;
    bool by_width = false;
};

// The slider's range for a fit box on a canvas; absent when none of the box's cases applies
// (the range then stays as it was).
std::optional<ZoomRange> zoom_range(Vec2 box, Vec2 canvas);

}  // namespace tavo
