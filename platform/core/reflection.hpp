#pragma once
// Reflection: each component type and each plain record declares, in one place and in
// declaration order, its stored fields and its host-callable methods. That one table serves
// scene and template loading, host-message dispatch, the session `get` step and JSON records.
#include <array>
#include <concepts>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/core/json.hpp"
#include "platform/core/math.hpp"
#include "platform/core/object.hpp"

namespace tavo {

class Component;
class GameObject;

// A field that could not be read: the message names the field path.
class FieldError : public std::runtime_error {
  public:
    explicit FieldError(const std::string& what) : std::runtime_error(what) {}
};

// Resolves references while fields are read from an object tree.
struct ReadContext {
    std::function<Object*(std::int64_t id)> resolve_reference;
    std::function<Object*(const std::string& asset)> resolve_asset;
    // Authored data (scenes, templates): an unknown key in a nested record is an error there,
    // where host payloads ignore it.
    bool strict = false;
};

struct WriteContext {};

template <class T>
struct FieldCodec;

template <class T>
concept Described = requires(T& value) {
    T::describe;
};

template <class T>
concept HasCodec = requires(const T& value, T& target, const Json& json, ReadContext& read,
                            const WriteContext& write) {
    { FieldCodec<T>::write(value, write) } -> std::same_as<Json>;
    FieldCodec<T>::read(target, json, read);
};

// A function returning the member of a T& (the lambda TAVO_FIELD writes); a member pointer is
// the explicit form.
template <class Reach, class T>
concept MemberReach = std::is_invocable_v<Reach&, T&> && !std::is_member_pointer_v<Reach>;

// A function returning the static member of the type it is handed as a std::type_identity (the
// lambda TAVO_SHARED_FIELD writes).
template <class Reach, class T>
concept SharedReach = std::is_invocable_v<Reach&, std::type_identity<T>>;

// The values a number field is meant to hold, as hosts and template authors are told.
struct FieldRange {
    double minimum = 0;
    double maximum = 0;
};

struct FieldInfo {
    std::string name;
    std::function<Json(const void* self, const WriteContext&)> write;
    std::function<void(void* self, const Json& value, ReadContext&)> read;
    std::string description;  // one line for hosts and template authors; empty when none
    std::optional<FieldRange> range;
    // The stored value itself and its C++ type, so that a value can be copied as it is into
    // the field of the same name and type of another type (see copy_field).
    std::function<void*(void* self)> member;
    const std::type_info* member_type = nullptr;
    void (*assign)(void* target, const void* source) = nullptr;
};

// Copies the value of `from` in `source` into `to` in `target`; false (nothing copied) when the
// two fields do not hold the same C++ type.
bool copy_field(const FieldInfo& from, const void* source, const FieldInfo& to, void* target);

template <class F>
void assign_value(void* target, const void* source) {
    *static_cast<F*>(target) = *static_cast<const F*>(source);
}

struct MethodInfo {
    std::string name;
    bool takes_text = false;
    std::function<void(void* self, const std::string& text)> call;
    std::string description;  // what the message does, one line; empty when none
    std::string argument;     // the form of its text (a record, "?"-separated parts); empty: any
};

struct TypeInfo {
    std::string name;  // with the system's namespace, e.g. "AudioSynchronizer.SynchronizeScale"
    std::vector<FieldInfo> fields;
    std::vector<MethodInfo> methods;
    std::function<std::unique_ptr<Component>()> create;  // components only
    void* (*self_of)(Component*) = nullptr;              // components only
    const TypeInfo* base = nullptr;
    bool has_update = false;       // the type overrides Update
    bool has_late_update = false;  // the type overrides LateUpdate

    const FieldInfo* field(std::string_view field_name) const;
    const MethodInfo* method(std::string_view method_name) const;
    bool is_a(const TypeInfo& other) const;
    // The part after the last '.', which is how logs and paths may also name the type.
    std::string_view short_name() const;

    void build_index();

  private:
    std::unordered_map<std::string_view, std::size_t> field_index_;
    std::unordered_map<std::string_view, std::size_t> method_index_;
};

template <class T>
class Describer {
  public:
    explicit Describer(TypeInfo& info) : info_(info) {}

