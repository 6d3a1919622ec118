#pragma once
// File names that never replace an earlier file.
#include <filesystem>
#include <string>
#include <vector>

namespace tavo {

// `name` when no file of that name exists in any of `folders`, else the first free
// "<stem>-N<extension>" from N = 2. A name counts as taken when the file, or a file still being
// written under its temporary name ("." + name + ".partial"), exists.
std::string unique_file_name(const std::vector<std::filesystem::path>& folders,
                             const std::string& name);

// The temporary name a file is written under before it is renamed to `final_path`.
std::filesystem::path temporary_path_for(const std::filesystem::path& final_path);

}  // namespace tavo
