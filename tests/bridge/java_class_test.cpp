/*
 * Exercises a Java-like bridge from the outside: tests describe classes with constructors, methods
 * and static fields as C++ lambdas, register them on a JavaBridge, then call them by name and
 * JNI-style signature. A call passes through class lookup, member lookup, an argument check, the
 * lambda and a result check, and the tests pin down the JavaException message each stage gives.
 * Signature parsing is tested on its own, with malformed text reported as std::invalid_argument.
 * Each bridge test builds its own JavaBridge, so registrations and field values do not leak
 * between tests.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/bridge/android_basics.hpp"
#include "platform/bridge/java_bridge.hpp"
#include "platform/bridge/java_signature.hpp"

namespace tavo::bridge {
namespace {

// Runs `call` and returns the JavaException's message ("" when nothing was thrown).
template <typename Call>
std::string java_failure(Call&& call) {
    // JavaException is the one type turned into text. Anything else, such as
    // std::bad_variant_access, passes through and fails the calling test instead of being compared
    // as a message.
    try {
        call();
    } catch (const JavaException& error) {
        return error.what();
    }
    // An empty string can stand for success because the expected failure texts all start with a
    // Java class name.
    return "";
}

// A capturer like the host's: built with a context and a size, counts the frames it gets.
class Capturer : public JavaObject {
  public:
    // The bridge passes three constructor arguments, but only the two sizes reach this object; the
    // context is dropped by the registered lambda.
    Capturer(int width, int height) : width(width), height(height) {}
    // The slashed spelling has to name the registered class, because a call on an object finds its
    // methods through the object's own class. The JavaContext case further down shows what happens
    // when that class is not registered.
    std::string class_name() const override { return "com/root/bridge/Capturing"; }
    int width, height, frames = 0;
};

// Builds a new class description on every call, so each registration starts with quality at 720
// whatever an earlier test or registration wrote.
JavaClass capturing_class() {
    JavaClass capturing("com.root.bridge.Capturing");
    // The signature is the lookup key and also the contract for the lambda: position 0 is the
    // context, 1 and 2 are ints.
    capturing.add_constructor("(Landroid/content/Context;II)V",
                              [](const JavaArguments& arguments) -> JavaObjectHandle {
                                  // Argument 0 is never read, which is why a null context is
                                  // enough to build a capturer. The unchecked-looking
                                  // std::get<int> relies on the bridge having matched the
                                  // arguments against II before the lambda runs.
                                  return std::make_shared<Capturer>(std::get<int>(arguments[1]),
                                                                    std::get<int>(arguments[2]));
                              });
    // Returns a null handle on purpose, so that a test can see new_object refuse a constructor
    // that made nothing.
    capturing.add_constructor("()V", [](const JavaArguments&) { return JavaObjectHandle{}; });
    capturing.add_method("captureFrame", "(I)V",
                         [](JavaObject& self, const JavaArguments&) -> JavaValue {
                             // The reference form of dynamic_cast throws std::bad_cast if self is
                             // another class, so a wrong object cannot be counted silently.
                             ++dynamic_cast<Capturer&>(self).frames;
                             // An empty JavaValue is what a V method must return; any actual value
                             // there is reported as a ClassCastException, as the voidWithValue
                             // case shows.
                             return {};
                         });
    capturing.add_method("frameCount", "()I",
                         [](JavaObject& self, const JavaArguments&) -> JavaValue {
                             return dynamic_cast<Capturer&>(self).frames;
                         });
    // Static bodies take no self, and they are looked up apart from instance methods: asking for
    // this one on an object gives NoSuchMethodError.
    capturing.add_static_method("getDirectoryDCIM", "()Ljava/lang/String;",
                                [](const JavaArguments&) -> JavaValue { return "/gallery/DCIM"; });
    capturing.add_static_field("quality", "I", 720);
    return capturing;
}

TEST(JavaClassLookup, FindsClassesByDottedAndSlashedNames) {
    JavaBridge bridge;
    bridge.register_class(capturing_class());
    // Both spellings must reach the same entry, and name() reports the slashed form whichever one
    // was asked for.
    for (const char* name : {"com.root.bridge.Capturing", "com/root/bridge/Capturing"}) {
        ASSERT_TRUE(bridge.has_class(name)) << name;
        EXPECT_EQ(bridge.find_class(name)->name(), "com/root/bridge/Capturing");
    }
    EXPECT_EQ(java_failure([&] { bridge.find_class("com.example.Foo"); }),
              "java.lang.ClassNotFoundException: com.example.Foo");
    // Slashes in the request come out as dots in the message, so both spellings give identical
    // text.
    EXPECT_EQ(java_failure([&] { bridge.find_class("com/example/Foo"); }),
              "java.lang.ClassNotFoundException: com.example.Foo");
    try {
        bridge.call_static_method("com.example.Foo", "bar", "()V");
        // Without this line the test would pass when nothing is thrown, since the check on the
        // exception sits in the handler.
        ADD_FAILURE() << "called a missing class";
    } catch (const JavaException& error) {
        // Checks the class name apart from the message, so code can branch on java_class() without
        // parsing what().
        EXPECT_EQ(error.java_class(), "java.lang.ClassNotFoundException");
    }
}

TEST(JavaClassLookup, MissingMembersThrowAsJavaDoes) {
    JavaBridge bridge;
    bridge.register_class(capturing_class());
    // JavaValue{} is Java's null and is accepted for the context parameter. This runs outside
    // java_failure, so a broken constructor stops the test here and not in the table.
    const auto capturer = bridge.new_object("com.root.bridge.Capturing",
                                            "(Landroid/content/Context;II)V", {JavaValue{}, 4, 2});
    // No class is registered for JavaContext in this bridge, so a call on it must fail at class
    // lookup, before toString is even considered.
    auto unregistered = std::make_shared<JavaContext>();
    struct Case {
        const char* name;
        std::function<void()> call;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"unknown static method",
         [&] { bridge.call_static_method("com.root.bridge.Capturing", "nope", "()V"); },
         "java.lang.NoSuchMethodError: nope ()V"},
        {"known name, other signature",
         [&] { bridge.call_static_method("com.root.bridge.Capturing", "getDirectoryDCIM", "()I"); },
         "java.lang.NoSuchMethodError: getDirectoryDCIM ()I"},
        {"instance method asked as static",
         [&] {
             // The name, signature and argument all fit the instance method, so the failure can
             // come only from asking for it as static.
             bridge.call_static_method("com.root.bridge.Capturing", "captureFrame", "(I)V", {1});
         },
         "java.lang.NoSuchMethodError: captureFrame (I)V"},
        {"static method asked on an object",
         [&] { bridge.call_method(capturer, "getDirectoryDCIM", "()Ljava/lang/String;"); },
         "java.lang.NoSuchMethodError: getDirectoryDCIM ()Ljava/lang/String;"},
        {"missing constructor",
         [&] { bridge.new_object("com.root.bridge.Capturing", "(I)V", {1}); },
         "java.lang.NoSuchMethodError: <init> (I)V"},
        {"missing field", [&] { bridge.get_static_field("com.root.bridge.Capturing", "nope"); },
         "java.lang.NoSuchFieldError: nope"},
        {"setting a missing field",
         [&] { bridge.set_static_field("com.root.bridge.Capturing", "nope", 1); },
         "java.lang.NoSuchFieldError: nope"},
        {"object of an unregistered class",
         [&] { bridge.call_method(unregistered, "toString", "()Ljava/lang/String;"); },
         "java.lang.ClassNotFoundException: android.content.Context"},
        {"null object", [&] { bridge.call_method(nullptr, "captureFrame", "(I)V", {1}); },
         "java.lang.NullPointerException: calling captureFrame on null"},
        {"constructor that made nothing",
         [&] { bridge.new_object("com.root.bridge.Capturing", "()V"); },
         "java.lang.ClassCastException: com.root.bridge.Capturing.<init> made null, not a "
         "com.root.bridge.Capturing"},
    };
    for (const auto& entry : cases) {
        // Compares the whole text, so a call that wrongly succeeds shows up as "" against the
        // expected message.
        EXPECT_EQ(java_failure(entry.call), entry.message) << entry.name;
    }
}

TEST(JavaSignature, ParsesEveryTypeLetter) {
    struct Case {
        const char* text;
        std::string parameter_codes;
        char result;
    };
    // An array is one parameter however deep it is. In "([B[[Ljava/lang/String;J)[I" the parser
    // must take [B, then [[Ljava/lang/String;, then J, giving the codes "[[J" and the result code
    // '['.
    const std::vector<Case> cases = {
        {"()V", "", 'V'},
        {"(Landroid/content/Context;II)V", "LII", 'V'},
        {"(ZBCSIJFD)D", "ZBCSIJFD", 'D'},
        {"([B[[Ljava/lang/String;J)[I", "[[J", '['},
        {"()Ljava/lang/String;", "", 'L'},
    };
    for (const auto& entry : cases) {
        const auto signature = JavaSignature::parse(entry.text);
        std::string codes;
        // Joining one code per parameter checks the number, order and kind of the parameters in a
        // single comparison.
        for (const auto& parameter : signature.parameters) {
            codes += parameter.code;
        }
        EXPECT_EQ(codes, entry.parameter_codes) << entry.text;
        EXPECT_EQ(signature.result.code, entry.result) << entry.text;
    }
    const auto context = JavaSignature::parse("(Landroid/content/Context;[[Ljava/lang/String;)V");
    // For a plain object the leading L and the closing semicolon are stripped, leaving the bare
    // slashed name.
    EXPECT_EQ(context.parameters[0].class_name, "android/content/Context");
    // For an array the whole descriptor is kept, brackets, L and semicolon included, as Java
    // itself names array classes apart from the slashes.
    EXPECT_EQ(context.parameters[1].class_name, "[[Ljava/lang/String;");
}

TEST(JavaSignature, RejectsMalformedText) {
    // Each text breaks the grammar in its own way: a missing parenthesis or result, text after the
    // result as in "(I)VX", void as a parameter or array element, an unknown letter, an
    // unterminated or empty class name, or an array without an element type.
    for (const char* text : {"", "V", "I)V", "(I", "(I)", "(I)VX", "(V)V", "(Q)V", "(Lfoo)V",
                             "(L;)V", "([)V", "([V)V"}) {
        EXPECT_THROW(JavaSignature::parse(text), std::invalid_argument) << text;
    }
    // A bad signature is a mistake in the C++ registration, so it surfaces while the class is
    // being built and as std::invalid_argument, not later as a JavaException from a call.
    EXPECT_THROW(JavaClass("a/B").add_static_method("m", "(I", {}), std::invalid_argument);
    // The signature parses, but a constructor has to be declared with result V.
    EXPECT_THROW(JavaClass("a/B").add_constructor("()I", {}), std::invalid_argument);
    // The initial value of a field is held to its declared type, just as later writes are.
    EXPECT_THROW(JavaClass("a/B").add_static_field("f", "I", std::string("text")),
                 std::invalid_argument);
}

TEST(JavaCalls, ArgumentsAreCheckedAgainstTheSignature) {
    // Counts runs of the method body, which lets the loop tell a call rejected beforehand from one
    // that ran and then failed.
    int runs = 0;
    JavaClass plugin("com.root.bridge.AndroidPluginClass");
    plugin.add_static_method("check", "(Landroid/content/Context;Ljava/lang/String;IJ)V",
                             [&runs](const JavaArguments&) -> JavaValue {
                                 ++runs;
                                 return {};
                             });
    JavaBridge bridge;
    bridge.register_class(std::move(plugin));
    const JavaValue context = JavaObjectHandle(std::make_shared<JavaContext>());
    // Stands in for the context parameter to show that a subclass object is accepted where its
    // base is declared.
    const JavaValue activity = JavaObjectHandle(std::make_shared<JavaActivity>());
    const JavaValue toast = JavaObjectHandle(std::make_shared<JavaToast>("t", 0));
    // A string may arrive as plain text or as a JavaString object; both must fit
    // Ljava/lang/String;.
    const JavaValue text_object = JavaObjectHandle(std::make_shared<JavaString>("x"));
    // The 64-bit type makes the JavaValue a long. A bare 2 would be an int, which the "int for
    // long" case needs to see rejected.
    const std::int64_t two = 2;
    struct Case {
        const char* name;
        JavaArguments arguments;
        std::string failure;  // "" when the call goes through
    };
    // The class is called by its slashed name below, yet the message spells it with dots.
    const std::string where =
        "java.lang.IllegalArgumentException: com.root.bridge.AndroidPluginClass.check "
        "(Landroid/content/Context;Ljava/lang/String;IJ)V: ";
    // Numbers are never widened or narrowed: {context, "text", 1, 2} fails because argument 4 is
    // an int where J wants a long. Null fits the object parameters but not a primitive. Positions
    // in the messages count from 1, while the argument vector counts from 0.
    const std::vector<Case> cases = {
        {"exact", {context, "text", 1, two}, ""},
        {"string object and a subclass of the context", {activity, text_object, 1, two}, ""},
        {"nulls for objects", {JavaValue{}, JavaValue{}, 1, two}, ""},
        {"too few", {context, "text", 1}, where + "expected 4 arguments, got 3"},
        {"too many", {context, "text", 1, two, 5}, where + "expected 4 arguments, got 5"},
        {"int for long", {context, "text", 1, 2}, where + "argument 4 is int, expected long"},
        {"long for int", {context, "text", two, two}, where + "argument 3 is long, expected int"},
        {"boolean for int",
         {context, "text", true, two},
         where + "argument 3 is boolean, expected int"},
        {"null for int",
         {context, "text", JavaValue{}, two},
         where + "argument 3 is null, expected int"},
        {"text for a context",
         {"text", "text", 1, two},
         where + "argument 1 is java.lang.String, expected android.content.Context"},
        {"other object for a context",
         {toast, "text", 1, two},
         where + "argument 1 is android.widget.Toast, expected android.content.Context"},
        {"number for a string",
         {context, 1, 1, two},
         where + "argument 2 is int, expected java.lang.String"},
    };
    int expected_runs = 0;
    for (const auto& entry : cases) {
        EXPECT_EQ(java_failure([&] {
                      bridge.call_static_method("com/root/bridge/AndroidPluginClass", "check",
                                                "(Landroid/content/Context;Ljava/lang/String;IJ)V",
                                                entry.arguments);
                  }),
                  entry.failure)
            << entry.name;
        // The first three cases pass, so the expected count climbs to 3 and must stay there
        // through all the rejected ones.
        expected_runs += entry.failure.empty() ? 1 : 0;
        EXPECT_EQ(runs, expected_runs) << entry.name << ": a rejected call must not run";
    }
}

TEST(JavaCalls, StaticCallsPassStringsAndIntsAndReturnTheResult) {
    // Filled by the lambda through a reference, so it has to outlive the bridge that holds the
    // registered method.
    std::vector<std::string> received;
    JavaClass plugin("com.root.bridge.AndroidPluginClass");
    plugin.add_static_method("createVideo",
                             "(Landroid/app/Activity;Ljava/lang/String;Ljava/lang/String;"
                             "Ljava/lang/String;Ljava/lang/String;)V",
                             [&received](const JavaArguments& arguments) -> JavaValue {
                                 // Starts at 1 to skip the activity, leaving the four strings in
                                 // the order they were passed.
                                 for (std::size_t index = 1; index < arguments.size(); ++index) {
                                     received.push_back(java_text(arguments[index]));
                                 }
                                 return {};
                             });
    plugin.add_static_method("twice", "(I)I", [](const JavaArguments& arguments) -> JavaValue {
        // A plain int is a valid result for I; with 21 as the argument the caller gets
        // JavaValue(42).
        return 2 * std::get<int>(arguments[0]);
    });
    JavaBridge bridge;
    bridge.register_class(std::move(plugin));
    bridge.register_class(capturing_class());

    const JavaValue activity = JavaObjectHandle(std::make_shared<JavaActivity>());
    bridge.call_static_method(
        "com.root.bridge.AndroidPluginClass", "createVideo",
        "(Landroid/app/Activity;Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;"
        "Ljava/lang/String;)V",
        {activity, "/music/song.mp3", "/out", "Tavo Music-231226-101010.mp4", "0"});
    EXPECT_EQ(received, (std::vector<std::string>{"/music/song.mp3", "/out",
                                                  "Tavo Music-231226-101010.mp4", "0"}));
    EXPECT_EQ(
        bridge.call_static_method("com/root/bridge/AndroidPluginClass", "twice", "(I)I", {21}),
        JavaValue(42));
    // The method returned a string literal, and the caller must get it back as an owned
    // std::string value.
    EXPECT_EQ(bridge.call_static_method("com.root.bridge.Capturing", "getDirectoryDCIM",
                                        "()Ljava/lang/String;"),
              JavaValue(std::string("/gallery/DCIM")));
}

// call_static is given no signature, so the overload is chosen from the argument values alone, and
// exactly one candidate has to fit.
TEST(JavaCalls, CallByNameFindsTheOneFittingMethod) {
    JavaClass picker("a/Picker");
    const auto answer = [](const char* which) {
        // Copies the pointer, not the text, which is fine because the callers pass string literals
        // that live for the whole program.
        return [which](const JavaArguments&) -> JavaValue { return std::string(which); };
    };
    picker.add_static_method("pick", "(I)Ljava/lang/String;", answer("int"));
    picker.add_static_method("pick", "(J)Ljava/lang/String;", answer("long"));
    picker.add_static_method("pick", "(Ljava/lang/String;)Ljava/lang/String;", answer("string"));
    picker.add_static_method("pick", "(II)Ljava/lang/String;", answer("two ints"));
    // A string fits both String and Object. The closer type is not preferred as Java would do; the
    // call is refused as ambiguous, so neither body runs.
    picker.add_static_method("either", "(Ljava/lang/String;)V", answer("unused"));
    picker.add_static_method("either", "(Ljava/lang/Object;)V", answer("unused"));
    JavaBridge bridge;
    bridge.register_class(std::move(picker));
    struct Case {
        const char* method;
        JavaArguments arguments;
        std::string answer;  // or the failure message
    };
    const std::vector<Case> cases = {
        {"pick", {5}, "int"},
        {"pick", {std::int64_t{5}}, "long"},
        {"pick", {"text"}, "string"},
        {"pick", {JavaObjectHandle(std::make_shared<JavaString>("t"))}, "string"},
        {"pick", {JavaValue{}}, "string"},
        {"pick", {1, 2}, "two ints"},
        {"pick", {}, "java.lang.NoSuchMethodError: pick taking ()"},
        {"pick", {2.0}, "java.lang.NoSuchMethodError: pick taking (double)"},
        {"pick", {1, "x"}, "java.lang.NoSuchMethodError: pick taking (int, java.lang.String)"},
        {"either", {"x"}, "java.lang.NoSuchMethodError: either ambiguous for (java.lang.String)"},
        {"missing", {1}, "java.lang.NoSuchMethodError: missing taking (int)"},
    };
    for (const auto& entry : cases) {
        std::string outcome;
        try {
            // The result and the failure text go into the same variable, so one comparison covers
            // both kinds of case.
            outcome = std::get<std::string>(
                bridge.call_static("a.Picker", entry.method, entry.arguments));
        } catch (const JavaException& error) {
            outcome = error.what();
        }
        EXPECT_EQ(outcome, entry.answer) << entry.method << " with " << entry.arguments.size();
    }
}

TEST(JavaCalls, MethodFailuresAndBadResultsBecomeJavaExceptions) {
    JavaClass faulty("a/Faulty");
    // A C++ exception must not cross the bridge as it is: its what() text becomes the message of a
    // java.lang.RuntimeException.
    faulty.add_static_method("cxx", "()V", [](const JavaArguments&) -> JavaValue {
        throw std::runtime_error("disk full");
    });
    // An exception that is already a JavaException keeps its own class and is not wrapped a second
    // time.
    faulty.add_static_method("java", "()V", [](const JavaArguments&) -> JavaValue {
        throw JavaException("java.io.IOException", "no space");
    });
    // Results are checked after the body has run, so its side effects have already happened when
    // the ClassCastException is thrown.
    faulty.add_static_method("wrongResult", "()I",
                             [](const JavaArguments&) -> JavaValue { return std::string("1"); });
    faulty.add_static_method("voidWithValue", "()V",
                             [](const JavaArguments&) -> JavaValue { return 1; });
    JavaBridge bridge;
    bridge.register_class(std::move(faulty));
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"cxx", "java.lang.RuntimeException: disk full"},
        {"java", "java.io.IOException: no space"},
        {"wrongResult",
         "java.lang.ClassCastException: a.Faulty.wrongResult returned "
         "java.lang.String, expected int"},
        {"voidWithValue",
         "java.lang.ClassCastException: a.Faulty.voidWithValue returned int, expected void"},
    };
    for (const auto& [name, message] : cases) {
        // Lambdas cannot capture a structured binding before C++20, so the call below uses this
        // ordinary copy.
        const std::string method = name;
        EXPECT_EQ(java_failure([&] { bridge.call_static("a/Faulty", method); }), message);
    }
}

TEST(JavaObjects, ConstructorAndInstanceMethods) {
    JavaBridge bridge;
    bridge.register_class(capturing_class());
    const JavaValue context = JavaObjectHandle(std::make_shared<JavaContext>());
    const auto capturer = bridge.new_object("com/root/bridge/Capturing",
                                            "(Landroid/content/Context;II)V", {context, 720, 1280});
    ASSERT_TRUE(capturer);
    EXPECT_EQ(capturer->class_name(), "com/root/bridge/Capturing");
    // 720 and 1280 differ, so swapped constructor arguments would be noticed.
    EXPECT_EQ(dynamic_cast<Capturer&>(*capturer).width, 720);
    EXPECT_EQ(dynamic_cast<Capturer&>(*capturer).height, 1280);
    for (int frame = 0; frame < 3; ++frame) {
        // The same object is passed each time and keeps its state between calls, so three calls
        // leave frames at 3.
        bridge.call_method(capturer, "captureFrame", "(I)V", {frame});
    }
    EXPECT_EQ(bridge.call_method(capturer, "frameCount", "()I"), JavaValue(3));
    // The argument list is empty where one int is required. The next check shows that the body did
    // not run, as the count is still 3.
    EXPECT_NE(java_failure([&] { bridge.call_method(capturer, "captureFrame", "(I)V", {}); }), "");
    EXPECT_EQ(bridge.call_method(capturer, "frameCount", "()I"), JavaValue(3));

    const auto class_handle = bridge.find_class("com.root.bridge.Capturing");
    // The name and signature are resolved once into an id, which is then used on the same class
    // handle. This route skips the bridge, takes the object by reference and brings the count from
    // 3 to 4.
    const auto id = class_handle->get_method_id("captureFrame", "(I)V");
    class_handle->call(id, *capturer, {9});
    EXPECT_EQ(dynamic_cast<Capturer&>(*capturer).frames, 4);
}

TEST(JavaStaticFields, ReadWriteAndTypeChecks) {
    JavaBridge bridge;
    bridge.register_class(capturing_class());
    EXPECT_EQ(bridge.get_static_field("com.root.bridge.Capturing", "quality"), JavaValue(720));
    // Writes through the slashed name and reads back through the dotted one, so both must share a
    // single field.
    bridge.set_static_field("com/root/bridge/Capturing", "quality", 480);
    EXPECT_EQ(bridge.get_static_field("com.root.bridge.Capturing", "quality"), JavaValue(480));
    // A float is not rounded to fit an int field. The write is refused and the 480 stored before
    // stays in place.
    EXPECT_EQ(java_failure(
                  [&] { bridge.set_static_field("com.root.bridge.Capturing", "quality", 1.5f); }),
              "java.lang.IllegalArgumentException: field quality is int, not float");
    EXPECT_EQ(bridge.get_static_field("com.root.bridge.Capturing", "quality"), JavaValue(480));

    bridge.register_class(capturing_class());  // registering again starts the fields afresh
    EXPECT_EQ(bridge.get_static_field("com.root.bridge.Capturing", "quality"), JavaValue(720));
}

}  // namespace
}  // namespace tavo::bridge