    // `description` and `range` only inform: neither changes how the field is stored or read.
    // The explicit form, for a stored name that is not the member's own (see TAVO_FIELD).
    template <class F>
    Describer& field(std::string name, F T::*member, std::string description = {}) {
        return member_field<F>(std::move(name), member, std::move(description), std::nullopt);
    }
    template <class F>
    Describer& field(std::string name, F T::*member, std::string description, FieldRange range) {
        return member_field<F>(std::move(name), member, std::move(description), range);
    }

    // The form TAVO_FIELD spells: `reach` is a captureless lambda returning the member of a T&,
    // which also reaches a member declared in a base.
    template <MemberReach<T> Reach>
    Describer& field(std::string name, Reach reach, std::string description = {}) {
        return reached_field(std::move(name), reach, std::move(description), std::nullopt);
    }
    template <MemberReach<T> Reach>
    Describer& field(std::string name, Reach reach, std::string description, FieldRange range) {
        return reached_field(std::move(name), reach, std::move(description), range);
    }

    // A field shared by every instance of the type (one value for the whole program).
    template <class F>
    Describer& shared_field(std::string name, F* variable, std::string description = {}) {
        return static_field(std::move(name), variable, std::move(description), std::nullopt);
    }
    template <class F>
    Describer& shared_field(std::string name, F* variable, std::string description,
                            FieldRange range) {
        return static_field(std::move(name), variable, std::move(description), range);
    }

    // The form TAVO_SHARED_FIELD spells: `reach` returns the static member of the type it is
    // handed as a std::type_identity.
    template <SharedReach<T> Reach>
    Describer& shared_field(std::string name, Reach reach, std::string description = {}) {
        return static_field(std::move(name), &reach(std::type_identity<T>{}),
                            std::move(description), std::nullopt);
    }
    template <SharedReach<T> Reach>
    Describer& shared_field(std::string name, Reach reach, std::string description,
                            FieldRange range) {
        return static_field(std::move(name), &reach(std::type_identity<T>{}),
                            std::move(description), range);
    }

    // `argument` is the form of the text the message carries, when it has one.
    Describer& method(std::string name, void (T::*function)(const std::string&),
                      std::string description = {}, std::string argument = {}) {
        info_.methods.push_back({std::move(name), true,
                                 [function](void* self, const std::string& text) {
                                     (static_cast<T*>(self)->*function)(text);
                                 },
                                 std::move(description), std::move(argument)});
        return *this;
    }

    Describer& method(std::string name, void (T::*function)(), std::string description = {}) {
        info_.methods.push_back(
            {std::move(name), false,
             [function](void* self, const std::string&) { (static_cast<T*>(self)->*function)(); },
             std::move(description)});
        return *this;
    }

    // Inherits the fields and methods of a described base, ahead of this type's own.
    template <class Base>
    Describer& base(const TypeInfo& base_info) {
        info_.base = &base_info;
        for (const FieldInfo& field : base_info.fields) {
            info_.fields.push_back(
                {field.name,
                 [write = field.write](const void* self, const WriteContext& context) {
                     return write(static_cast<const Base*>(static_cast<const T*>(self)), context);
                 },
                 [read = field.read](void* self, const Json& value, ReadContext& context) {
                     read(static_cast<Base*>(static_cast<T*>(self)), value, context);
                 },
                 field.description, field.range,
                 [member = field.member](void* self) -> void* {
                     return member(static_cast<Base*>(static_cast<T*>(self)));
                 },
                 field.member_type, field.assign});
        }
        for (const MethodInfo& method : base_info.methods) {
            info_.methods.push_back({method.name, method.takes_text,
                                     [call = method.call](void* self, const std::string& text) {
                                         call(static_cast<Base*>(static_cast<T*>(self)), text);
                                     },
                                     method.description, method.argument});
        }
        return *this;
    }

  private:
    template <class Reach>
    Describer& reached_field(std::string name, Reach reach, std::string description,
                             std::optional<FieldRange> range) {
        using F = std::remove_reference_t<std::invoke_result_t<Reach&, T&>>;
        // One instantiation per field type, not per field: the lambda becomes a plain function.
        F& (*function)(T&) = reach;
        return member_field<F>(std::move(name), function, std::move(description), range);
    }

