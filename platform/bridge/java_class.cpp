/*
 * Keeps static methods, instance methods and constructors in one list, told apart by kind, and
 * runs them with checks before and after the body. A lookup scans the list and returns an id that
 * is just an index. A call turns the id back into its entry, checks the arguments, runs the body
 * and checks what it returned. Mistakes in registration or in the use of ids throw
 * std::invalid_argument, while failures of lookups and calls are JavaExceptions named after Java
 * classes.
 */
#include "platform/bridge/java_class.hpp"

#include <stdexcept>

namespace tavo::bridge {

namespace {

// Runs a method body; C++ failures inside it become Java's RuntimeException.
template <typename Body>
auto run_body(Body&& body) {
    try {
        // The return type follows the body, so one helper serves methods returning a JavaValue and
        // constructors returning an object handle.
        return body();
    } catch (const JavaException&) {
        // This handler comes first so that a Java exception keeps its own class, such as the
        // NullPointerException from Toast.makeText, instead of being wrapped as RuntimeException.
        throw;
    } catch (const std::exception& error) {
        throw JavaException("java.lang.RuntimeException", error.what());
    }
}

}  // namespace

JavaClass::JavaClass(std::string_view name) : name_(slashed_name(name)) {
    if (name_.empty()) {
        throw std::invalid_argument("a Java class needs a name");
    }
}

JavaClass& JavaClass::add(Method method) {
    // Overloads are allowed as long as their signature texts differ. An instance method may share
    // both name and signature with a static one, because lookups ask for one kind and cannot
    // confuse them.
    for (const auto& existing : methods_) {
        if (existing.name == method.name && existing.signature.text == method.signature.text &&
            (existing.kind == Kind::instance_method) == (method.kind == Kind::instance_method)) {
            throw std::invalid_argument("method registered twice: " + name_ + "." + method.name +
                                        " " + method.signature.text);
        }
    }
    methods_.push_back(std::move(method));
    return *this;
}

JavaClass& JavaClass::add_static_method(std::string name, std::string_view signature,
                                        JavaStaticMethod body) {
    // Only the body that matches the kind is filled in; the other two stay empty. method() checks
    // the kind before a call, so an empty body of the wrong kind is not reached.
    return add({std::move(name),
                JavaSignature::parse(signature),
                Kind::static_method,
                std::move(body),
                {},
                {}});
}

JavaClass& JavaClass::add_method(std::string name, std::string_view signature,
                                 JavaInstanceMethod body) {
    return add({std::move(name),
                JavaSignature::parse(signature),
                Kind::instance_method,
                {},
                std::move(body),
                {}});
}

JavaClass& JavaClass::add_constructor(std::string_view signature, JavaConstructor body) {
    auto parsed = JavaSignature::parse(signature);
    // Constructors are declared void as in JNI, although the C++ body returns the new object;
    // construct() checks that object itself.
    if (parsed.result.code != 'V') {
        throw std::invalid_argument("a constructor returns void: " + std::string(signature));
    }
    return add({"<init>", std::move(parsed), Kind::constructor, {}, {}, std::move(body)});
}

JavaClass& JavaClass::add_static_field(std::string name, std::string_view type, JavaValue initial) {
    JavaType parsed = parse_java_type(type);
    // Checked here because the bridge copies initial values into its table without looking at
    // their types again.
    if (!parsed.accepts(initial)) {
        throw std::invalid_argument("static field " + name_ + "." + name + " of type " +
                                    parsed.describe() + " cannot start as " +
                                    describe_value(initial));
    }
    static_fields_.push_back({std::move(name), std::move(parsed), std::move(initial)});
    return *this;
}

// Signatures are compared as text, return type included, with no conversion of arguments or search
// for a near match.
JavaMethodId JavaClass::find(Kind kind, std::string_view name, std::string_view signature) const {
    for (std::size_t index = 0; index < methods_.size(); ++index) {
        const auto& candidate = methods_[index];
        if (candidate.kind == kind && candidate.name == name &&
            candidate.signature.text == signature) {
            return {index};
        }
    }
    throw JavaException("java.lang.NoSuchMethodError",
                        std::string(name) + " " + std::string(signature));
}

JavaMethodId JavaClass::get_method_id(std::string_view name, std::string_view signature) const {
    return find(Kind::instance_method, name, signature);
}

JavaMethodId JavaClass::get_static_method_id(std::string_view name,
                                             std::string_view signature) const {
    return find(Kind::static_method, name, signature);
}

JavaMethodId JavaClass::get_constructor_id(std::string_view signature) const {
    return find(Kind::constructor, "<init>", signature);
}

// The id must come from this class: only its range and kind are checked, not its origin. The
// returned reference points into methods_, so it is valid only until another method is added.
const JavaClass::Method& JavaClass::method(JavaMethodId id, Kind kind) const {
    if (id.index >= methods_.size() || methods_[id.index].kind != kind) {
        throw std::invalid_argument("method id does not belong to " + name_);
    }
    return methods_[id.index];
}

namespace {

// Runs after the body, so whatever the body did stands even when this throws.
void check_result(const JavaSignature& signature, const std::string& where,
                  const JavaValue& result) {
    if (!signature.result.accepts(result)) {
        throw JavaException("java.lang.ClassCastException",
                            where + " returned " + describe_value(result) + ", expected " +
                                signature.result.describe());
    }
}

}  // namespace

JavaValue JavaClass::call_static(JavaMethodId id, const JavaArguments& arguments) const {
    const Method& target = method(id, Kind::static_method);
    const std::string where = dotted_name(name_) + "." + target.name;
    // Bodies index their arguments directly, so this check must come before the body runs.
    target.signature.check_arguments(where, arguments);
    JavaValue result = run_body([&] { return target.static_body(arguments); });
    check_result(target.signature, where, result);
    return result;
}

// Does not check that self belongs to this class. A body that casts self with a reference
// dynamic_cast throws std::bad_cast on a mismatch, which run_body turns into RuntimeException.
JavaValue JavaClass::call(JavaMethodId id, JavaObject& self, const JavaArguments& arguments) const {
    const Method& target = method(id, Kind::instance_method);
    const std::string where = dotted_name(name_) + "." + target.name;
    target.signature.check_arguments(where, arguments);
    JavaValue result = run_body([&] { return target.instance_body(self, arguments); });
    check_result(target.signature, where, result);
    return result;
}

JavaObjectHandle JavaClass::construct(JavaMethodId id, const JavaArguments& arguments) const {
    const Method& target = method(id, Kind::constructor);
    const std::string where = dotted_name(name_) + ".<init>";
    target.signature.check_arguments(where, arguments);
    JavaObjectHandle object = run_body([&] { return target.constructor_body(arguments); });
    // The signature says void, so check_result has nothing useful to compare here. The object must
    // instead be non-null and an instance of this class; an object that reports this class as a
    // supertype also passes.
    if (!object || !object->is_instance_of(name_)) {
        throw JavaException(
            "java.lang.ClassCastException",
            where + " made " + describe_value(object) + ", not a " + dotted_name(name_));
    }
    return object;
}

JavaMethodId JavaClass::find_static_method(std::string_view name,
                                           const JavaArguments& arguments) const {
    // All fitting overloads are collected, not just the first, so that ambiguity is detected.
    // There is no ranking by how specific a parameter is: two overloads that both accept the
    // arguments are an error.
    std::vector<std::size_t> fitting;
    for (std::size_t index = 0; index < methods_.size(); ++index) {
        const auto& candidate = methods_[index];
        if (candidate.kind == Kind::static_method && candidate.name == name &&
            candidate.signature.accepts(arguments)) {
            fitting.push_back(index);
        }
    }
    if (fitting.size() == 1) {
        return {fitting.front()};
    }
    std::string types;
    for (const auto& argument : arguments) {
        types += (types.empty() ? "" : ", ") + describe_value(argument);
    }
    // For example, "show" without arguments on the Toast class fits nothing, since show is an
    // instance method, and the message reads "show taking ()". Two or more fits would read
    // "ambiguous for" instead.
    throw JavaException(
        "java.lang.NoSuchMethodError",
        std::string(name) + (fitting.empty() ? " taking (" : " ambiguous for (") + types + ")");
}

JavaValue JavaClass::call_static(std::string_view name, const JavaArguments& arguments) const {
    // Goes through the id overload, so a call by name gets the same argument check, exception
    // translation and result check.
    return call_static(find_static_method(name, arguments), arguments);
}

}  // namespace tavo::bridge
