#include "export/export_types.hpp"

#include "export/apply_export_setting.hpp"
#include "platform/core/type_registry.hpp"

namespace tavo {

void register_export_types(TypeRegistry& types) {
    types.add<ApplyExportSetting>();
}

}  // namespace tavo
