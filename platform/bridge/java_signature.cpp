/*
 * Reads JNI descriptors with one recursive reader and checks argument lists against the result.
 * read_type takes a single type off the text and moves a shared position forward; parse_java_type
 * wraps it for one field type, and JavaSignature::parse calls it for each parameter and then for
 * the result. The parsed types then judge values: accepts gives a plain yes or no, while
 * check_arguments makes the same test and throws with the method, the argument and the expected
 * type.
 */
#include "platform/bridge/java_signature.hpp"

#include <stdexcept>

namespace tavo::bridge {

namespace {

// The declared types a plain std::string can stand for: String itself and the supertypes listed
// here. Names are compared in slashed form, so "java.lang.String" would not match; read_type
// converts class names before they get here.
bool is_string_type(std::string_view class_name) {
    return class_name == "java/lang/String" || class_name == "java/lang/CharSequence" ||
           class_name == "java/lang/Object";
}

// Reads one type at `position` and moves past it.
JavaType read_type(std::string_view text, std::size_t& position, bool allow_void) {
    // Only builds the exception; each caller throws it itself, which shows the compiler that the
    // path ends there.
    const auto malformed = [&](const char* why) {
        return std::invalid_argument("malformed Java type in \"" + std::string(text) +
                                     "\": " + why);
    };
    if (position >= text.size()) {
        throw malformed("ends early");
    }
    const char code = text[position];
    switch (code) {
        case 'Z':
        case 'B':
        case 'C':
        case 'S':
        case 'I':
        case 'J':
        case 'F':
        case 'D':
            ++position;
            return {code, {}};
        case 'V':
            if (!allow_void) {
                throw malformed("void is only a result");
            }
            ++position;
            return {code, {}};
        case 'L': {
            // The search starts at the 'L', so "LA;" at position 0 gives end 2 and the name "A".
            // An end directly after the 'L' is the empty name "L;", refused together with a
            // missing ';'.
            const auto end = text.find(';', position);
            if (end == std::string_view::npos || end == position + 1) {
                throw malformed("class name without ';'");
            }
            // Dots become slashes, so "Ljava.lang.String;" is read the same as
            // "Ljava/lang/String;" and later comparisons need one form only.
            JavaType type{code, slashed_name(text.substr(position + 1, end - position - 1))};
            position = end + 1;
            return type;
        }
        case '[': {
            const std::size_t start = position;
            ++position;
            // The element type is read only to check it and to move past it; its result is
            // dropped. For "[[I" the recursion ends at position 3 and the outer call keeps the
            // whole text "[[I". Class names inside an array descriptor therefore stay as written.
            read_type(text, position, false);
            return {code, std::string(text.substr(start, position - start))};
        }
        default:
            throw malformed("unknown type letter");
    }
}

}  // namespace

bool JavaType::accepts(const JavaValue& value) const {
    switch (code) {
        case 'Z':
            return std::holds_alternative<bool>(value);
        case 'B':
        case 'C':
        case 'S':
        // The four small types share int as their carrier and the range is not checked: 300 is
        // accepted for a byte.
        case 'I':
            return std::holds_alternative<int>(value);
        case 'J':
            return std::holds_alternative<std::int64_t>(value);
        case 'F':
            return std::holds_alternative<float>(value);
        case 'D':
            return std::holds_alternative<double>(value);
        case 'V':
            return std::holds_alternative<std::monostate>(value);
        default:
            break;
    }
    if (std::holds_alternative<std::monostate>(value)) {
        return true;  // null fits every object type
    }
    // A std::string never fits an array type, and fits a class only when that class is one a Java
    // string can stand for.
    if (std::holds_alternative<std::string>(value)) {
        return code == 'L' && is_string_type(class_name);
    }
    const auto* object = std::get_if<JavaObjectHandle>(&value);
    if (!object) {
        return false;
    }
    // An empty handle is a second way to write null, so it gets the same answer as std::monostate.
    if (!*object) {
        return true;
    }
    // Classes may match through a supertype, but an array needs an object whose class_name() is
    // exactly the descriptor, such as "[I".
    return code == 'L' ? (*object)->is_instance_of(class_name)
                       : (*object)->class_name() == class_name;
}

std::string JavaType::describe() const {
    switch (code) {
        case 'Z':
            return "boolean";
        case 'B':
            return "byte";
        case 'C':
            return "char";
        case 'S':
            return "short";
        case 'I':
            return "int";
        case 'J':
            return "long";
        case 'F':
            return "float";
        case 'D':
            return "double";
        case 'V':
            return "void";
        case 'L':
            return dotted_name(class_name);
        // What remains is an array, which is described by its raw descriptor.
        default:
            return class_name;
    }
}

JavaType parse_java_type(std::string_view descriptor) {
    std::size_t position = 0;
    JavaType type = read_type(descriptor, position, false);
    // One type must use up the whole text: for "II" the reader stops at position 1 of 2, which is
    // an error here.
    if (position != descriptor.size()) {
        throw std::invalid_argument("malformed Java type \"" + std::string(descriptor) + "\"");
    }
    return type;
}

JavaSignature JavaSignature::parse(std::string_view text) {
    JavaSignature signature{std::string(text), {}, {}};
    if (text.empty() || text.front() != '(') {
        throw std::invalid_argument("malformed Java signature \"" + std::string(text) +
                                    "\": must start with '('");
    }
    std::size_t position = 1;
    // Each round either moves the position forward or throws, so the loop ends. "(I[JLa/B;)V"
    // gives three parameters: I, [J and a/B.
    while (position < text.size() && text[position] != ')') {
        signature.parameters.push_back(read_type(text, position, false));
    }
    if (position >= text.size()) {
        throw std::invalid_argument("malformed Java signature \"" + std::string(text) +
                                    "\": no ')'");
    }
    // Steps over the ')'. Only the result is read with void allowed.
    ++position;
    signature.result = read_type(text, position, true);
    if (position != text.size()) {
        throw std::invalid_argument("malformed Java signature \"" + std::string(text) +
                                    "\": text after the result type");
    }
    return signature;
}

bool JavaSignature::accepts(const JavaArguments& arguments) const {
    if (arguments.size() != parameters.size()) {
        return false;
    }
    for (std::size_t index = 0; index < arguments.size(); ++index) {
        if (!parameters[index].accepts(arguments[index])) {
            return false;
        }
    }
    return true;
}

void JavaSignature::check_arguments(std::string_view method, const JavaArguments& arguments) const {
    const std::string where = std::string(method) + " " + text;
    if (arguments.size() != parameters.size()) {
        throw JavaException("java.lang.IllegalArgumentException",
                            where + ": expected " + std::to_string(parameters.size()) +
                                " arguments, got " + std::to_string(arguments.size()));
    }
    for (std::size_t index = 0; index < arguments.size(); ++index) {
        if (!parameters[index].accepts(arguments[index])) {
            // The argument number in the message counts from 1, and only the first argument that
            // does not fit is reported.
            throw JavaException("java.lang.IllegalArgumentException",
                                where + ": argument " + std::to_string(index + 1) + " is " +
                                    describe_value(arguments[index]) + ", expected " +
                                    parameters[index].describe());
        }
    }
}

}  // namespace tavo::bridge
