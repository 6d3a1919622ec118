#pragma once
// Animator controllers: states (clip, speed, loop), a default state, bool parameters and
// transitions (conditions on the bools, an exit time, from one state or from any state).
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/anim/animation_clip.hpp"
#include "platform/core/json.hpp"
#include "platform/core/object.hpp"

namespace tavo {

struct AnimatorState {
    std::string name;
    Ref<AnimationClip> clip;  // may be empty: the state then only waits for its transitions
    float speed = 1;
    bool loop = false;
};

struct TransitionCondition {
    std::string parameter;
    bool value = true;
};

struct AnimatorTransition {
    std::string from;  // empty: from any state
    std::string to;
    std::vector<TransitionCondition> conditions;
    std::optional<double> exit_time;  // normalised time of the source state; none: at once
};

class AnimatorController : public Object {
  public:
    using ClipFinder = std::function<AnimationClip*(const std::string& name)>;

    // {"states": [{"name", "clip", "speed", "loop"}], "default": name,
    //  "parameters": {"name": false, ...}, "transitions": [{"from": name or "any", "to",
    //  "conditions": {"name": true, ...}, "exit_time": normalised}]}. A state's "clip" names a clip
    // found through `find_clip`; its "loop" defaults to the clip's own. `where` names the entry.
    static std::unique_ptr<AnimatorController> parse(const Json& json, const std::string& where,
                                                     const ClipFinder& find_clip);

    const std::vector<AnimatorState>& states() const { return states_; }
    const AnimatorState* state(const std::string& name) const;
    const std::string& default_state() const { return default_state_; }
    const std::map<std::string, bool, std::less<>>& parameters() const { return parameters_; }
    const std::vector<AnimatorTransition>& transitions() const { return transitions_; }
    // The clips of the states, each once, in the order of the states.
    std::vector<Ref<AnimationClip>> clips() const;

  private:
    std::vector<AnimatorState> states_;
    std::string default_state_;
    std::map<std::string, bool, std::less<>> parameters_;
    std::vector<AnimatorTransition> transitions_;
};

}  // namespace tavo
