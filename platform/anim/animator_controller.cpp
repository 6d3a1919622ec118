/*
 * Builds a controller from JSON and throws at the first thing it cannot resolve, dropping the
 * half-built object. Sections are read in a fixed order (states, default, parameters, transitions)
 * because later ones are checked against names the earlier ones stored. In a parsed controller the
 * default and each transition's target therefore name a real state, which the animator relies on
 * when it dereferences those lookups without testing them.
 */
#include "platform/anim/animator_controller.hpp"

#include <algorithm>
#include <cmath>

namespace tavo {

namespace {

// An unknown key is an error, so a misspelt optional key cannot quietly leave its default in
// place. Only this object's own keys are checked; nested objects need their own call.
void allow_keys(const Json& json, std::initializer_list<std::string_view> allowed,
                const std::string& where) {
    for (const auto& [key, value] : json.items()) {
        if (std::find(allowed.begin(), allowed.end(), key) == allowed.end()) {
            throw ClipError(where + ": unknown key '" + key + "'");
        }
    }
}

// Missing, non-string and empty values fail alike. Transitions depend on the non-empty result,
// since an empty source name is how "any state" is stored.
std::string read_text(const Json& json, const char* key, const std::string& where) {
    auto found = json.find(key);
    if (found == json.end() || !found->is_string() || found->get<std::string>().empty()) {
        throw ClipError(where + ": '" + key + "' must be a name");
    }
    return found->get<std::string>();
}

}  // namespace

std::unique_ptr<AnimatorController> AnimatorController::parse(const Json& json,
                                                              const std::string& where,
                                                              const ClipFinder& find_clip) {
    if (!json.is_object()) {
        throw ClipError(where + ": a controller must be a JSON object");
    }
    allow_keys(json, {"states", "default", "parameters", "transitions"}, where);
    auto controller = std::make_unique<AnimatorController>();
    auto states = json.find("states");
    if (states == json.end() || !states->is_array() || states->empty()) {
        throw ClipError(where + ": 'states' must be a list of at least one state");
    }
    for (std::size_t i = 0; i < states->size(); ++i) {
        const Json& entry = (*states)[i];
        std::string here = where + ": states[" + std::to_string(i) + "]";
        if (!entry.is_object()) {
            throw ClipError(here + ": a state must be a JSON object");
        }
        allow_keys(entry, {"name", "clip", "speed", "loop"}, here);
        AnimatorState state;
        state.name = read_text(entry, "name", here);
        // The new state is not stored yet, so a match is an earlier entry. Lookups return the
        // first match, so a second state of the same name could never be reached.
        if (controller->state(state.name)) {
            throw ClipError(here + ": 'name': state '" + state.name + "' is named twice");
        }
        if (entry.contains("clip")) {
            std::string clip_name = read_text(entry, "clip", here);
            // An empty finder counts as finding nothing: a named clip then fails, while states
            // without a clip still parse.
            AnimationClip* clip = find_clip ? find_clip(clip_name) : nullptr;
            if (!clip) {
                throw ClipError(here + ": 'clip': no clip named '" + clip_name + "'");
            }
            state.clip = clip;
            // Set before 'loop' is read below, so an explicit value wins: a looping clip with
            // "loop": false plays through once in this state.
            state.loop = clip->loop();
        }
        if (auto speed = entry.find("speed"); speed != entry.end()) {
            // Speed 0 is allowed and holds the state's time still; a negative speed, which would
            // run it backwards, is refused.
            if (!speed->is_number() || !std::isfinite(speed->get<double>()) ||
                speed->get<double>() < 0) {
                throw ClipError(here + ": 'speed' must be a number, 0 or more");
            }
            state.speed = speed->get<float>();
        }
        if (auto loop = entry.find("loop"); loop != entry.end()) {
            if (!loop->is_boolean()) {
                throw ClipError(here + ": 'loop' must be a bool");
            }
            state.loop = loop->get<bool>();
        }
        controller->states_.push_back(std::move(state));
    }
    controller->default_state_ = controller->states_.front().name;
    if (json.contains("default")) {
        controller->default_state_ = read_text(json, "default", where);
        if (!controller->state(controller->default_state_)) {
            throw ClipError(where + ": 'default': no state named '" + controller->default_state_ +
                            "'");
        }
    }
    if (auto parameters = json.find("parameters"); parameters != json.end()) {
        if (!parameters->is_object()) {
            throw ClipError(where + ": 'parameters' must be an object of bools");
        }
        for (const auto& [name, value] : parameters->items()) {
            if (!value.is_boolean()) {
                throw ClipError(where + ": 'parameters': '" + name + "' must be a bool");
            }
            // Each animator copies these as its starting values, so set_bool on one does not
            // affect another.
            controller->parameters_[name] = value.get<bool>();
        }
    }
    if (auto transitions = json.find("transitions"); transitions != json.end()) {
        if (!transitions->is_array()) {
            throw ClipError(where + ": 'transitions' must be a list");
        }
        for (std::size_t i = 0; i < transitions->size(); ++i) {
            const Json& entry = (*transitions)[i];
            std::string here = where + ": transitions[" + std::to_string(i) + "]";
            if (!entry.is_object()) {
                throw ClipError(here + ": a transition must be a JSON object");
            }
            allow_keys(entry, {"from", "to", "conditions", "exit_time"}, here);
            AnimatorTransition transition;
            transition.from = read_text(entry, "from", here);
            // The word is reserved here: a state named "any" can be a target, but cannot be picked
            // as a source.
            if (transition.from == "any") {
                transition.from.clear();
            } else if (!controller->state(transition.from)) {
                throw ClipError(here + ": 'from': no state named '" + transition.from + "'");
            }
            transition.to = read_text(entry, "to", here);
            if (!controller->state(transition.to)) {
                throw ClipError(here + ": 'to': no state named '" + transition.to + "'");
            }
            if (auto conditions = entry.find("conditions"); conditions != entry.end()) {
                if (!conditions->is_object()) {
                    throw ClipError(here + ": 'conditions' must be an object of bools");
                }
                for (const auto& [name, value] : conditions->items()) {
                    if (!value.is_boolean()) {
                        throw ClipError(here + ": 'conditions': '" + name + "' must be a bool");
                    }
                    // Animator::get_bool reads an unknown name as false, so without this check a
                    // misspelt condition expecting false would always hold.
                    if (!controller->parameters_.contains(name)) {
                        throw ClipError(here + ": 'conditions': no parameter named '" + name + "'");
                    }
                    transition.conditions.push_back({name, value.get<bool>()});
                }
            }
            if (auto exit = entry.find("exit_time"); exit != entry.end()) {
                // Values above 1 count loops, because the animator's time is not wrapped: 2.5 on a
                // looping state passes halfway through its third round.
                if (!exit->is_number() || !std::isfinite(exit->get<double>()) ||
                    exit->get<double>() < 0) {
                    throw ClipError(here + ": 'exit_time' must be a normalised time, 0 or more");
                }
                transition.exit_time = exit->get<double>();
            }
            // With neither, the transition would be taken on the first frame it was looked at. An
            // empty 'conditions' object counts as none, while an exit time of 0 is enough, since
            // the optional is tested for presence and not for its value.
            if (transition.conditions.empty() && !transition.exit_time) {
                throw ClipError(here + ": needs 'conditions' or an 'exit_time'");
            }
            controller->transitions_.push_back(std::move(transition));
        }
    }
    return controller;
}

// The pointer leads into states_ and is valid only until that vector changes, so parse uses the
// result just as a null test.
const AnimatorState* AnimatorController::state(const std::string& name) const {
    for (const AnimatorState& state : states_) {
        if (state.name == name) {
            return &state;
        }
    }
    return nullptr;
}

// States with the clips walk, idle, walk give walk, idle: a shared clip keeps the place of its
// first state, and states without one add nothing.
std::vector<Ref<AnimationClip>> AnimatorController::clips() const {
    std::vector<Ref<AnimationClip>> clips;
    for (const AnimatorState& state : states_) {
        if (state.clip.handle().serial != 0 &&
            std::find(clips.begin(), clips.end(), state.clip) == clips.end()) {
            clips.push_back(state.clip);
        }
    }
    return clips;
}

}  // namespace tavo
