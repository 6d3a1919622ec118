/*
 * Computes boxes and zoom limits from sizes alone, holding no state between calls. The fit and
 * fill functions first turn away the landscape code and videos without a size, then choose by the
 * video's shape and the size code. A box and the canvas of the same size code can then go to
 * zoom_range, which compares them in whole units to pick the slider's axis and ends.
 */
#include "videobackground/video_fitting.hpp"

namespace tavo {
namespace {

constexpr float frame_width = 720;

// One and a half times x, as the slider's upper end is reckoned.
float one_and_a_half(float x) {
    return x + x * 50 / 100;
}

// Dropping the fraction lets zoom_range treat 720.6 and 720 as the same size.
int whole(float x) {
    return static_cast<int>(x);  // toward zero
}

// Both sides are divisors below, so zero or negative sizes must be stopped before any box is
// computed.
bool usable(float width, float height) {
    return width > 0 && height > 0;
}

}  // namespace

VideoShape video_shape(float width, float height) {
    if (height > width) {
        return VideoShape::portrait;
    }
    return width > height ? VideoShape::landscape : VideoShape::square;
}

// Keeps the video's proportions: 1080 x 1920 gives 720 x 1280 for portrait, 506.25 x 900 for
// insta_portrait and 405 x 720 for square.
std::optional<FitPlacement> fit_placement(SizeCode size, float W, float H) {
    if (size == SizeCode::landscape || !usable(W, H)) {
        return std::nullopt;
    }
    const bool square_frame = size == SizeCode::square;
    switch (video_shape(W, H)) {
        case VideoShape::portrait:
            if (size == SizeCode::portrait) {
                return FitPlacement{{frame_width, frame_width * H / W}, 720 / W + 720 / W};
            }
            if (size == SizeCode::insta_portrait) {
                return FitPlacement{{900 * W / H, 900}, 720 / W + 720 / W};
            }
            return FitPlacement{{frame_width * W / H, frame_width}, 720 / W};
        case VideoShape::landscape:
            // For 1920 x 1080 the box is 720 x 405, with a backdrop scale of 0.67 in the square
            // frame and 1.33 in the taller ones.
            return FitPlacement{{frame_width, frame_width * H / W},
                                square_frame ? 720 / H : 720 / H + 720 / H};
        case VideoShape::square:
            return FitPlacement{{frame_width * W / H, frame_width * W / H},
                                square_frame ? 720 / W : 720 / W * 2.5f};
    }
    return std::nullopt;
}

std::optional<Vec2> fill_box(SizeCode size, float W, float H) {
    if (size == SizeCode::landscape || !usable(W, H)) {
        return std::nullopt;
    }
    // The width the video takes when scaled to 1280 high: 1920 x 1080 gives about 2275.6.
    const float F = W * 1280 / H;
    switch (video_shape(W, H)) {
        case VideoShape::portrait:
            if (size == SizeCode::portrait) {
                return Vec2{F, F * H / W};
            }
            return Vec2{frame_width, frame_width * H / W};
        case VideoShape::landscape:
            if (size == SizeCode::square) {
                return Vec2{frame_width * W / H, frame_width};
            }
            return Vec2{F, 1280};
        case VideoShape::square:
            if (size == SizeCode::portrait) {
                return Vec2{1280, 1280};
            }
            // A square video covering the 4:5 frame: as wide as the frame is high.
            return size == SizeCode::insta_portrait ? Vec2{900, 900} : Vec2{720, 720};
    }
    return std::nullopt;
}

// Depends on the size code alone, so the video's proportions are not kept.
std::optional<Vec2> stretch_box(SizeCode size) {
    switch (size) {
        case SizeCode::portrait:
        case SizeCode::insta_portrait:
            return Vec2{frame_width, 1280};
        case SizeCode::square:
            return Vec2{frame_width, frame_width};
        case SizeCode::landscape:
            break;
    }
    return std::nullopt;
}

std::optional<Vec2> video_canvas_size(SizeCode size) {
    switch (size) {
        case SizeCode::portrait:
            return Vec2{frame_width, 1280};
        case SizeCode::insta_portrait:
            return Vec2{frame_width, 900};
        case SizeCode::square:
            return Vec2{frame_width, frame_width};
        case SizeCode::landscape:
            break;
    }
    return std::nullopt;
}

std::optional<ZoomRange> zoom_range(Vec2 box, Vec2 canvas) {
    const float bw = box.x, bh = box.y, cw = canvas.x, ch = canvas.y;
    std::optional<ZoomRange> range;
    // Same height, other width.
    if (whole(bh) == whole(ch) && whole(bw) != whole(cw)) {
        // A 506.25 x 900 box on a 720 x 900 canvas zooms from 506.25 to 720 by width; a 648-wide
        // one, inside 621 to 819, goes from 648 to 1080.
        if (whole(bw) < 621 || whole(bw) > 819) {
            range = whole(bw) < whole(cw) ? ZoomRange{bw, cw, true}
                                          : ZoomRange{bw, one_and_a_half(cw), false};
        } else {
            range = ZoomRange{bw, one_and_a_half(cw), true};
        }
    }
    // Same width, other height.
    if (whole(bw) == whole(cw) && bh != ch) {
        // A 720 x 405 box on a 720 x 1280 canvas zooms by height from 405 to 1280.
        if (whole(bh) < 1101 || whole(bh) > 1399) {
            range = whole(bh) < whole(ch) ? ZoomRange{bh, ch, false}
                                          : ZoomRange{bw, one_and_a_half(bw), true};
        } else {
            range = ZoomRange{bh, one_and_a_half(bh), false};
        }
    }
    // The box is the canvas.
    if (whole(bw) == whole(cw) && whole(bh) == whole(ch)) {
        range = ZoomRange{bh, ch, false};
        // Equal ends would leave the slider no travel, so 1280 to 1280 becomes 1280 to 1920.
        if (range->max == range->min) {
            range->max = one_and_a_half(range->min);
        }
    }
    // Still empty when both width and height differ from the canvas.
    return range;
}

}  // namespace tavo
