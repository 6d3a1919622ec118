#pragma once
#include <string_view>

#include "platform/core/component.hpp"

namespace tavo {

// Owner of the preference store in the preview scene.
class DatabaseManagement : public Behaviour<DatabaseManagement> {
  public:
    static constexpr std::string_view type_name = "DatabaseManagement";
    static inline Ref<DatabaseManagement> instance;
    void Awake() override;
};

}  // namespace tavo
