#pragma once
#include "platform/core/engine.hpp"

namespace tavo {

// Lets the slideshow reach the export's recorder, progress and watermark.
void link_slideshow_to_export(Engine& engine);
// Gives the export scene's assembly the slideshow's way of placing its theme.
void fill_slideshow_export_hooks();
// The export records the theme once: of a song whose segment plays longer than the theme, only
// the part the theme plays is kept, decoded again as a span of its file (the same samples).
// Nothing changes when the segment repeats within the theme, or when the part cannot be read.
void keep_played_part_of_song(Engine& engine);

}  // namespace tavo
