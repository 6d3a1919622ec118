#pragma once
#include <string_view>

#include "platform/core/component.hpp"

namespace tavo {

// Gives memory back after heavy loads.
class MemoryOptimize : public Behaviour<MemoryOptimize> {
  public:
    static constexpr std::string_view type_name = "MemoryOptimize";
    // Frees what the allocator keeps cached; a failure is logged.
    static void CleanMomory();
};

}  // namespace tavo
