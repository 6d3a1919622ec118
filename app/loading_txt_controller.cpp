/*
 * Turns progress texts into the string for the loading label. Each text is recorded in value first
 * and parsed afterwards, so value also keeps a text that is then rejected.
 */
#include "app/loading_txt_controller.hpp"

#include <stdexcept>

#include "app/numbers.hpp"

namespace tavo {

void Loading_Txt_Controller::describe(Describer<Loading_Txt_Controller>& d) {
    d.TAVO_FIELD(value, "the last progress text the host sent")
        .TAVO_FIELD(labelText, "what the loading label shows")
        .method("UpdateProgressVal", &Loading_Txt_Controller::UpdateProgressVal,
                "shows the launch progress in percent on the loading label",
                "whole number 0 to 100");
}

void Loading_Txt_Controller::Awake() {
    instance = this;
}

void Loading_Txt_Controller::UpdateProgressVal(const std::string& text) {
    value = text;
    std::optional<int> percent = parse_int(text);
    if (!percent) {
        throw std::invalid_argument("'" + text + "' is not a whole number");
    }
    // "45" gives "45 %"; a number above 100, such as "101", leaves the label as it was.
    if (*percent <= 100) {
        labelText = text + " %";
    }
}

}  // namespace tavo
