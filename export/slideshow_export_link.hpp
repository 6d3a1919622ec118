#pragma once
#include "platform/core/engine.hpp"

namespace tavo {

// Lets the slideshow reach the export's recorder, progress and watermark.
void link_slideshow_to_export(Engine& engine);
// Gives the export scene's assembly the slideshow's way of placing its theme.
void fill_slideshow_export_hooks();

}  // namespace tavo
