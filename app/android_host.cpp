/*
 * Calls Java code on the Android side through the Java bridge, which is looked up in the running
 * engine for each request. Calls that carry texts derive both the argument list and the JNI
 * signature from the same vector, so the two agree in length. Nothing is caught here: a missing
 * bridge or a failing call reaches the caller as an exception.
 */
#include "app/android_host.hpp"

#include "platform/bridge/android_basics.hpp"
#include "platform/bridge/java_bridge.hpp"
#include "platform/core/engine.hpp"

namespace tavo {

namespace {

constexpr const char* string_type = "Ljava/lang/String;";

// Throws instead of returning null, so callers can use the reference unchecked; a missing engine
// and a missing bridge end in the same exception.
bridge::JavaBridge& java() {
    Engine* engine = Engine::current();
    bridge::JavaBridge* found = engine ? engine->service<bridge::JavaBridge>() : nullptr;
    if (!found) {
        throw bridge::JavaException("java.lang.UnsatisfiedLinkError", "no Java virtual machine");
    }
    return *found;
}

// Builds the JNI signature of a void method: count 2 with the activity gives
// (Landroid/app/Activity;Ljava/lang/String;Ljava/lang/String;)V.
std::string text_signature(std::size_t count, bool with_activity) {
    std::string signature = "(";
    if (with_activity) {
        signature += "Landroid/app/Activity;";
    }
    for (std::size_t i = 0; i < count; ++i) {
        signature += string_type;
    }
    return signature + ")V";
}

}  // namespace

bridge::JavaObjectHandle AndroidHost::CurrentActivity() {
    bridge::JavaValue activity = java().get_static_field(bridge::activity_class, "currentActivity");
    // A value that is not an object handle yields null rather than an exception.
    auto* handle = std::get_if<bridge::JavaObjectHandle>(&activity);
    return handle ? *handle : nullptr;
}

bridge::JavaObjectHandle AndroidHost::ApplicationContext(const bridge::JavaObjectHandle& activity) {
    bridge::JavaValue context =
        java().call_method(activity, "getApplicationContext", "()Landroid/content/Context;");
    auto* handle = std::get_if<bridge::JavaObjectHandle>(&context);
    return handle ? *handle : nullptr;
}

void AndroidHost::Call(const std::string& method, const std::vector<std::string>& texts) {
    // The activity must go in first, because the signature names it before the texts.
    bridge::JavaArguments arguments{CurrentActivity()};
    arguments.insert(arguments.end(), texts.begin(), texts.end());
    java().call_static_method(plugin_class, method, text_signature(texts.size(), true), arguments);
}

void AndroidHost::CallWithoutActivity(const std::string& method,
                                      const std::vector<std::string>& texts) {
    bridge::JavaArguments arguments(texts.begin(), texts.end());
    java().call_static_method(plugin_class, method, text_signature(texts.size(), false), arguments);
}

std::string AndroidHost::CallForText(const std::string& java_class, const std::string& method) {
    return bridge::java_text(java().call_static_method(java_class, method, "()Ljava/lang/String;"));
}

void AndroidHost::ShowToast(const bridge::JavaObjectHandle& activity,
                            const bridge::JavaObjectHandle& context, const std::string& text) {
    bridge::JavaBridge& vm = java();
    // The runnable may run after this method has returned, so context and text are captured by
    // value; the bridge is captured by reference and has to outlive it.
    auto routine = std::make_shared<bridge::JavaRunnable>([&vm, context, text] {
        bridge::JavaObjectHandle java_text =
            vm.new_object(bridge::string_class, "(Ljava/lang/String;)V", {text});
        bridge::JavaValue duration = vm.get_static_field(bridge::toast_class, "LENGTH_SHORT");
        bridge::JavaValue toast = vm.call_static_method(
            bridge::toast_class, "makeText",
            "(Landroid/content/Context;Ljava/lang/CharSequence;I)Landroid/widget/Toast;",
            {context, java_text, duration});
        vm.call_method(std::get<bridge::JavaObjectHandle>(toast), "show", "()V");
    });
    vm.call_method(activity, "runOnUiThread", "(Ljava/lang/Runnable;)V", {routine});
}

}  // namespace tavo
