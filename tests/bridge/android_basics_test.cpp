/*
 * Drives the emulated Java side of an Android toast through the bridge, by class name, method name
 * and signature, as native code would. A fixture registers the basic classes with a listener that
 * records the toasts shown, and a second callback collects the bridge's log lines. Work goes from
 * the test thread to the bridge's UI thread, so a test has to call wait_ui_idle before it reads
 * either record. Misuse on the calling thread arrives as a JavaException, while a failure inside a
 * posted routine ends up in the log.
 */
#include "platform/bridge/android_basics.hpp"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

namespace tavo::bridge {
namespace {

// The listener runs on the UI thread, hence the lock around the write. It captures this, so the
// object must stay in place and outlive the bridge that holds the listener.
struct Toasts {
    std::mutex mutex;
    std::vector<std::pair<std::string, int>> shown;
    ToastListener listener() {
        return [this](const std::string& text, int duration) {
            std::lock_guard lock(mutex);
            shown.emplace_back(text, duration);
        };
    }
};

// A JNI descriptor: context, text and an int duration in, a Toast out. The text is a CharSequence,
// which both a java.lang.String object and plain text satisfy in these tests.
constexpr const char* make_text_signature =
    "(Landroid/content/Context;Ljava/lang/CharSequence;I)Landroid/widget/Toast;";

class AndroidBasicsTest : public ::testing::Test {
  protected:
    AndroidBasicsTest() { register_android_basics(bridge, toasts.listener()); }

    // What the system's toast routine does: on the activity's UI thread, a new java.lang.String
    // from the text and Toast.makeText(context, text, duration).show().
    void show_toast_on_ui_thread(const JavaObjectHandle& activity, const std::string& text,
                                 const char* duration_field) {
        // The routine runs after this function may have returned, so activity and text are
        // captured by value. duration_field is copied only as a pointer, so callers must pass a
        // string that lives long enough, such as a literal.
        auto routine = std::make_shared<JavaRunnable>([this, activity, text, duration_field] {
            const auto context = bridge.call_method(activity, "getApplicationContext",
                                                    "()Landroid/content/Context;");
            const auto java_string =
                bridge.new_object("java.lang.String", "(Ljava/lang/String;)V", {text});
            const auto duration = bridge.get_static_field("android.widget.Toast", duration_field);
            const auto toast =
                bridge.call_static_method("android.widget.Toast", "makeText", make_text_signature,
                                          {context, java_string, duration});
            bridge.call_method(std::get<JavaObjectHandle>(toast), "show", "()V");
        });
        bridge.call_method(activity, "runOnUiThread", "(Ljava/lang/Runnable;)V", {routine});
    }

