#pragma once
// `tavo messages [OBJECT] [--json]`: the host messages the scenes take, the host calls the
// system makes and the payload records with their keys, read from the reflection tables; with
// OBJECT (a scene object, a component type or a record) its messages and described fields.
#include <string>
#include <vector>

namespace tavo {

// 0 listed, 2 bad use or nothing of that name.
int messages_command(const std::vector<std::string>& args);

}  // namespace tavo
