/*
 * Reads animation clips from JSON, samples their curves onto a tree of game objects and calls
 * component methods at given times. AnimationClip::parse checks its input up front, so evaluate
 * can rely on strictly rising key times and fire_events on events sorted by time. apply writes a
 * curve's value straight into the transform, the rect or the active state, or through reflection
 * into a component field. A bad clip throws ClipError while loading; during playback, an exception
 * from a component field or an event method is logged and the remaining work goes on.
 */
#include "platform/anim/animation_clip.hpp"

#include <algorithm>
#include <cmath>

#include "platform/core/component.hpp"
#include "platform/core/log.hpp"
#include "platform/core/reflection.hpp"

namespace tavo {

namespace {

// The limit for one curve; a longer list is refused with the same message as a malformed one.
constexpr std::size_t max_keys = 100000;

// Both spellings share the same numbers, so "position.r" means the same as "position.x". Only "a"
// gives 3, and other text, the empty one included, gives -1.
int channel_of(std::string_view suffix) {
    static constexpr std::string_view names[] = {"x", "y", "z"};
    static constexpr std::string_view colours[] = {"r", "g", "b", "a"};
    for (int i = 0; i < 3; ++i) {
        if (suffix == names[i]) {
            return i;
        }
    }
    for (int i = 0; i < 4; ++i) {
        if (suffix == colours[i]) {
            return i;
        }
    }
    return -1;
}

// Splits a property text into target, channel and, for components, type and field. "active" and
// the transform names are tried first, so a component type with one of those names cannot be
// reached through its bare name.
void read_property(Curve& curve, const std::string& property, const std::string& where) {
    struct Named {
        std::string_view name;
        CurveTarget target;
        int channels;
    };
    static constexpr Named transforms[] = {
        {"position", CurveTarget::position, 3},
        {"rotation", CurveTarget::rotation, 3},
        {"scale", CurveTarget::scale, 3},
        {"anchored_position", CurveTarget::anchored_position, 2},
        {"size", CurveTarget::size, 2},
    };
    if (property == "active") {
        curve.target = CurveTarget::active;
        // On and off have nothing in between, so this replaces whatever mode the clip asked for.
        // It works because parse reads the mode before calling here.
        curve.mode = CurveMode::constant;
        return;
    }
    std::size_t dot = property.rfind('.');
    std::string head = dot == std::string::npos ? property : property.substr(0, dot);
    std::string tail = dot == std::string::npos ? "" : property.substr(dot + 1);
    for (const Named& named : transforms) {
        if (head == named.name) {
            int channel = channel_of(tail);
            // "size.z" gives channel 2, which is refused as size has two channels; a bare
            // "position" gives -1 and is refused too. apply relies on this range when it picks x,
            // y or z.
            if (channel < 0 || channel >= named.channels) {
                throw ClipError(where + ": 'property': " + property + " needs a channel of " +
                                (named.channels == 3 ? "x, y, z" : "x, y"));
            }
            curve.target = named.target;
            curve.channel = channel;
            return;
        }
    }
    // "Type.field" or "Type.field.channel"; the type name may itself hold dots.
    curve.target = CurveTarget::component_field;
    // "Panel.color.a" splits into type Panel, field color and channel 3. "Panel.x" has no second
    // dot, so it falls through and x is taken as the field itself.
    if (dot != std::string::npos && channel_of(tail) >= 0) {
        std::size_t field_dot = head.rfind('.');
        if (field_dot != std::string::npos) {
            curve.channel = channel_of(tail);
            curve.component_type = head.substr(0, field_dot);
            curve.field = head.substr(field_dot + 1);
            return;
        }
    }
    // Refuses texts without a dot, such as "Panel", and those with an empty side, such as ".alpha"
    // or "Panel.".
    if (dot == std::string::npos || dot == 0 || dot + 1 == property.size()) {
        throw ClipError(where + ": 'property': '" + property +
                        "' is neither a transform property nor Type.field");
    }
    // The split is at the last dot, so "ui.Panel.alpha" means field alpha of type ui.Panel.
    curve.channel = -1;  // the whole field is a float
    curve.component_type = head;
    curve.field = tail;
}

// Cubic curve through both keys with the given slopes. Slopes are in value per second and t runs
// from 0 to 1, so they are multiplied by the span. With flat slopes from value 0 at time 0 to
// value 10 at time 2, time 0.5 gives t = 0.25 and 1.5625. The times of a and b must differ, or the
// division has no meaning.
float hermite(const Keyframe& a, const Keyframe& b, float slope_a, float slope_b, double time) {
    double span = b.time - a.time;
    double t = (time - a.time) / span;
    double t2 = t * t;
    double t3 = t2 * t;
    return static_cast<float>((2 * t3 - 3 * t2 + 1) * a.value + (t3 - 2 * t2 + t) * span * slope_a +
                              (-2 * t3 + 3 * t2) * b.value + (t3 - t2) * span * slope_b);
}

// A clip may name a component by its full type name or by the short one.
bool matches(const Component& component, const std::string& type_name) {
    const TypeInfo& type = component.type();
    return type.name == type_name || type.short_name() == type_name;
}

// Sets the field on every live component of the type, not just the first. A component without that
// field is passed over silently. The reflection names run from the field's side: read takes JSON
// into the object, write gives JSON out of it.
void set_component_field(GameObject& object, const Curve& curve, float value) {
    for (const auto& component : object.components()) {
        if (!component->alive() || !matches(*component, curve.component_type)) {
            continue;
        }
        const TypeInfo& type = component->type();
        const FieldInfo* field = type.field(curve.field);
        if (!field) {
            continue;
        }
        void* self = type.self_of(component.get());
        ReadContext context;
        if (curve.channel < 0) {
            field->read(self, Json(value), context);
            continue;
        }
        // A single channel cannot be set alone, so the whole field is fetched, one entry replaced
        // and the field stored again. Channel 3 with value 0.5 turns [1, 1, 1, 1] into [1, 1, 1,
        // 0.5]. A field that is no list, or too short a one, stays as it is.
        Json current = field->write(self, WriteContext{});
        if (current.is_array() && static_cast<std::size_t>(curve.channel) < current.size()) {
            current[static_cast<std::size_t>(curve.channel)] = value;
            field->read(self, current, context);
        }
    }
}

}  // namespace

// Outside the keys the first or last value is held. Past these two checks the time lies strictly
// between the first and last key, so there are at least two keys and a neighbour on both sides.
float Curve::evaluate(double time) const {
    if (keys.empty()) {
        return 0;
    }
    if (time <= keys.front().time) {
        return keys.front().value;
    }
    if (time >= keys.back().time) {
        return keys.back().value;
    }
    // Finds the first key later than `time`. With keys at 0, 1 and 3, time 1 gives i = 2, so the
    // segment runs from 1 to 3 and starts at its first key.
    auto after = std::upper_bound(keys.begin(), keys.end(), time,
                                  [](double t, const Keyframe& key) { return t < key.time; });
    std::size_t i = static_cast<std::size_t>(after - keys.begin());
    const Keyframe& a = keys[i - 1];
    const Keyframe& b = keys[i];
    switch (mode) {
        case CurveMode::constant:
            return a.value;
        case CurveMode::linear: {
            double t = (time - a.time) / (b.time - a.time);
            return static_cast<float>(a.value + (b.value - a.value) * t);
        }
        case CurveMode::smooth: {
            // Tangents from the neighbours; flat at the first and last key.
            auto slope = [this](std::size_t k) -> float {
                if (k == 0 || k + 1 >= keys.size()) {
                    return 0;
                }
                // The slope at an inner key is that of the line between its two neighbours. For
                // keys (0, 0), (1, 4) and (3, 6) the middle slope is (6 - 0) / (3 - 0) = 2.
                return static_cast<float>((keys[k + 1].value - keys[k - 1].value) /
                                          (keys[k + 1].time - keys[k - 1].time));
            };
            return hermite(a, b, slope(i - 1), slope(i), time);
        }
    }
    return a.value;
}

// Returns a complete clip or throws; a clip begun before an error is freed on the way out. Unknown
// keys are refused at each level, so a misspelt name is reported instead of being ignored. `where`
// opens each message and grows an index such as curves[2].
std::unique_ptr<AnimationClip> AnimationClip::parse(const Json& json, const std::string& where) {
    if (!json.is_object()) {
        throw ClipError(where + ": a clip must be a JSON object");
    }
    auto clip = std::make_unique<AnimationClip>();
    for (const auto& [key, value] : json.items()) {
        if (key != "length" && key != "loop" && key != "curves" && key != "events") {
            throw ClipError(where + ": unknown key '" + key + "'");
        }
    }
    if (auto length = json.find("length"); length != json.end()) {
        if (!length->is_number() || !std::isfinite(length->get<double>()) ||
            length->get<double>() < 0) {
            throw ClipError(where + ": 'length' must be a number of seconds, 0 or more");
        }
        clip->length_ = length->get<double>();
    }
    if (auto loop = json.find("loop"); loop != json.end()) {
        if (!loop->is_boolean()) {
            throw ClipError(where + ": 'loop' must be a bool");
        }
        clip->loop_ = loop->get<bool>();
    }
    // The latest key or event time, used as the length when the clip gives none. It starts at 0,
    // so negative key times cannot make the length negative.
    double last_key = 0;
    if (auto curves = json.find("curves"); curves != json.end()) {
        if (!curves->is_array()) {
            throw ClipError(where + ": 'curves' must be a list");
        }
        for (std::size_t c = 0; c < curves->size(); ++c) {
            const Json& entry = (*curves)[c];
            std::string here = where + ": curves[" + std::to_string(c) + "]";
            if (!entry.is_object()) {
                throw ClipError(here + ": a curve must be a JSON object");
            }
            Curve curve;
            for (const auto& [key, value] : entry.items()) {
                if (key != "path" && key != "property" && key != "mode" && key != "keys") {
                    throw ClipError(here + ": unknown key '" + key + "'");
                }
            }
            if (auto path = entry.find("path"); path != entry.end()) {
                if (!path->is_string()) {
                    throw ClipError(here + ": 'path' must be a text");
                }
                curve.path = path->get<std::string>();
            }
            auto property = entry.find("property");
            if (property == entry.end() || !property->is_string()) {
                throw ClipError(here + ": 'property' must be a text");
            }
            if (auto mode = entry.find("mode"); mode != entry.end()) {
                // A mode that is not a text becomes the empty text here and ends in the same error
                // as an unknown name. Without a mode, the curve keeps its default.
                std::string name = mode->is_string() ? mode->get<std::string>() : "";
                if (name == "constant") {
                    curve.mode = CurveMode::constant;
                } else if (name == "linear") {
                    curve.mode = CurveMode::linear;
                } else if (name == "smooth") {
                    curve.mode = CurveMode::smooth;
                } else {
                    throw ClipError(here + ": 'mode' must be constant, linear or smooth");
                }
            }
            read_property(curve, property->get<std::string>(), here);
            auto keys = entry.find("keys");
            // An empty list is refused, so every parsed curve has a value to give.
            if (keys == entry.end() || !keys->is_array() || keys->empty() ||
                keys->size() > max_keys) {
                throw ClipError(here + ": 'keys' must be a list of [time, value] pairs");
            }
            for (std::size_t k = 0; k < keys->size(); ++k) {
                const Json& key = (*keys)[k];
                if (!key.is_array() || key.size() != 2 || !key[0].is_number() ||
                    !key[1].is_number() || !std::isfinite(key[0].get<double>()) ||
                    !std::isfinite(key[1].get<double>())) {
                    throw ClipError(here + ": 'keys'[" + std::to_string(k) +
                                    "] must be [time, value]");
                }
                Keyframe frame{key[0].get<double>(), key[1].get<float>()};
                // Equal times are refused as well as falling ones: evaluate and hermite divide by
                // the distance between neighbouring keys, and the search for a segment needs
                // sorted times.
                if (!curve.keys.empty() && frame.time <= curve.keys.back().time) {
                    throw ClipError(here + ": 'keys'[" + std::to_string(k) +
                                    "]: times must increase");
                }
                curve.keys.push_back(frame);
            }
            last_key = std::max(last_key, curve.keys.back().time);
            clip->curves_.push_back(std::move(curve));
        }
    }
    if (auto events = json.find("events"); events != json.end()) {
        if (!events->is_array()) {
            throw ClipError(where + ": 'events' must be a list");
        }
        for (std::size_t e = 0; e < events->size(); ++e) {
            const Json& entry = (*events)[e];
            std::string here = where + ": events[" + std::to_string(e) + "]";
            if (!entry.is_object()) {
                throw ClipError(here + ": an event must be a JSON object");
            }
            AnimationEvent event;
            // Counted here and judged after the loop, since the three argument keys may stand in
            // any order and a later one would overwrite an earlier one.
            int arguments = 0;
            for (const auto& [key, value] : entry.items()) {
                if (key == "time") {
                    if (!value.is_number() || !std::isfinite(value.get<double>()) ||
                        value.get<double>() < 0) {
                        throw ClipError(here + ": 'time' must be a number of seconds, 0 or more");
                    }
                    event.time = value.get<double>();
                } else if (key == "method") {
                    if (!value.is_string() || value.get<std::string>().empty()) {
                        throw ClipError(here + ": 'method' must be a method name");
                    }
                    event.method = value.get<std::string>();
                } else if (key == "text") {
                    if (!value.is_string()) {
                        throw ClipError(here + ": 'text' must be a text");
                    }
                    event.argument = value.get<std::string>();
                    ++arguments;
                } else if (key == "float") {
                    if (!value.is_number()) {
                        throw ClipError(here + ": 'float' must be a number");
                    }
                    // Arguments of every kind are kept as text, because a method is called with a
                    // text. The number is narrowed to float before it is written out.
                    event.argument = Json(value.get<float>()).dump();
                    ++arguments;
                } else if (key == "int") {
                    if (!value.is_number_integer()) {
                        throw ClipError(here + ": 'int' must be a whole number");
                    }
                    event.argument = std::to_string(value.get<std::int64_t>());
                    ++arguments;
                } else {
                    throw ClipError(here + ": unknown key '" + key + "'");
                }
            }
            if (event.method.empty()) {
                throw ClipError(here + ": 'method' is missing");
            }
            if (arguments > 1) {
                throw ClipError(here + ": takes one of 'text', 'float' or 'int'");
            }
            last_key = std::max(last_key, event.time);
            clip->events_.push_back(std::move(event));
        }
        // Events may be listed in any order in the clip. The stable sort lets those with equal
        // times fire in the order they were written.
        std::stable_sort(clip->events_.begin(), clip->events_.end(),
                         [](const auto& a, const auto& b) { return a.time < b.time; });
    }
    // A given length stands even when keys or events lie beyond it. Without one, a last key at 1.5
    // and an event at 2 make the clip 2 seconds long.
    if (json.find("length") == json.end()) {
        clip->length_ = last_key;
    }
    return clip;
}

// Uses `time` as it is given: looping is not worked out here, and times outside a curve's keys
// hold its end values. Curves are applied in clip order, so a later one wins when two drive the
// same value.
void AnimationClip::apply(GameObject& root, double time) const {
    for (const Curve& curve : curves_) {
        // An empty path means the root itself. A path that leads nowhere, or to an object no
        // longer alive, skips this curve and leaves the others playing.
        GameObject* object = curve.path.empty() ? &root : root.find_child(curve.path);
        if (!object || !object->alive()) {
            continue;
        }
        float value = curve.evaluate(time);
        int channel = curve.channel;
        // Changes one channel and leaves the rest of the vector alone, so x and y can be driven by
        // separate curves.
        auto set3 = [&](Vec3& vector) {
            (channel == 0 ? vector.x : channel == 1 ? vector.y : vector.z) = value;
        };
        auto set2 = [&](Vec2& vector) { (channel == 0 ? vector.x : vector.y) = value; };
        switch (curve.target) {
            case CurveTarget::position:
                set3(object->transform.local_position);
                break;
            case CurveTarget::rotation:
                set3(object->transform.local_rotation);
                break;
            case CurveTarget::scale:
                set3(object->transform.local_scale);
                break;
            case CurveTarget::anchored_position:
                set2(object->rect.anchored_position);
                break;
            case CurveTarget::size:
                set2(object->rect.size_delta);
                break;
            case CurveTarget::active:
                // Key values are numbers, so 0.5 is the border: 1 switches the object on and 0.4
                // switches it off.
                object->set_active(value >= 0.5f);
                break;
            case CurveTarget::component_field:
                // Caught for each curve, so a field that refuses its value does not stop the
                // curves after it. The entry is logged again on every call that fails.
                try {
                    set_component_field(*object, curve, value);
                } catch (const std::exception& failure) {
                    log("Animation curve " + curve.component_type + "." + curve.field +
                        " failed: " + failure.what());
                }
                break;
        }
    }
}

// Fires events later than `from` and up to and including `to`, so ranges that join up fire an
// event once: one at 0.5 fires in 0.4 to 0.5 and not in 0.5 to 0.6. An event at 0 needs a `from`
// below 0. If `from` is not less than `to`, nothing fires, so a caller that wraps round must pass
// the two parts separately.
void AnimationClip::fire_events(GameObject& root, double from, double to) const {
    for (const AnimationEvent& event : events_) {
        if (event.time <= from || event.time > to) {
            continue;
        }
        bool received = false;
        // Components may be added or removed by the method itself: walk by index.
        for (std::size_t i = 0; i < root.components().size() && root.alive(); ++i) {
            // Fetched anew in each round, because an earlier method may have changed the list. The
            // loop condition also asks whether the root is alive, so a method that ends it stops
            // the calls for this event.
            Component* component = root.components()[i].get();
            if (!component->alive()) {
                continue;
            }
            const TypeInfo& type = component->type();
            const MethodInfo* method = type.method(event.method);
            if (!method) {
                continue;
            }
            // Set before the call, so a method that throws still counts as a receiver and is
            // logged once, as a failure.
            received = true;
            try {
                // An event without an argument passes the empty text.
                method->call(type.self_of(component), event.argument.value_or(""));
            } catch (const std::exception& failure) {
                log(std::string(type.short_name()) + "." + event.method +
                    " failed: " + failure.what());
            }
        }
        // Only components of the root itself are asked, not those of its children, so a method
        // sitting on a child ends up here.
        if (!received) {
            log("Animation event " + event.method + " has no receiver on " + root.name());
        }
    }
}

}  // namespace tavo
