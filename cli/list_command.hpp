#pragma once
// `tavo list [KIND]`: the bundled items of each kind with the index and the name the render
// flags take, and the lookup of a name for those flags.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tavo {

// Where the items are read: the scenes (the catalogues and layers of the preview scene) and the
// archives (templates, themes, fast transitions, frames).
struct ListFolders {
    std::filesystem::path content;
    std::filesystem::path archives;
};

// The kinds, in the order `tavo list` shows them.
const std::vector<std::string>& list_kinds();

// The names of a kind in index order; throws std::runtime_error with the reason when they
// cannot be read.
std::vector<std::string> listed_names(const std::string& kind, const ListFolders& folders);

// The index of the item `name` (letter case aside) of a kind; none with `error` naming the
// items there are.
std::optional<int> index_named(const std::string& kind, const std::string& name,
                               const ListFolders& folders, std::string& error);

// The command: 0 listed, 1 the items cannot be read, 2 bad use.
int list_command(const std::vector<std::string>& args, const ListFolders& defaults);

}  // namespace tavo
