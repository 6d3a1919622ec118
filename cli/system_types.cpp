#include "cli/system_types.hpp"

#include "export/export_types.hpp"

namespace tavo {

// The export sits at the top of the system folders: its level registers every type below it.
void register_system_types(TypeRegistry& types) {
    register_types_through_export(types);
}

}  // namespace tavo
