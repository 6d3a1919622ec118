#include "preview/preview_types.hpp"

#include "preview/setting_controller.hpp"

namespace tavo {

void register_preview_types(TypeRegistry& types) {
    types.add<SettingController>();
}

}  // namespace tavo
