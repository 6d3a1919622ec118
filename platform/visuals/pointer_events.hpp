#pragma once
// Pointer input for the UI the engine's scenes draw.
namespace tavo {
class Engine;
// One pointer event in the pixel coordinates of the frame the engine renders (origin top left,
// y down, the engine's output size), as a window or a test delivers it.
struct PointerEvent {
    enum class Kind { press, release, move, scroll };
    Kind kind = Kind::move;
    float x = 0, y = 0;
    float scroll_x = 0, scroll_y = 0;  // scroll: wheel steps, positive = right/down
};
// Hands the event to the UI of the engine's scenes: hit-tested against what is drawn, it
// presses, drags, releases and hovers buttons, sliders, toggles and scroll views.
// Returns true when some UI element took it.
bool deliver_pointer_event(Engine& engine, const PointerEvent& event);
}  // namespace tavo
