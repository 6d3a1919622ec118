/*
 * Describes three Java classes as tables of C++ lambdas and registers each one with the bridge.
 * The bodies read their arguments by index without checking the count, because JavaClass checks
 * arguments against the signature before a body runs. Two classes keep a reference to the bridge:
 * makeText asks it which thread is running, and runOnUiThread queues work on it. A shown toast
 * leaves through the listener, on whichever thread called show.
 */
#include "platform/bridge/android_basics.hpp"

namespace tavo::bridge {

// Adds the supertypes Activity and Context to what the base class answers. The literals are
// slashed, so a dotted "android.app.Activity" matches neither of them.
bool JavaActivity::is_instance_of(std::string_view slashed_class) const {
    return slashed_class == "android/app/Activity" || slashed_class == "android/content/Context" ||
           JavaObject::is_instance_of(slashed_class);
}

void register_android_basics(JavaBridge& bridge, ToastListener listener) {
    JavaClass string(string_class);
    string.add_constructor("()V", [](const JavaArguments&) -> JavaObjectHandle {
        return std::make_shared<JavaString>("");
    });
    string.add_constructor("(Ljava/lang/String;)V",
                           [](const JavaArguments& arguments) -> JavaObjectHandle {
                               return std::make_shared<JavaString>(java_text(arguments[0]));
                           });
    string.add_method("toString", "()Ljava/lang/String;",
                      [](JavaObject& self, const JavaArguments&) -> JavaValue {
                          // The reference form of dynamic_cast throws std::bad_cast when self is
                          // another kind of object; JavaClass::call turns that into a
                          // RuntimeException.
                          return dynamic_cast<JavaString&>(self).text;
                      });
    bridge.register_class(std::move(string));

    JavaClass toast(toast_class);
    toast.add_static_field("LENGTH_SHORT", "I", 0);
    toast.add_static_field("LENGTH_LONG", "I", 1);
    toast.add_static_method(
        "makeText", "(Landroid/content/Context;Ljava/lang/CharSequence;I)Landroid/widget/Toast;",
        [&bridge](const JavaArguments& arguments) -> JavaValue {
            // The thread is checked before the arguments, so a null context off the UI thread
            // gives RuntimeException, not NullPointerException.
            if (!bridge.on_ui_thread()) {
                throw JavaException("java.lang.RuntimeException",
                                    "Can't toast on a thread that has not called Looper.prepare()");
            }
            if (std::holds_alternative<std::monostate>(arguments[0])) {
                throw JavaException("java.lang.NullPointerException", "Toast needs a context");
            }
            // A null text becomes an empty toast, and java_text is not called for it.
            const bool no_text = std::holds_alternative<std::monostate>(arguments[1]);
            return std::make_shared<JavaToast>(no_text ? "" : java_text(arguments[1]),
                                               std::get<int>(arguments[2]));
        });
    // The lambda takes the listener over by move, so the parameter must not be used after this
    // point. With an empty listener, show does nothing.
    toast.add_method(
        "show", "()V",
        [listener = std::move(listener)](JavaObject& self, const JavaArguments&) -> JavaValue {
            const auto& shown = dynamic_cast<JavaToast&>(self);
            if (listener) {
                listener(shown.text, shown.duration);
            }
            return {};
        });
    bridge.register_class(std::move(toast));

    JavaClass activity(activity_class);
    activity.add_static_field("currentActivity", "Landroid/app/Activity;", JavaValue{});
    activity.add_method("runOnUiThread", "(Ljava/lang/Runnable;)V",
                        [&bridge](JavaObject&, const JavaArguments& arguments) -> JavaValue {
                            // Checked on the caller's thread, so a bad argument fails in this call
                            // and not later in the queue. The check is also what makes the
                            // static_cast below valid.
                            java_cast<JavaRunnable>(arguments[0]);  // null throws
                            // The copied handle keeps the Runnable alive until the UI thread has
                            // run it, even if the caller drops its own. The routine is queued even
                            // when the caller is already on the UI thread, so there it runs after
                            // the current routine returns.
                            auto routine = std::get<JavaObjectHandle>(arguments[0]);
                            bridge.run_on_ui_thread(
                                [routine] { static_cast<const JavaRunnable&>(*routine).run(); });
                            return {};
                        });
    activity.add_method("getApplicationContext", "()Landroid/content/Context;",
                        [](JavaObject& self, const JavaArguments&) -> JavaValue {
                            return dynamic_cast<JavaActivity&>(self).application_context;
                        });
    bridge.register_class(std::move(activity));
}

}  // namespace tavo::bridge
