/*
 * Turns host text into an int or float by trimming it and requiring `std::from_chars` to consume
 * everything left.
 */
#include "app/numbers.hpp"

#include <charconv>
#include <cmath>

namespace tavo {

namespace {
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' ||
                             text.back() == '\n')) {
        text.remove_suffix(1);
    }
    // `std::from_chars` accepts a leading minus but no plus, so the plus goes here: " +12\n"
    // becomes "12".
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    return text;
}
}  // namespace

std::optional<int> parse_int(std::string_view text) {
    text = trimmed(text);
    int value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Parsing stops at the first character that does not fit, without an error: "12px" gives 12
    // with `end` at "p", and the end test refuses it.
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

std::optional<float> parse_float(std::string_view text) {
    text = trimmed(text);
    float value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() ||
        !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

}  // namespace tavo