    // `member` is a member pointer or a function returning the member of a T&.
    template <class F, class Member>
    Describer& member_field(std::string name, Member member, std::string description,
                            std::optional<FieldRange> range) {
        static_assert(HasCodec<F>, "field type has no JSON codec");
        info_.fields.push_back(
            {std::move(name),
             [member](const void* self, const WriteContext& context) {
                 // Writing only reads the member; the reach takes a T& for both directions.
                 T& object = *static_cast<T*>(const_cast<void*>(self));
                 return FieldCodec<F>::write(std::as_const(std::invoke(member, object)), context);
             },
             [member](void* self, const Json& value, ReadContext& context) {
                 FieldCodec<F>::read(std::invoke(member, *static_cast<T*>(self)), value, context);
             },
             std::move(description), range,
             [member](void* self) -> void* { return &std::invoke(member, *static_cast<T*>(self)); },
             &typeid(F), &assign_value<F>});
        return *this;
    }
    template <class F>
    Describer& static_field(std::string name, F* variable, std::string description,
                            std::optional<FieldRange> range) {
        static_assert(HasCodec<F>, "field type has no JSON codec");
        info_.fields.push_back({std::move(name),
                                [variable](const void*, const WriteContext& context) {
                                    return FieldCodec<F>::write(*variable, context);
                                },
                                [variable](void*, const Json& value, ReadContext& context) {
                                    FieldCodec<F>::read(*variable, value, context);
                                },
                                std::move(description), range,
                                [variable](void*) -> void* { return variable; }, &typeid(F),
                                &assign_value<F>});
        return *this;
    }

