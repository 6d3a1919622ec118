#pragma once
// The flags of `tavo render` as one table (also `tavo preview`'s and `tavo demo`'s), an edit
// file's keys among them.
#include <optional>
#include <string>

#include "cli/options.hpp"
#include "cli/render_command.hpp"

namespace tavo {

class RenderFlags {
  public:
    // The flags over `defaults`; `command` names them in messages and help, which starts with
    // `usage` and `description` and ends with `footer` (empty: render's).
    explicit RenderFlags(RenderOptions defaults, const std::string& command = "render",
                         const std::string& usage = "[OPTIONS] -o OUT.mp4",
                         const std::string& description = "", const std::string& footer = "");

    Command& command() { return command_; }
    // What the flags have set so far.
    RenderOptions& options() { return options_; }
    // After the command's parse: the names resolved and the whole render checked; nullopt
    // with `error` when it cannot be made.
    std::optional<RenderOptions> finish(std::string& error);

  private:
    // An index flag's value: a number now, a name once the scenes are known.
    std::string index_flag(const std::string& kind, const std::string& value,
                           std::optional<int>& into, std::string& name);

    RenderOptions options_;
    Command command_;
    std::string filter_name_, transition_name_, effect_name_, layer_name_;
    bool yes_ = false, no_ = false;
    std::string progress_ = "text";
};

}  // namespace tavo
