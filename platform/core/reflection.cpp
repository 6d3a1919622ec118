/*
 * Looks up described fields and methods by name and moves field values between C++ objects and
 * JSON. write_fields and read_fields walk a type's field list and call the stored functions, which
 * lead to the codecs below; nested records come back into the same two functions. Bad input is
 * reported as a FieldError, and each level adds its field name as the error passes up.
 */
#include "platform/core/reflection.hpp"

#include <cmath>
#include <limits>

namespace tavo {

// The keys are string_views into the names held by the two vectors, so this must run again after
// either vector changes. Until it has run, field() and method() find nothing.
void TypeInfo::build_index() {
    field_index_.clear();
    method_index_.clear();
    // A derived type's own entry comes after the base's; the later one wins.
    for (std::size_t i = 0; i < fields.size(); ++i) {
        field_index_[fields[i].name] = i;
    }
    for (std::size_t i = 0; i < methods.size(); ++i) {
        method_index_[methods[i].name] = i;
    }
}

const FieldInfo* TypeInfo::field(std::string_view field_name) const {
    auto found = field_index_.find(field_name);
    return found == field_index_.end() ? nullptr : &fields[found->second];
}

const MethodInfo* TypeInfo::method(std::string_view method_name) const {
    auto found = method_index_.find(method_name);
    return found == method_index_.end() ? nullptr : &methods[found->second];
}

// Compares addresses, not names, so a type must be represented by one and the same TypeInfo object
// everywhere.
bool TypeInfo::is_a(const TypeInfo& other) const {
    for (const TypeInfo* type = this; type; type = type->base) {
        if (type == &other) {
            return true;
        }
    }
    return false;
}

std::string_view TypeInfo::short_name() const {
    std::string_view full = name;
    std::size_t dot = full.rfind('.');
    return dot == std::string_view::npos ? full : full.substr(dot + 1);
}

Json write_fields(const TypeInfo& type, const void* self, const WriteContext& context) {
    Json json = Json::object();
    for (const FieldInfo& field : type.fields) {
        // A field declared again by a derived type is in the list twice: the later value replaces
        // the earlier one, but the key keeps its first position.
        json[field.name] = field.write(self, context);
    }
    return json;
}

void read_fields(const TypeInfo& type, void* self, const Json& json, ReadContext& context,
                 bool strict) {
    // Unknown keys are looked for before the first read, so they leave the target untouched. A
    // read that fails further down does not undo the fields already read.
    if (strict) {
        for (const auto& [key, value] : json.items()) {
            if (!type.field(key)) {
                throw FieldError("field '" + key + "': " + type.name + " has no such field");
            }
        }
    }
    for (const FieldInfo& field : type.fields) {
        auto found = json.find(field.name);
        if (found == json.end()) {
            continue;
        }
        try {
            field.read(self, *found, context);
        } catch (const FieldError& failure) {
            // Prefixes build up a path from the outside in: text in the second place of a number
            // list gives "field 'points': [1]: expected a number, got string".
            throw FieldError("field '" + field.name + "': " + failure.what());
        }
    }
}

void throw_type_error(const char* expected, const Json& got) {
    throw FieldError(std::string("expected ") + expected + ", got " + got.type_name());
}

namespace {

double read_number(const Json& json, const char* expected) {
    if (!json.is_number()) {
        throw_type_error(expected, json);
    }
    return json.get<double>();
}

template <class Integer>
Integer read_integer(const Json& json) {
    if (json.is_number_integer()) {
        // Unsigned values are checked as such, because a large one would turn negative as int64.
        // For an int target, 3000000000 is above 2147483647 and is refused.
        if (json.is_number_unsigned()) {
            auto value = json.get<std::uint64_t>();
            if (value > static_cast<std::uint64_t>(std::numeric_limits<Integer>::max())) {
                throw FieldError("the number is out of range");
            }
            return static_cast<Integer>(value);
        }
        auto value = json.get<std::int64_t>();
        if (value < std::numeric_limits<Integer>::min() ||
            value > std::numeric_limits<Integer>::max()) {
            throw FieldError("the number is out of range");
        }
        return static_cast<Integer>(value);
    }
    // A whole number written with a fraction part (3.0) is still a whole number.
    double value = read_number(json, "a whole number");
    // 3.0 equals its floor and passes; 2.5 has the floor 2 and is refused.
    if (std::floor(value) != value ||
        value < static_cast<double>(std::numeric_limits<Integer>::min()) ||
        value > static_cast<double>(std::numeric_limits<Integer>::max())) {
        throw_type_error("a whole number", json);
    }
    return static_cast<Integer>(value);
}

// Returns a full array or throws, so the vector and color codecs assign their target only after
// every number was read: [1, 2, "x"] leaves a Vec3 as it was.
template <std::size_t N>
std::array<float, N> read_floats(const Json& json) {
    if (!json.is_array() || json.size() != N) {
        throw_type_error(("a list of " + std::to_string(N) + " numbers").c_str(), json);
    }
    std::array<float, N> values{};
    for (std::size_t i = 0; i < N; ++i) {
        values[i] = static_cast<float>(read_number(json[i], "a number"));
    }
    return values;
}

}  // namespace

void FieldCodec<int>::read(int& target, const Json& json, ReadContext&) {
    target = read_integer<int>(json);
}

void FieldCodec<std::int64_t>::read(std::int64_t& target, const Json& json, ReadContext&) {
    target = read_integer<std::int64_t>(json);
}

void FieldCodec<float>::read(float& target, const Json& json, ReadContext&) {
    // Integers count as numbers too, so 3 is read as 3.0f.
    target = static_cast<float>(read_number(json, "a number"));
}

void FieldCodec<double>::read(double& target, const Json& json, ReadContext&) {
    target = read_number(json, "a number");
}

void FieldCodec<Vec2>::read(Vec2& target, const Json& json, ReadContext&) {
    auto values = read_floats<2>(json);
    target = {values[0], values[1]};
}

void FieldCodec<Vec3>::read(Vec3& target, const Json& json, ReadContext&) {
    auto values = read_floats<3>(json);
    target = {values[0], values[1], values[2]};
}

void FieldCodec<Color>::read(Color& target, const Json& json, ReadContext&) {
    // Three numbers mean an opaque color: [1, 0, 0] gets alpha 1. Any other length but four fails
    // in read_floats<4>.
    if (json.is_array() && json.size() == 3) {
        auto values = read_floats<3>(json);
        target = {values[0], values[1], values[2], 1.0f};
        return;
    }
    auto values = read_floats<4>(json);
    target = {values[0], values[1], values[2], values[3]};
}

bool copy_field(const FieldInfo& from, const void* source, const FieldInfo& to, void* target) {
    // assign casts both pointers to the target field's type, so the two types must be identical;
    // an int is not converted to a float.
    if (!from.member || !to.member || !from.member_type || !to.member_type ||
        *from.member_type != *to.member_type) {
        return false;
    }
    // Reading through `member` leaves the source as it is.
    to.assign(to.member(target), from.member(const_cast<void*>(source)));
    return true;
}

// A written name cannot be read back: read_reference refuses plain text.
Json write_reference(const Object* object) {
    if (!object) {
        return nullptr;
    }
    return object->name();
}

Object* read_reference(const Json& json, ReadContext& context) {
    if (json.is_null()) {
        return nullptr;
    }
    // Exactly one key is allowed, so an object holding both "$ref" and "$asset" ends in the error
    // at the bottom.
    if (json.is_object() && json.size() == 1) {
        if (auto id = json.find("$ref"); id != json.end()) {
            if (!id->is_number_integer()) {
                throw FieldError("$ref takes a whole-number id");
            }
            // An unset resolver counts as finding nothing, so it gives an error rather than a
            // silent null. Only a JSON null yields an empty reference.
            Object* object = context.resolve_reference
                                 ? context.resolve_reference(id->get<std::int64_t>())
                                 : nullptr;
            if (!object) {
                throw FieldError("$ref " + id->dump() +
                                 " names no object or component of this tree");
            }
            return object;
        }
        if (auto asset = json.find("$asset"); asset != json.end()) {
            if (!asset->is_string()) {
                throw FieldError("$asset takes a text \"kind/name\"");
            }
            Object* object =
                context.resolve_asset ? context.resolve_asset(asset->get<std::string>()) : nullptr;
            if (!object) {
                throw FieldError("no asset " + asset->dump());
            }
            return object;
        }
    }
    throw FieldError("expected a reference {\"$ref\": id} or {\"$asset\": \"kind/name\"} or null");
}

}  // namespace tavo
