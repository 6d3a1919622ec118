#pragma once
// JNI type descriptors and method signatures: "(Landroid/content/Context;II)V".
#include <string>
#include <string_view>
#include <vector>

#include "platform/bridge/java_value.hpp"

namespace tavo::bridge {

// One type: 'Z' boolean, 'B' 'C' 'S' 'I' (all carried as int), 'J' long, 'F' float, 'D' double,
// 'V' void, 'L' an object of `class_name`, '[' an array (`class_name` holds the descriptor).
struct JavaType {
    char code = 'V';
    std::string class_name;

    // Whether a value may be passed (or returned) as this type. Objects may be null; a
    // std::string stands for a java.lang.String; no number converts to another.
    bool accepts(const JavaValue& value) const;
    std::string describe() const;  // "int", "android.content.Context", "void"
};

struct JavaSignature {
    std::string text;
    std::vector<JavaType> parameters;
    JavaType result;

    // Throws std::invalid_argument for a malformed signature.
    static JavaSignature parse(std::string_view text);

    bool accepts(const JavaArguments& arguments) const;
    // Throws JavaException (IllegalArgumentException) naming `method`, the argument and the
    // expected type when the arguments do not fit.
    void check_arguments(std::string_view method, const JavaArguments& arguments) const;
};

// One field type descriptor ("I", "Landroid/app/Activity;"); throws std::invalid_argument.
JavaType parse_java_type(std::string_view descriptor);

}  // namespace tavo::bridge
