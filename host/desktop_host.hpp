#pragma once
// The desktop stand-in for the phone host: the Java classes the system calls
// (com.root.bridge.AndroidPluginClass and com/root/bridge/Capturing), a record of every call,
// the activity, a data folder and a gallery folder.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/bridge/java_bridge.hpp"

namespace tavo {

struct HostCall {
    std::uint64_t frame = 0;
    double time = 0;
    std::string name;
    std::vector<std::string> args;  // as texts, the activity left out
};

class DesktopHost {
  public:
    struct Options {
        std::filesystem::path data_folder;
        std::filesystem::path gallery;
    };

    DesktopHost(bridge::JavaBridge& bridge, Options options);

    // Called for every host call, on the thread that made it.
    std::function<void(const HostCall&)> on_call;
    // Called for every toast shown.
    std::function<void(const std::string& text)> on_toast;

    std::vector<HostCall> calls() const;
    const Options& options() const { return options_; }

  private:
    void record(const std::string& name, std::vector<std::string> args);
    void register_plugin_class();
    void register_capturing_class();

    bridge::JavaBridge& bridge_;
    Options options_;
    mutable std::mutex mutex_;
    std::vector<HostCall> calls_;
};

}  // namespace tavo
