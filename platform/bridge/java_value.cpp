/*
 * Supplies the behaviour behind the bridge's values: which declared classes an object fits, how
 * names change between slashed and dotted form, and how a value is named in messages. java_text
 * reads a string in either of its two forms and leaves the failures to java_cast.
 */
#include "platform/bridge/java_value.hpp"

#include <algorithm>

namespace tavo::bridge {

bool JavaObject::is_instance_of(std::string_view slashed_class) const {
    return slashed_class == "java/lang/Object" || slashed_class == class_name();
}

bool JavaString::is_instance_of(std::string_view slashed_class) const {
    // Adds the one extra supertype, then lets the base answer for the class itself and
    // java/lang/Object.
    return slashed_class == "java/lang/CharSequence" || JavaObject::is_instance_of(slashed_class);
}

void JavaRunnable::run() const {
    // An empty routine is a no-op; calling an empty std::function would throw
    // std::bad_function_call.
    if (routine_) {
        routine_();
    }
}

// The base is initialised before the member, so the message is built while java_class still has
// its text; the move comes after.
JavaException::JavaException(std::string java_class, const std::string& detail)
    : std::runtime_error(java_class + ": " + detail), java_class_(std::move(java_class)) {}

std::string slashed_name(std::string_view class_name) {
    std::string name(class_name);
    std::replace(name.begin(), name.end(), '.', '/');
    return name;
}

std::string dotted_name(std::string_view class_name) {
    std::string name(class_name);
    std::replace(name.begin(), name.end(), '/', '.');
    return name;
}

std::string describe_value(const JavaValue& value) {
    struct Describer {
        std::string operator()(std::monostate) const { return "null"; }
        std::string operator()(bool) const { return "boolean"; }
        std::string operator()(int) const { return "int"; }
        std::string operator()(std::int64_t) const { return "long"; }
        std::string operator()(float) const { return "float"; }
        std::string operator()(double) const { return "double"; }
        std::string operator()(const std::string&) const { return "java.lang.String"; }
        std::string operator()(const JavaObjectHandle& object) const {
            // An empty handle reads as null, the same as std::monostate.
            return object ? dotted_name(object->class_name()) : "null";
        }
    };
    return std::visit(Describer{}, value);
}

std::string java_text(const JavaValue& value) {
    if (const auto* text = std::get_if<std::string>(&value)) {
        return *text;
    }
    return java_cast<JavaString>(value).text;
}

}  // namespace tavo::bridge
