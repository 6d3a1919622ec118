#pragma once
// The animation player component: runs a controller's states on its object, on scaled time, in
// the engine's animate stage (after frame tasks, before LateUpdate). Disabled, it holds still.
#include <map>
#include <string>
#include <vector>

#include "platform/anim/animator_controller.hpp"
#include "platform/core/component.hpp"

namespace tavo {

class Engine;

class Animator : public Behaviour<Animator> {
  public:
    static constexpr std::string_view type_name = "Animator";
    static void describe(Describer<Animator>& describer);

    Ref<AnimatorController> controller;

    // Enters a state at a normalised time (0 its start, 1 its end). An unknown state is logged.
    void play(const std::string& state, float normalized_time = 0);
    // Sets a bool parameter; one the controller does not declare is logged and ignored.
    void set_bool(const std::string& name, bool value);
    bool get_bool(const std::string& name) const;

    // The state now playing (the default one until the first frame or call); empty without a
    // controller.
    const std::string& current_state();
    // Seconds into the current state, and the same as a fraction of its clip's length (beyond 1
    // once a looping state has gone round).
    double state_time() const { return time_; }
    double normalized_time() const;
    // The controller's clips with their lengths; empty without a controller.
    std::vector<Ref<AnimationClip>> clips() const;

    // Moves on by `seconds` of scaled time: fires the events passed, poses the object, then
    // takes the first transition whose conditions hold. The animate stage calls it.
    void advance(double seconds);

    void Awake() override;

  private:
    bool ensure_started();
    void enter(const AnimatorState& state, double normalized_time);
    double clip_length() const;

    std::string state_;
    const AnimatorController* started_with_ = nullptr;
    double time_ = 0;
    double events_done_ = 0;  // clip time up to which events have fired
    std::map<std::string, bool, std::less<>> parameters_;
};

// Advances every live, enabled animator of an engine once per frame in the animate stage. The
// first Animator to wake installs it as an engine service.
class AnimatorDriver {
  public:
    static AnimatorDriver& of(Engine& engine);
    void add(Animator& animator);
    void advance(double seconds);

  private:
    std::vector<Ref<Animator>> animators_;
};

}  // namespace tavo
