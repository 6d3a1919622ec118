/*
 * Plays a controller's states on one object and drives the registered animators once per frame.
 * Awake registers the component with the engine's driver, whose frame hook calls advance with the
 * frame's delta time. Starting is lazy: ensure_started loads the parameters and enters the default
 * state when a controller is first seen or has been replaced, so play, set_bool, current_state and
 * advance call it first. Within advance the order is events, pose, then transitions.
 */
#include "platform/anim/animator.hpp"

#include <cmath>

#include "platform/core/engine.hpp"
#include "platform/core/log.hpp"

namespace tavo {

namespace {
// Entering a state puts the event cursor just before the entry time, so an event there fires.
constexpr double before = 1e-9;
}  // namespace

void Animator::describe(Describer<Animator>& describer) {
    describer.TAVO_FIELD(controller);
}

void Animator::Awake() {
    AnimatorDriver::of(engine()).add(*this);
}

// Compares addresses, so another controller restarts everything on the next call: old parameter
// values are dropped and the default state begins at 0. The unchecked dereference needs a default
// that names a state, which AnimatorController::parse ensures.
bool Animator::ensure_started() {
    AnimatorController* current = controller.get();
    if (!current) {
        return false;
    }
    if (started_with_ != current) {
        started_with_ = current;
        parameters_.clear();
        for (const auto& [name, value] : current->parameters()) {
            parameters_[name] = value;
        }
        enter(*current->state(current->default_state()), 0);
    }
    return true;
}

// state_ must be set first, because clip_length looks the clip up by it. Entering a 2 s clip at
// 0.5 gives time_ 1 and a cursor just under 1, so an event at exactly 1 still fires. Without a
// clip time_ is 0.
void Animator::enter(const AnimatorState& state, double normalized_time) {
    state_ = state.name;
    time_ = normalized_time * clip_length();
    events_done_ = time_ - before;
}

double Animator::clip_length() const {
    // The controller may have gone (its archive closed with its objects) since it started.
    const AnimatorController* current = controller.get();
    const AnimatorState* state =
        current && current == started_with_ ? current->state(state_) : nullptr;
    const AnimationClip* clip = state ? state->clip.get() : nullptr;
    return clip ? clip->length() : 0;
}

// A state without a clip, or with one of no length, counts as finished, so an exit time of up to 1
// passes at once.
double Animator::normalized_time() const {
    double length = clip_length();
    return length > 0 ? time_ / length : 1;
}

void Animator::play(const std::string& state_name, float normalized_time) {
    if (!ensure_started()) {
        log("Animator.Play: " + game_object().name() + " has no controller");
        return;
    }
    const AnimatorState* state = started_with_->state(state_name);
    if (!state) {
        log("Animator.Play: no state named '" + state_name + "' on " + game_object().name());
        return;
    }
    state_ = state->name;
    // NaN and infinities start at 0, as do negative values. Values above 1 are kept: 1.5 in a 2 s
    // clip is 3 s in.
    enter(*state, std::isfinite(normalized_time) ? std::max(0.0f, normalized_time) : 0.0f);
}

void Animator::set_bool(const std::string& name, bool value) {
    if (!ensure_started()) {
        log("Animator.SetBool: " + game_object().name() + " has no controller");
        return;
    }
    auto found = parameters_.find(name);
    if (found == parameters_.end()) {
        log("Animator.SetBool: parameter '" + name + "' does not exist on " + game_object().name());
        return;
    }
    found->second = value;
}

bool Animator::get_bool(const std::string& name) const {
    auto found = parameters_.find(name);
    return found != parameters_.end() && found->second;
}

const std::string& Animator::current_state() {
    ensure_started();
    return state_;
}

std::vector<Ref<AnimationClip>> Animator::clips() const {
    const AnimatorController* current = controller.get();
    return current ? current->clips() : std::vector<Ref<AnimationClip>>{};
}

void Animator::advance(double seconds) {
    if (!ensure_started()) {
        return;
    }
    const AnimatorController& current = *started_with_;
    const AnimatorState* state = current.state(state_);
    const AnimationClip* clip = state->clip.get();
    time_ += seconds * state->speed;
    Ref<Animator> self(this);
    if (clip) {
        double length = clip->length();
        GameObject& root = game_object();
        if (state->loop && length > 0) {
            // Events by clip time; a frame that spans a whole loop fires each event once.
            double from = events_done_;
            if (time_ - from >= length) {
                clip->fire_events(root, -before, length);
            } else {
                // With a 2 s clip, a cursor at 3.5 and time_ at 4.3, one loop is taken off: (1.5,
                // 2] fires, then the wrapped part up to 0.3. The max keeps a fresh cursor, just
                // below 0, in loop 0; floor alone would give -1 and fire an event at the clip's
                // end on entry.
                double loops = std::floor(std::max(from, 0.0) / length);
                double local_from = from - loops * length;
                double local_to = time_ - loops * length;
                if (local_to <= length) {
                    clip->fire_events(root, local_from, local_to);
                } else {
                    clip->fire_events(root, local_from, length);
                    clip->fire_events(root, -before, local_to - length);
                }
            }
            events_done_ = time_;
            if (!self || started_with_ != &current || state_ != state->name) {
                return;  // an event destroyed the animator or changed its state
            }
            clip->apply(root, std::fmod(time_, length));
        } else {
            double to = std::min(time_, length);
            if (to > events_done_) {
                clip->fire_events(root, events_done_, to);
                events_done_ = to;
            }
            if (!self || started_with_ != &current || state_ != state->name) {
                return;
            }
            clip->apply(root, to);
        }
    }
    double normalized = normalized_time();
    // The first match in list order wins and ends the loop, so at most one transition is taken per
    // call. An any-state transition skips the state it leads to; otherwise it would re-enter that
    // state every frame while its conditions held.
    for (const AnimatorTransition& transition : current.transitions()) {
        bool from_here =
            transition.from.empty() ? transition.to != state_ : transition.from == state_;
        if (!from_here) {
            continue;
        }
        if (transition.exit_time && normalized < *transition.exit_time) {
            continue;
        }
        bool holds = true;
        for (const TransitionCondition& condition : transition.conditions) {
            holds = holds && get_bool(condition.parameter) == condition.value;
        }
        if (holds) {
            const AnimatorState& target = *current.state(transition.to);
            enter(target, 0);
            // Posing the target now keeps the old state's pose from lasting through this frame.
            // Events at time 0 wait for the next advance, as enter put the cursor just before
            // them.
            if (const AnimationClip* next = target.clip.get()) {
                next->apply(game_object(), 0);
            }
            break;
        }
    }
}

AnimatorDriver& AnimatorDriver::of(Engine& engine) {
    if (AnimatorDriver* driver = engine.service<AnimatorDriver>()) {
        return *driver;
    }
    auto driver = std::make_shared<AnimatorDriver>();
    engine.provide(driver);
    // The hook keeps a raw pointer, so the driver handed to the engine must live as long as the
    // hook does.
    engine.add_frame_hook(FrameStage::animate, [raw = driver.get(), &engine] {
        raw->advance(engine.time().delta_time);
    });
    return *driver;
}

void AnimatorDriver::add(Animator& animator) {
    animators_.emplace_back(&animator);
}

void AnimatorDriver::advance(double seconds) {
    std::erase_if(animators_, [](const Ref<Animator>& each) { return !each; });
    // Animators made by events this frame wait for the next one.
    std::size_t count = animators_.size();
    // Indexed, because an event may wake a new animator and add may then reallocate the vector,
    // which would invalidate iterators.
    for (std::size_t i = 0; i < count && i < animators_.size(); ++i) {
        Animator* animator = animators_[i].get();
        if (animator && animator->active_and_enabled()) {
            try {
                animator->advance(seconds);
            } catch (const std::exception& failure) {
                log("Animator on " + animator->game_object().name() + " failed: " + failure.what());
            }
        }
    }
}

}  // namespace tavo
