#pragma once
// Text as the bytes of a zip entry, for archives built in a test.
#include <cstddef>
#include <string>
#include <vector>

namespace tavo::testing {

inline std::vector<std::byte> bytes_of(const std::string& text) {
    std::vector<std::byte> bytes(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        bytes[i] = static_cast<std::byte>(text[i]);
    }
    return bytes;
}

}  // namespace tavo::testing
