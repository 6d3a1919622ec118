#pragma once
// Where a video frame lands inside a display rectangle for each of the display's scale modes.

namespace tavo {

enum class ScaleMode {
    StretchToFill = 0,  // the whole frame fills the whole rectangle, shape ignored
    ScaleAndCrop = 1,   // the frame keeps its shape and covers the rectangle; the rest is cut off
    ScaleToFit = 2,     // the frame keeps its shape and fits inside; bars stay free
};

struct DisplayRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
};

// The rectangle the frame is drawn into, centred on the display. With ScaleAndCrop it is larger
// than the display (the caller clips to the display). An empty video or display gives an empty
// rectangle at the display's centre.
DisplayRect drawn_rect(ScaleMode mode, int video_width, int video_height,
                       const DisplayRect& display);

}  // namespace tavo
