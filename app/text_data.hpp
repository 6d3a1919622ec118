#pragma once
// The host's record of one group of editable texts, which the state record keeps and the
// template engine's payloads carry.
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/reflection.hpp"

namespace tavo {

// The texts of one group of editable slots: entry i of `data` is shown by slot i.
struct TextData {
    static constexpr std::string_view type_name = "Tavo.TextData";

    std::string Bdate;  // carried through, not read by the template engine
    std::string Bmonth;
    std::vector<std::string> data;

    static void describe(Describer<TextData>& describer);
};

}  // namespace tavo
