#pragma once
// The desktop stand-in for the app around the engine: a bar over the top of the screen, drawn
// with the engine's own UI components, holding the actions a phone host sends as messages, a
// line for what it has to say and a progress bar for an export.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/engine.hpp"

namespace tavo {

class GameObject;
class Text;

class HostBar {
  public:
    struct Action {
        std::string name;  // the button's object name and label
        std::function<void()> run;
    };
    // Builds the bar in the engine's persistent scene, so it stays across scene loads.
    HostBar(Engine& engine, const std::vector<Action>& actions);
    ~HostBar();
    HostBar(const HostBar&) = delete;
    HostBar& operator=(const HostBar&) = delete;

    void set_message(const std::string& text);
    const std::string& message() const;
    // Shows the export's progress (0 to 1); none hides the bar.
    void set_progress(std::optional<double> fraction);
    void set_label(const std::string& action, const std::string& label);
    // The button of an action, for the pointer (and tests): its centre in frame pixels.
    std::optional<std::pair<float, float>> centre_of(const std::string& action) const;

  private:
    Engine& engine_;
    GameObject* root_ = nullptr;
    Text* message_ = nullptr;
    GameObject* progress_ = nullptr;
    GameObject* progress_fill_ = nullptr;
    std::vector<std::string> names_;
};

}  // namespace tavo
