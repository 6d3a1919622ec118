#pragma once
// A Java class on the desktop: its methods, constructors and static fields, found by name and
// JNI signature, called with checked arguments.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/bridge/java_signature.hpp"
#include "platform/bridge/java_value.hpp"

namespace tavo::bridge {

using JavaStaticMethod = std::function<JavaValue(const JavaArguments& arguments)>;
using JavaInstanceMethod =
    std::function<JavaValue(JavaObject& self, const JavaArguments& arguments)>;
// Returns the new object.
using JavaConstructor = std::function<JavaObjectHandle(const JavaArguments& arguments)>;

// Names one method of one class; valid for the JavaClass that gave it.
struct JavaMethodId {
    std::size_t index = 0;
};

class JavaClass {
  public:
    // `name` dotted or slashed; kept slashed.
    explicit JavaClass(std::string_view name);

    const std::string& name() const { return name_; }

    // Registration; a malformed signature or type throws std::invalid_argument.
    JavaClass& add_static_method(std::string name, std::string_view signature,
                                 JavaStaticMethod body);
    JavaClass& add_method(std::string name, std::string_view signature, JavaInstanceMethod body);
    // A constructor "<init>"; its signature returns void, e.g. "(Ljava/lang/String;)V".
    JavaClass& add_constructor(std::string_view signature, JavaConstructor body);
    JavaClass& add_static_field(std::string name, std::string_view type, JavaValue initial);

    // Lookup by name and exact signature; a miss throws JavaException (NoSuchMethodError).
    JavaMethodId get_method_id(std::string_view name, std::string_view signature) const;
    JavaMethodId get_static_method_id(std::string_view name, std::string_view signature) const;
    JavaMethodId get_constructor_id(std::string_view signature) const;

    // Calls. Arguments are checked against the signature (IllegalArgumentException); a method
    // body's own failure leaves as JavaException (a C++ exception becomes RuntimeException); a
    // result that does not fit the signature throws ClassCastException.
    JavaValue call_static(JavaMethodId method, const JavaArguments& arguments) const;
    JavaValue call(JavaMethodId method, JavaObject& self, const JavaArguments& arguments) const;
    JavaObjectHandle construct(JavaMethodId constructor, const JavaArguments& arguments) const;

    // The one static method of that name whose parameters fit the arguments; none or more than
    // one throws NoSuchMethodError.
    JavaMethodId find_static_method(std::string_view name, const JavaArguments& arguments) const;
    JavaValue call_static(std::string_view name, const JavaArguments& arguments) const;

    struct StaticField {
        std::string name;
        JavaType type;
        JavaValue initial;
    };
    const std::vector<StaticField>& static_fields() const { return static_fields_; }

  private:
    enum class Kind { static_method, instance_method, constructor };
    struct Method {
        std::string name;
        JavaSignature signature;
        Kind kind;
        JavaStaticMethod static_body;
        JavaInstanceMethod instance_body;
        JavaConstructor constructor_body;
    };
    JavaMethodId find(Kind kind, std::string_view name, std::string_view signature) const;
    const Method& method(JavaMethodId id, Kind kind) const;
    JavaClass& add(Method method);

    std::string name_;
    std::vector<Method> methods_;
    std::vector<StaticField> static_fields_;
};

}  // namespace tavo::bridge
