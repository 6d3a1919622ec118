#pragma once
#include <string>
#include <vector>

namespace tavo {

// `tavo preview`: the system in real time from the launch scene, in a window.
int preview_command(const std::vector<std::string>& args);

}  // namespace tavo