    // The order of these members matters: the bridge is declared last and so destroyed first,
    // while the log and the toasts that its callbacks write to still exist.
    std::vector<std::string> log_lines;
    Toasts toasts;
    JavaBridge bridge{[this](const std::string& line) { log_lines.push_back(line); }};
};

TEST_F(AndroidBasicsTest, ToastFlowsFromTheActivityToTheListener) {
    EXPECT_EQ(bridge.get_static_field("com.tavo.engine.EnginePlayer", "currentActivity"),
              JavaValue{});
    // Set with slashes in the class name and read back with dots; both spellings must lead to the
    // same field.
    bridge.set_static_field("com/tavo/engine/EnginePlayer", "currentActivity",
                            JavaObjectHandle(std::make_shared<JavaActivity>()));
    const auto activity = std::get<JavaObjectHandle>(
        bridge.get_static_field("com.tavo.engine.EnginePlayer", "currentActivity"));

    show_toast_on_ui_thread(activity, "Video saved ✓", "LENGTH_SHORT");
    show_toast_on_ui_thread(activity, "", "LENGTH_LONG");
    // Waits for both posted routines. Without it the lists could be read while the UI thread is
    // still adding to them.
    bridge.wait_ui_idle();
    EXPECT_TRUE(log_lines.empty()) << log_lines.front();
    const std::vector<std::pair<std::string, int>> expected = {{"Video saved ✓", 0}, {"", 1}};
    EXPECT_EQ(toasts.shown, expected);
}

TEST_F(AndroidBasicsTest, ToastMisuseFailsAsOnThePhone) {
    const JavaValue context = JavaObjectHandle(std::make_shared<JavaContext>());
    const auto activity = JavaObjectHandle(std::make_shared<JavaActivity>());
    struct Case {
        const char* name;
        std::function<void()> call;
        std::string message;
    };
    // The rows run in order on one bridge. The second needs currentActivity to be still unset, so
    // a row that sets it successfully must not come before it.
    const std::vector<Case> cases = {
        {"makeText off the UI thread",
         [&] {
             bridge.call_static_method("android/widget/Toast", "makeText", make_text_signature,
                                       {context, "hi", 0});
         },
         "java.lang.RuntimeException: Can't toast on a thread that has not called "
         "Looper.prepare()"},
        {"no activity yet",
         [&] {
             const auto current =
                 bridge.get_static_field("com.tavo.engine.EnginePlayer", "currentActivity");
             // An unset field holds no object handle, so get_if gives null and the call is made on
             // a null target, which is the failure wanted here.
             const auto* handle = std::get_if<JavaObjectHandle>(&current);
             bridge.call_method(handle ? *handle : nullptr, "runOnUiThread",
                                "(Ljava/lang/Runnable;)V", {JavaValue{}});
         },
         "java.lang.NullPointerException: calling runOnUiThread on null"},
        {"a string as the activity",
         [&] {
             bridge.set_static_field("com.tavo.engine.EnginePlayer", "currentActivity",
                                     JavaObjectHandle(std::make_shared<JavaString>("x")));
         },
         "java.lang.IllegalArgumentException: field currentActivity is android.app.Activity, "
         "not java.lang.String"},
        {"null routine",
         [&] {
             bridge.call_method(activity, "runOnUiThread", "(Ljava/lang/Runnable;)V",
                                {JavaValue{}});
         },
         "java.lang.NullPointerException: expected an object, got null"},
        {"a toast is no runnable",
         [&] {
             bridge.call_method(activity, "runOnUiThread", "(Ljava/lang/Runnable;)V",
                                {JavaObjectHandle(std::make_shared<JavaToast>("t", 0))});
         },
         "java.lang.IllegalArgumentException: com.tavo.engine.EnginePlayer.runOnUiThread "
         "(Ljava/lang/Runnable;)V: argument 1 is android.widget.Toast, expected "
         "java.lang.Runnable"},
    };
    for (const auto& entry : cases) {
        // The text stays empty when nothing is thrown, so a call that wrongly succeeds fails the
        // comparison too.
        std::string message;
        try {
            entry.call();
        } catch (const JavaException& error) {
            message = error.what();
        }
        EXPECT_EQ(message, entry.message) << entry.name;
    }
    EXPECT_TRUE(toasts.shown.empty());
}

// An exception in a posted routine has no caller to reach, so the bridge logs it. The second
// routine proves that the UI thread goes on working: its toast is the only one shown.
TEST_F(AndroidBasicsTest, ToastWithoutContextFailsInsideTheRoutineAndIsLogged) {
    bridge.run_on_ui_thread([this] {
        bridge.call_static_method("android.widget.Toast", "makeText", make_text_signature,
                                  {JavaValue{}, "hi", 0});
    });
    bridge.run_on_ui_thread([this] {
        const auto toast = bridge.call_static_method(
            "android.widget.Toast", "makeText", make_text_signature,
            {JavaObjectHandle(std::make_shared<JavaContext>()), "after", 1});
        bridge.call_method(std::get<JavaObjectHandle>(toast), "show", "()V");
    });
    bridge.wait_ui_idle();
    ASSERT_EQ(log_lines.size(), 1u);
    EXPECT_EQ(log_lines[0],
              "UI thread routine failed: java.lang.NullPointerException: Toast needs a context");
    EXPECT_EQ(toasts.shown, (std::vector<std::pair<std::string, int>>{{"after", 1}}));
}

// The constructor accepts a Java string object here and plain text in the toast routine above. An
// empty Java string must read back as empty text, which is not the same as null.
TEST_F(AndroidBasicsTest, JavaStringsConstructAndReadBack) {
    const auto empty = bridge.new_object("java/lang/String", "()V");
    const auto text = bridge.new_object("java.lang.String", "(Ljava/lang/String;)V",
                                        {JavaObjectHandle(std::make_shared<JavaString>("copy"))});
    EXPECT_EQ(bridge.call_method(empty, "toString", "()Ljava/lang/String;"),
              JavaValue(std::string()));
    EXPECT_EQ(java_text(bridge.call_method(text, "toString", "()Ljava/lang/String;")), "copy");
    EXPECT_TRUE(text->is_instance_of("java/lang/CharSequence"));
    EXPECT_FALSE(text->is_instance_of("android/content/Context"));
}

}  // namespace
}  // namespace tavo::bridge
