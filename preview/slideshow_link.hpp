#pragma once
#include "platform/core/engine.hpp"

namespace tavo {

// Lets the slideshow reach the preview's loading panel, replay button, buttons and seek bar.
void link_slideshow_to_preview(Engine& engine);

}  // namespace tavo
