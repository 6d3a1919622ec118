#pragma once
// Makes the export scene's components known by name to scene loading.
namespace tavo {

class TypeRegistry;

void register_export_types(TypeRegistry& types);

}  // namespace tavo
