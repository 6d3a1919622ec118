#pragma once
// Values, objects and exceptions as they cross the Java bridge.
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tavo::bridge {

// A Java object on the desktop: the activity, a context, a string, a toast and the like.
class JavaObject {
  public:
    virtual ~JavaObject() = default;
    // The class in slashed form ("android/widget/Toast"); calls on the object look it up by this.
    virtual std::string class_name() const = 0;
    // True when the object may stand where `slashed_class` is declared: its own class,
    // java/lang/Object, and the supertypes a subclass adds.
    virtual bool is_instance_of(std::string_view slashed_class) const;
};

using JavaObjectHandle = std::shared_ptr<JavaObject>;

// null (or void), boolean, int, long, float, double, a Java string, an object.
using JavaValue = std::variant<std::monostate, bool, int, std::int64_t, float, double, std::string,
                               JavaObjectHandle>;
using JavaArguments = std::vector<JavaValue>;

// A Java exception or error: what() reads as Java prints it, "java.lang.NoSuchMethodError: ...".
class JavaException : public std::runtime_error {
  public:
    JavaException(std::string java_class, const std::string& detail);
    // Dotted name of the Java exception class, "java.lang.ClassNotFoundException".
    const std::string& java_class() const { return java_class_; }

  private:
    std::string java_class_;
};

// java.lang.String as an object (what `new String(text)` gives).
class JavaString : public JavaObject {
  public:
    explicit JavaString(std::string text) : text(std::move(text)) {}
    std::string class_name() const override { return "java/lang/String"; }
    bool is_instance_of(std::string_view slashed_class) const override;

    std::string text;
};

// A java.lang.Runnable whose run() is a C++ routine.
class JavaRunnable : public JavaObject {
  public:
    explicit JavaRunnable(std::function<void()> routine) : routine_(std::move(routine)) {}
    std::string class_name() const override { return "java/lang/Runnable"; }
    void run() const;

  private:
    std::function<void()> routine_;
};

std::string slashed_name(std::string_view class_name);  // "a.b.C" -> "a/b/C"
std::string dotted_name(std::string_view class_name);   // "a/b/C" -> "a.b.C"

// The value's Java type as a message names it: "int", "long", "java.lang.String", "null".
std::string describe_value(const JavaValue& value);

// The text of a Java string given either as std::string or as a JavaString object; null and
// other values throw JavaException (NullPointerException, IllegalArgumentException).
std::string java_text(const JavaValue& value);

// The object a value holds as the C++ type T; null throws NullPointerException and another type
// ClassCastException.
template <typename T>
T& java_cast(const JavaValue& value) {
    const auto* handle = std::get_if<JavaObjectHandle>(&value);
    if (std::holds_alternative<std::monostate>(value) || (handle && !*handle)) {
        throw JavaException("java.lang.NullPointerException", "expected an object, got null");
    }
    if (!handle) {
        throw JavaException("java.lang.ClassCastException",
                            describe_value(value) + " is not an object");
    }
    auto* object = dynamic_cast<T*>(handle->get());
    if (!object) {
        throw JavaException("java.lang.ClassCastException",
                            dotted_name((*handle)->class_name()) + " is not the expected class");
    }
    return *object;
}

}  // namespace tavo::bridge
