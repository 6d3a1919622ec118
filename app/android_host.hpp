#pragma once
// Calls into the Android host through the Java bridge: the static methods of
// com.root.bridge.AndroidPluginClass, with the current activity first. Every call throws what
// the bridge throws (a JavaException) so that each caller guards it where it is made.
#include <string>
#include <vector>

#include "platform/bridge/java_value.hpp"

namespace tavo {

class AndroidHost {
  public:
    static constexpr const char* plugin_class = "com.root.bridge.AndroidPluginClass";

    // Static call with the activity as first argument, then the texts.
    static void Call(const std::string& method, const std::vector<std::string>& texts = {});
    // Static call with only the texts (InitilizeAppData takes no activity).
    static void CallWithoutActivity(const std::string& method,
                                    const std::vector<std::string>& texts);
    // A static call that answers a text (getDirectoryDCIM of the capture class).
    static std::string CallForText(const std::string& java_class, const std::string& method);

    // The host activity (com.tavo.engine.EnginePlayer.currentActivity) and its context.
    static bridge::JavaObjectHandle CurrentActivity();
    static bridge::JavaObjectHandle ApplicationContext(const bridge::JavaObjectHandle& activity);
    // Asks the activity to show a short toast from its UI thread.
    static void ShowToast(const bridge::JavaObjectHandle& activity,
                          const bridge::JavaObjectHandle& context, const std::string& text);
};

}  // namespace tavo
