#pragma once
// The start-up sweep: temporary files of this program that a killed run left behind (a
// recording or a gallery video being written, a song prepared for one, an output being copied,
// a render's scratch data folder). Each is removed once nobody holds it (every writer holds its
// temporary files while it needs them) and it has stood unchanged for a while.
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/core/log.hpp"

namespace tavo {

// How long a temporary file must have stood unchanged, as well as unheld, before a run removes
// it: the hold decides; the wait covers the moment between making a file and holding it.
inline constexpr std::chrono::minutes stale_after{1};

// True for the hidden names an export's files are made under in the data folder and the
// gallery: ".Tavo Music-....partial" (and "..Tavo Music-....partial" of a hidden one), the
// host's ".Tavo Music-....song.m4a" and ".Tavo Music-....template-song.EXT".
bool is_export_temporary(const std::string& name);

// Removes the stale entries of `folder` that `ours` names, each logged to `log` when given.
void sweep_stale_temporaries(const std::filesystem::path& folder,
                             const std::function<bool(const std::string& name)>& ours,
                             Log* log = nullptr);

}  // namespace tavo
