#pragma once
// Animation clips: keyframed curves on an object tree (transforms, rectangles, activation and
// float or colour fields of components, found through reflection) and events that call a method
// by name on the animated object's components.
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/core/game_object.hpp"
#include "platform/core/json.hpp"
#include "platform/core/object.hpp"

namespace tavo {

// A clip that cannot be read; the message names the clip and the field.
class ClipError : public std::runtime_error {
  public:
    explicit ClipError(const std::string& what) : std::runtime_error(what) {}
};

enum class CurveMode { constant, linear, smooth };

struct Keyframe {
    double time = 0;
    float value = 0;
};

// What a curve drives on the object it targets.
enum class CurveTarget {
    position,
    rotation,
    scale,
    anchored_position,
    size,
    active,
    component_field,
};

struct Curve {
    std::string path;  // object below the animated one, "a/b"; empty: the animated object itself
    CurveTarget target = CurveTarget::position;
    int channel = 0;             // x y z / r g b a; ignored for activation
    std::string component_type;  // component_field: full or short type name
    std::string field;           // component_field: field name (float, Vec2, Vec3 or Color)
    CurveMode mode = CurveMode::linear;
    std::vector<Keyframe> keys;  // sorted by time

    float evaluate(double time) const;
};

struct AnimationEvent {
    double time = 0;
    std::string method;
    // The optional argument; a float or int argument reaches the method as its text.
    std::optional<std::string> argument;
};

class AnimationClip : public Object {
  public:
    // {"length": s, "loop": bool, "curves": [{"path", "property", "mode", "keys": [[t, v]...]}],
    //  "events": [{"time", "method", "text" | "float" | "int"}]}. A property is one of
    // position.x|y|z, rotation.x|y|z, scale.x|y|z, anchored_position.x|y, size.x|y, active, or
    // "Type.field" with an optional channel (.x .y .z or .r .g .b .a). `where` names the clip.
    static std::unique_ptr<AnimationClip> parse(const Json& json, const std::string& where);

    double length() const { return length_; }
    bool loop() const { return loop_; }
    const std::vector<Curve>& curves() const { return curves_; }
    const std::vector<AnimationEvent>& events() const { return events_; }

    // Sets every curve's value at `time` (seconds into the clip) on the tree under `root`.
    // Targets that are missing are skipped.
    void apply(GameObject& root, double time) const;
    // Calls the events whose time lies in (from, to] on the components of `root`. An event's
    // method is called on every component whose type declares it; failures go to the log.
    void fire_events(GameObject& root, double from, double to) const;

  private:
    double length_ = 0;
    bool loop_ = false;
    std::vector<Curve> curves_;
    std::vector<AnimationEvent> events_;  // sorted by time
};

}  // namespace tavo
