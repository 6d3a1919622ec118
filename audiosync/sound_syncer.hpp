#pragma once
// The beat detector every synchronizer derives from: it watches the shared spectrum value and
// fires OnBeat when the value crosses the synchronizer's threshold, in either direction. The
// beat moves and rest easing of the members are built from the helpers here.
#include <cstdint>
#include <string_view>

#include "audiosync/sync_math.hpp"
#include "platform/core/component.hpp"
#include "platform/core/engine.hpp"

namespace tavo {

enum class LightType : std::int32_t { _2D = 0, _3D = 1 };
enum class Axis : std::int32_t { x = 0, y = 1, z = 2, XYZ = 3 };
enum class Axiss : std::int32_t { All = 0, x = 1, y = 2, z = 3 };
enum class RotationType : std::int32_t { BySpeed = 0, Inherent = 1 };

// Enumerations are stored as their 32-bit values.
template <class E>
struct EnumCodec {
    static Json write(E value, const WriteContext&) { return static_cast<std::int32_t>(value); }
    static void read(E& target, const Json& json, ReadContext& context) {
        int value = 0;
        FieldCodec<int>::read(value, json, context);
        target = static_cast<E>(value);
    }
};
template <>
struct FieldCodec<LightType> : EnumCodec<LightType> {};
template <>
struct FieldCodec<Axis> : EnumCodec<Axis> {};
template <>
struct FieldCodec<Axiss> : EnumCodec<Axiss> {};
template <>
struct FieldCodec<RotationType> : EnumCodec<RotationType> {};

class SoundSyncer : public Component {
  public:
    static constexpr std::string_view type_name = "AudioSynchronizer.SoundSyncer";

    float Beats = 10;
    float timeStep = 0.005f;
    float timeToBeat = 0.025f;
    float restSmoothTime = 7;
    float m_previousAudioValue = 0;
    float m_audioValue = 0;
    float m_timer = 0;
    bool m_isBeat = false;
    // Described last by every member, after its own fields.
    bool _IsAffectedToUserSetting = false;

    static void describe(Describer<SoundSyncer>& d);
    const TypeInfo& type() const override;

    void Start() override { OnStart(); }
    void Update() override { OnUpdate(); }

    virtual void OnBeat();
    // The beat detector; members call it from their own OnUpdate.
    virtual void OnUpdate();
    virtual void OnStart() {}

  protected:
    float frame_time() const;
    void reset_settings();

    // Rest easing of one value toward its rest value.
    template <class V>
    void ease(V& property, const V& rest) const {
        property = sync::lerp(property, rest, restSmoothTime * frame_time());
    }

    // The steps of one beat move: `access` gives the driven value (null while its part is
    // missing, when nothing is written). Starts from the value at that moment; a missing part at
    // the start ends the move at once.
    template <class V, class Access>
    Task move_steps(V target, Access access) {
        V* property = access();
        if (!property) {
            co_return;
        }
        V start = *property;
        V current = start;
        float elapsed = 0;
        while (!sync::same(current, target)) {
            current = sync::move_step(start, target, step_parameter(elapsed));
            elapsed += frame_time();
            if (V* now = access()) {
                *now = current;
            }
            co_await next_frame();
        }
    }

    // A whole beat move: the steps, then back to resting.
    template <class V, class Access>
    Task move(V target, Access access) {
        co_await move_steps(target, access);
        m_isBeat = false;
    }

    float step_parameter(float elapsed) const {
        return timeToBeat > 0 ? elapsed / timeToBeat : 1.0f;
    }
};

// One beat/rest pair of a synchronizer: on a beat the frame task `task` moves the value that
// `target` gives to the stored `beat` field; between beats that value eases to the `rest`
// field. `target` answers null while the part it drives is missing.
template <class T, class V>
struct BeatRest {
    const char* task;
    V T::*beat;
    V T::*rest;
    V* (*target)(T& self);
};

// Gives a member its own type table while it keeps the base's fields and hooks.
template <class T>
class Synchronizer : public SoundSyncer {
  public:
    const TypeInfo& type() const override { return component_type<T>(); }

  protected:
    Synchronizer() { reset_settings(); }

    // The beat move of a pair, restarting its frame task.
    template <class V>
    void beat_move(const BeatRest<T, V>& pair) {
        T& self = static_cast<T&>(*this);
        stop_task(pair.task);
        start_task(pair.task,
                   move(self.*pair.beat, [&self, target = pair.target] { return target(self); }));
    }
    // The rest easing of a pair, between beats.
    template <class V>
    void rest_ease(const BeatRest<T, V>& pair) {
        T& self = static_cast<T&>(*this);
        if (V* value = pair.target(self); value && !m_isBeat) {
            ease(*value, self.*pair.rest);
        }
    }
    static void describe_base(Describer<T>& d) {
        d.template base<SoundSyncer>(component_type<SoundSyncer>());
    }
    static void describe_user_setting(Describer<T>& d) {
        d.TAVO_FIELD(_IsAffectedToUserSetting,
                     "the beat and simulation sliders set this synchronizer (false: the template's "
                     "values stay)");
    }
};

}  // namespace tavo