    TypeInfo& info_;
};

// Describes the field stored under the member's own name, written once:
// `d.TAVO_FIELD(speed, "seconds a beat move takes", {0, 5})` is
// `d.field("speed", <the member speed>, "seconds a beat move takes", {0, 5})`.
#define TAVO_FIELD(member, ...) \
    field(                      \
        #member, [](auto& self) -> auto& { return self.member; } __VA_OPT__(, ) __VA_ARGS__)

// The same for a field shared by every instance (a static member).
#define TAVO_SHARED_FIELD(member, ...)           \
    shared_field(                                \
        #member, [](auto type) -> auto& {        \
            return decltype(type)::type::member; \
        } __VA_OPT__(, ) __VA_ARGS__)

// The table of a plain record type (a struct with `static void describe(Describer<T>&)`).
template <Described T>
const TypeInfo& record_type() {
    static const TypeInfo info = [] {
        TypeInfo built;
        if constexpr (requires { T::type_name; }) {
            built.name = std::string(T::type_name);
        }
        Describer<T> describer(built);
        T::describe(describer);
        built.build_index();
        return built;
    }();
    return info;
}

// Writes every field in declaration order.
Json write_fields(const TypeInfo& type, const void* self, const WriteContext& context = {});
// Reads the fields present in `json` (an object); missing keys keep their value, unknown keys are
// ignored unless `strict`, where they are an error.
void read_fields(const TypeInfo& type, void* self, const Json& json, ReadContext& context,
                 bool strict = false);

template <Described T>
Json to_json(const T& record) {
    return write_fields(record_type<T>(), &record);
}

// The JSON rules of host payloads: invalid JSON or a field of the wrong type fails the reading
// (the message says why), a missing key keeps the default, unknown keys are ignored.
template <Described T>
std::optional<T> parse_record(std::string_view text, std::string* error = nullptr) {
    try {
        Json json = Json::parse(text);
        if (!json.is_object()) {
            throw FieldError("expected a JSON object");
        }
        T record{};
        ReadContext context;
        read_fields(record_type<T>(), &record, json, context);
        return record;
    } catch (const std::exception& failure) {
        if (error) {
            *error = failure.what();
        }
        return std::nullopt;
    }
}

template <Described T>
std::string write_record(const T& record) {
    // Text that is not UTF-8 (a path from the host, say) is written with replacement characters
    // rather than failing the whole record.
    return to_json(record).dump(-1, ' ', false, Json::error_handler_t::replace);
}

// ---- codecs -------------------------------------------------------------------------------

[[noreturn]] void throw_type_error(const char* expected, const Json& got);

template <>
struct FieldCodec<bool> {
    static Json write(bool value, const WriteContext&) { return value; }
    static void read(bool& target, const Json& json, ReadContext&) {
        if (!json.is_boolean()) {
            throw_type_error("a bool", json);
        }
        target = json.get<bool>();
    }
};

template <>
struct FieldCodec<int> {
    static Json write(int value, const WriteContext&) { return value; }
    static void read(int& target, const Json& json, ReadContext&);
};

template <>
struct FieldCodec<std::int64_t> {
    static Json write(std::int64_t value, const WriteContext&) { return value; }
    static void read(std::int64_t& target, const Json& json, ReadContext&);
};

template <>
struct FieldCodec<float> {
    static Json write(float value, const WriteContext&) { return value; }
    static void read(float& target, const Json& json, ReadContext&);
};

template <>
struct FieldCodec<double> {
    static Json write(double value, const WriteContext&) { return value; }
    static void read(double& target, const Json& json, ReadContext&);
};

template <>
struct FieldCodec<std::string> {
    static Json write(const std::string& value, const WriteContext&) { return value; }
    static void read(std::string& target, const Json& json, ReadContext&) {
        if (!json.is_string()) {
            throw_type_error("a text", json);
        }
        target = json.get<std::string>();
    }
};

template <>
struct FieldCodec<Vec2> {
    static Json write(const Vec2& value, const WriteContext&) {
        return Json::array({value.x, value.y});
    }
    static void read(Vec2& target, const Json& json, ReadContext&);
};

template <>
struct FieldCodec<Vec3> {
    static Json write(const Vec3& value, const WriteContext&) {
        return Json::array({value.x, value.y, value.z});
    }
    static void read(Vec3& target, const Json& json, ReadContext&);
};

template <>
struct FieldCodec<Color> {
    static Json write(const Color& value, const WriteContext&) {
        return Json::array({value.r, value.g, value.b, value.a});
    }
    static void read(Color& target, const Json& json, ReadContext&);
};

template <class E>
struct FieldCodec<std::vector<E>> {
    static Json write(const std::vector<E>& value, const WriteContext& context) {
        Json array = Json::array();
        for (const E& element : value) {
            array.push_back(FieldCodec<E>::write(element, context));
        }
        return array;
    }
    static void read(std::vector<E>& target, const Json& json, ReadContext& context) {
        if (!json.is_array()) {
            throw_type_error("a list", json);
        }
        std::vector<E> result(json.size());
        for (std::size_t i = 0; i < json.size(); ++i) {
            try {
                FieldCodec<E>::read(result[i], json[i], context);
            } catch (const FieldError& failure) {
                throw FieldError("[" + std::to_string(i) + "]: " + failure.what());
            }
        }
        target = std::move(result);
    }
};

template <class E, std::size_t N>
struct FieldCodec<std::array<E, N>> {
    static Json write(const std::array<E, N>& value, const WriteContext& context) {
        Json array = Json::array();
        for (const E& element : value) {
            array.push_back(FieldCodec<E>::write(element, context));
        }
        return array;
    }
    static void read(std::array<E, N>& target, const Json& json, ReadContext& context) {
        if (!json.is_array() || json.size() != N) {
            throw_type_error(("a list of " + std::to_string(N)).c_str(), json);
        }
        for (std::size_t i = 0; i < N; ++i) {
            FieldCodec<E>::read(target[i], json[i], context);
        }
    }
};

// Nested plain records.
template <Described T>
requires(!std::is_base_of_v<Component, T>) struct FieldCodec<T> {
    static Json write(const T& value, const WriteContext& context) {
        return write_fields(record_type<T>(), &value, context);
    }
    static void read(T& target, const Json& json, ReadContext& context) {
        if (!json.is_object()) {
            throw_type_error("an object", json);
        }
        read_fields(record_type<T>(), &target, json, context, context.strict);
    }
};

// References are written as the name of what they point at (null when absent) and read from
// {"$ref": id} (an object or component of the same tree) or {"$asset": "kind/name"}.
Json write_reference(const Object* object);
Object* read_reference(const Json& json, ReadContext& context);

template <class T>
struct FieldCodec<Ref<T>> {
    static Json write(const Ref<T>& value, const WriteContext&) {
        return write_reference(value.get());
    }
    static void read(Ref<T>& target, const Json& json, ReadContext& context) {
        Object* object = read_reference(json, context);
        if (object == nullptr) {
            target.reset();
            return;
        }
        T* typed = dynamic_cast<T*>(object);
        if (!typed) {
            typed = dynamic_cast<T*>(object->as_kind(typeid(T)));
        }
        if (!typed) {
            throw FieldError("the reference points at an object of another kind");
        }
        target = Ref<T>(typed);
    }
};

}  // namespace tavo
