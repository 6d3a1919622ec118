#pragma once
// The export scene's hand-over of a fast transition to its exporter, with the scene's parts and
// the recorder the exporter drives.
#include "fasttransition/transition_records.hpp"

namespace tavo {

void hand_over_fast_transition(const transitionDataExport& record);

}  // namespace tavo
