#pragma once
// Java objects held in component fields: shown as their class name, never read from data.
#include "platform/bridge/java_value.hpp"
#include "platform/core/reflection.hpp"

namespace tavo {

template <>
struct FieldCodec<bridge::JavaObjectHandle> {
    static Json write(const bridge::JavaObjectHandle& value, const WriteContext&) {
        if (!value) {
            return nullptr;
        }
        return bridge::dotted_name(value->class_name());
    }
    static void read(bridge::JavaObjectHandle& target, const Json& json, ReadContext&) {
        if (!json.is_null()) {
            throw FieldError("a Java object cannot be given in data");
        }
        target.reset();
    }
};

}  // namespace tavo
