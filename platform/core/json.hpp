#pragma once
// JSON documents keep their keys in insertion order, so written records follow declaration order.
#include <nlohmann/json.hpp>

namespace tavo {
using Json = nlohmann::ordered_json;
}
