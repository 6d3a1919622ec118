/*
 * Measures frame rates in two ways and moves a line's points along with objects, all from
 * per-frame Update calls. FPSCounter counts frames in windows of engine time and draws its own
 * label; FramesPerSecond averages per-frame rates over real time and writes to a Text. Both keep
 * running totals that are cleared when a window closes.
 */
#include "app/frame_rate_readouts.hpp"

#include <charconv>
#include <cstdio>

#include "platform/core/engine.hpp"

namespace tavo {

void LineRendererPositionUpdater::describe(Describer<LineRendererPositionUpdater>& d) {
    d.TAVO_FIELD(lr).TAVO_FIELD(Position);
}

void LineRendererPositionUpdater::Start() {
    // Overwrites any lr that was set through the described fields.
    lr = get_component<LineRenderer>();
}

void LineRendererPositionUpdater::Update() {
    LineRenderer* line = lr.get();
    if (!line) {
        return;
    }
    // Only indices present in both lists are touched: with 5 points and 3 objects, points 0 to 2
    // can move.
    std::size_t count = std::min(line->positions.size(), Position.size());
    for (std::size_t i = 0; i < count; ++i) {
        // Points past the list, or whose object is gone, stay where they are.
        if (const GameObject* target = Position[i].get()) {
            line->positions[i] = target->world_position();
        }
    }
}

void FPSCounter::describe(Describer<FPSCounter>& d) {
    d.TAVO_FIELD(updateRate).TAVO_FIELD(frameCount).TAVO_FIELD(nextUpdate).TAVO_FIELD(fps);
}

void FPSCounter::Start() {
    fontSize = 48;
    textColor = {1, 1, 1, 1};
}

void FPSCounter::Update() {
    ++frameCount;
    auto now = static_cast<float>(engine().time().time);
    // The updateRate test keeps the next line from dividing by zero.
    if (now > nextUpdate && updateRate > 0) {
        nextUpdate += 1.0f / updateRate;
        // With updateRate 4 a window spans 0.25 s, so 15 frames counted in it give 15 * 4 = 60.
        fps = static_cast<float>(frameCount) * updateRate;
        frameCount = 0;
    }
}

std::string FPSCounter::shown() const {
    char digits[32];
    auto [end, error] = std::to_chars(digits, digits + sizeof digits, fps);
    return "FPS: " + std::string(digits, error == std::errc() ? end : digits);
}

void FPSCounter::draw_on_screen(render::DrawList& list) const {
    render::TextLabel label;
    label.text = shown();
    // fontSize starts at 0 and gets its value in Start, so a draw before that uses 14.
    label.style.size = fontSize > 0 ? fontSize : 14;
    label.style.markup = false;
    label.box = {10, 110, 300, 100};
    label.colour = {textColor.r, textColor.g, textColor.b, textColor.a};
    list.add(std::move(label));
}

void FramesPerSecond::describe(Describer<FramesPerSecond>& d) {
    d.TAVO_FIELD(label)
        .TAVO_FIELD(updateInterval)
        .TAVO_FIELD(accum)
        .TAVO_FIELD(frames)
        .TAVO_FIELD(timeleft)
        .TAVO_FIELD(text);
}

void FramesPerSecond::Start() {
    timeleft = updateInterval;
}

void FramesPerSecond::Update() {
    // Real frame time: at time scale 0 the readout still updates, and shows 0.00.
    const Time& time = engine().time();
    float frame = time.unscaled_delta_time;
    timeleft -= frame;
    if (frame > 0) {
        // At time scale 1, frames of 0.02 s and 0.01 s add 50 and 100, which average to 75. A
        // frame of zero length adds nothing, which avoids a division by zero, but is still counted
        // in frames.
        accum += time.time_scale / frame;
    }
    ++frames;
    if (timeleft <= 0) {
        char shown[32];
        std::snprintf(shown, sizeof shown, "%.2f",
                      frames > 0 ? accum / static_cast<float>(frames) : 0.0f);
        text = shown;
        timeleft = updateInterval;
        accum = 0;
        frames = 0;
    }
    // Runs each frame, so the label gets the last finished result again between intervals.
    if (Text* readout = label.get()) {
        readout->text = text;
    }
}

}  // namespace tavo
