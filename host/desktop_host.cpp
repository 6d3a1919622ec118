#include "host/desktop_host.hpp"

#include <system_error>

#include "platform/bridge/android_basics.hpp"
#include "platform/core/engine.hpp"

namespace tavo {

namespace {

struct PluginMethod {
    const char* name;
    int texts;  // Java strings after the activity
    bool activity = true;
};

// Every static method of com.root.bridge.AndroidPluginClass.
constexpr PluginMethod plugin_methods[] = {
    {"InitilizeAppData", 11, false},
    {"LuanchApp", 0},
    {"DisableFooter", 1},
    {"EnableFooter", 1},
    {"ActivateFooter", 1},
    {"CroppingSizeIs", 1},
    {"VideoZoomSliderValue", 2},
    {"EditInput", 1},
    {"NoEditableTextPanel", 1},
    {"SetTextData", 1},
    {"OpenFramePanel", 0},
    {"OpenStickerPanel", 0},
    {"FavourtiteTemplateManager", 0},
    {"mShowBackFromPreviewDailog", 0},
    {"LoadVideo", 0},
    {"ResetSlideshowSound", 0},
    {"prepareSongForCreateVideo", 5},
    {"createVideo", 4},
    {"WithAudiocreateVideo", 2},
    {"RefressGellary", 1},
};

std::string java_value_text(const bridge::JavaValue& value) {
    return std::visit(
        [](const auto& held) -> std::string {
            using T = std::decay_t<decltype(held)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                return "null";
            } else if constexpr (std::is_same_v<T, bool>) {
                return held ? "true" : "false";
            } else if constexpr (std::is_same_v<T, std::string>) {
                return held;
            } else if constexpr (std::is_same_v<T, bridge::JavaObjectHandle>) {
                return held ? bridge::dotted_name(held->class_name()) : "null";
            } else {
                return std::to_string(held);
            }
        },
        value);
}

// Capture objects of the older capturer.
class Capturing : public bridge::JavaObject {
  public:
    std::string class_name() const override { return "com/root/bridge/Capturing"; }
};

}  // namespace

DesktopHost::DesktopHost(bridge::JavaBridge& bridge, Options options)
    : bridge_(bridge), options_(std::move(options)) {
    std::error_code ignored;
    if (!options_.gallery.empty()) {
        std::filesystem::create_directories(options_.gallery, ignored);
    }
    bridge::register_android_basics(bridge_, [this](const std::string& text, int) {
        if (on_toast) {
            on_toast(text);
        }
    });
    bridge_.set_static_field(bridge::activity_class, "currentActivity",
                             bridge::JavaObjectHandle(std::make_shared<bridge::JavaActivity>()));
    register_plugin_class();
    register_capturing_class();
}

std::vector<HostCall> DesktopHost::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

void DesktopHost::record(const std::string& name, std::vector<std::string> args) {
    HostCall call;
    if (Engine* engine = Engine::current()) {
        call.frame = engine->time().frame_count;
        call.time = engine->time().unscaled_time;
    }
    call.name = name;
    call.args = std::move(args);
    {
        std::lock_guard lock(mutex_);
        calls_.push_back(call);
    }
    if (on_call) {
        on_call(call);
    }
}

void DesktopHost::register_plugin_class() {
    bridge::JavaClass plugin("com.root.bridge.AndroidPluginClass");
    for (const PluginMethod& method : plugin_methods) {
        std::string signature = "(";
        if (method.activity) {
            signature += "Landroid/app/Activity;";
        }
        for (int i = 0; i < method.texts; ++i) {
            signature += "Ljava/lang/String;";
        }
        signature += ")V";
        bool skip_activity = method.activity;
        std::string name = method.name;
        plugin.add_static_method(
            name, signature, [this, name, skip_activity](const bridge::JavaArguments& arguments) {
                std::vector<std::string> texts;
                for (std::size_t i = skip_activity ? 1 : 0; i < arguments.size(); ++i) {
                    texts.push_back(java_value_text(arguments[i]));
                }
                record(name, std::move(texts));
                return bridge::JavaValue{};
            });
    }
    bridge_.register_class(std::move(plugin));
}

void DesktopHost::register_capturing_class() {
    bridge::JavaClass capturing("com/root/bridge/Capturing");
    capturing.add_constructor(
        "(Landroid/content/Context;II)V", [this](const bridge::JavaArguments& arguments) {
            record("Capturing", {java_value_text(arguments[1]), java_value_text(arguments[2])});
            return bridge::JavaObjectHandle(std::make_shared<Capturing>());
        });
    auto instance_method = [this](const char* name) {
        return [this, name](bridge::JavaObject&, const bridge::JavaArguments& arguments) {
            std::vector<std::string> texts;
            for (const auto& argument : arguments) {
                texts.push_back(java_value_text(argument));
            }
            record(name, std::move(texts));
            return bridge::JavaValue{};
        };
    };
    capturing.add_method("initCapturing", "(IIII)V", instance_method("initCapturing"));
    capturing.add_method("startCapturing", "(Ljava/lang/String;)V",
                         instance_method("startCapturing"));
    capturing.add_method("captureFrame", "(I)V", instance_method("captureFrame"));
    capturing.add_method("stopCapturing", "()V", instance_method("stopCapturing"));
    capturing.add_static_method("getDirectoryDCIM", "()Ljava/lang/String;",
                                [this](const bridge::JavaArguments&) {
                                    record("getDirectoryDCIM", {});
                                    return bridge::JavaValue{options_.gallery.string()};
                                });
    bridge_.register_class(std::move(capturing));
}

}  // namespace tavo
