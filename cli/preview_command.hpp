#pragma once
#include <string>
#include <vector>

#include "cli/render_command.hpp"

namespace tavo {

// `tavo preview`: the user's work in a window, in real time with sound; `defaults` as for
// `tavo render`.
int preview_command(const std::vector<std::string>& args, RenderOptions defaults);

}  // namespace tavo
