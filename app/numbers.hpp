#pragma once
// Number parsing for host texts: the whole text must be the number, in any locale.
#include <optional>
#include <string_view>

namespace tavo {

std::optional<int> parse_int(std::string_view text);
// Finite numbers only: "nan" and "inf" are not a time or a size.
std::optional<float> parse_float(std::string_view text);

}  // namespace tavo
