#pragma once
// The Android classes the system touches: java.lang.String, android.widget.Toast and the engine
// player activity with runOnUiThread and getApplicationContext.
#include <functional>
#include <string>

#include "platform/bridge/java_bridge.hpp"
#include "platform/bridge/java_value.hpp"

namespace tavo::bridge {

inline constexpr const char* activity_class = "com/tavo/engine/EnginePlayer";
inline constexpr const char* toast_class = "android/widget/Toast";
inline constexpr const char* string_class = "java/lang/String";

// Receives every shown toast: its text and its duration (LENGTH_SHORT 0, LENGTH_LONG 1).
using ToastListener = std::function<void(const std::string& text, int duration)>;

class JavaContext : public JavaObject {
  public:
    std::string class_name() const override { return "android/content/Context"; }
};

// The engine player activity; the host puts one into EnginePlayer.currentActivity.
class JavaActivity : public JavaObject {
  public:
    std::string class_name() const override { return activity_class; }
    bool is_instance_of(std::string_view slashed_class) const override;

    JavaObjectHandle application_context = std::make_shared<JavaContext>();
};

class JavaToast : public JavaObject {
  public:
    JavaToast(std::string text, int duration) : text(std::move(text)), duration(duration) {}
    std::string class_name() const override { return toast_class; }

    std::string text;
    int duration;
};

// Registers the classes above. Toast.makeText, as on the phone, works only on the UI thread
// (elsewhere it throws RuntimeException); Toast.show hands the toast to `listener`.
//   java/lang/String               <init> "()V", "(Ljava/lang/String;)V"; toString
//   android/widget/Toast           static makeText "(Landroid/content/Context;
//                                  Ljava/lang/CharSequence;I)Landroid/widget/Toast;", show "()V",
//                                  static int LENGTH_SHORT = 0, LENGTH_LONG = 1
//   com/tavo/engine/EnginePlayer   static currentActivity "Landroid/app/Activity;" (null),
//                                  runOnUiThread "(Ljava/lang/Runnable;)V",
//                                  getApplicationContext "()Landroid/content/Context;"
// The bridge must outlive its classes' use (the activity queues on its UI thread).
void register_android_basics(JavaBridge& bridge, ToastListener listener);

}  // namespace tavo::bridge
