/*
 * Switches the projection between four aspect ratios and turns a countdown into a progress
 * display. PreviewManager maps a size code to one of its Load methods, which all pass through
 * switch_projection to the Projector. VideoProgressManager works on its own, frame by frame in
 * Update, from fields that other code sets to begin a run.
 */
#include "preview/preview_manager.hpp"

#include <algorithm>
#include <cmath>

#include "app/peer_finder.hpp"
#include "platform/core/engine.hpp"
#include "template/projector.hpp"

namespace tavo {

// The folders below reach the projection switch through `PreviewProjection`.
const PeerOf<PreviewProjection, PreviewManager> projection_peer;

void PreviewManager::describe(Describer<PreviewManager>& d) {
    d.method("PreviewLoader", &PreviewManager::PreviewLoader,
             "switches the projection to a size code", "size code 0 to 3")
        .method("Load_9_16", &PreviewManager::Load_9_16, "switches the projection to 9:16")
        .method("Load_4_5", &PreviewManager::Load_4_5, "switches the projection to 4:5")
        .method("Load_1_1", &PreviewManager::Load_1_1, "switches the projection to 1:1")
        .method("Load_16_9", &PreviewManager::Load_16_9, "switches the projection to 16:9");
}

void PreviewManager::Awake() {
    instance = this;
}

// Codes are compared as text: "2" calls Load_1_1, which sends "2" on to SelectSize. Other text
// leaves the projection as it is.
void PreviewManager::PreviewLoader(const std::string& Resolution) {
    if (Resolution == "0") {
        Load_9_16();
    } else if (Resolution == "1") {
        Load_4_5();
    } else if (Resolution == "2") {
        Load_1_1();
    } else if (Resolution == "3") {
        Load_16_9();
    }
}

namespace {
// Without a Projector instance the request is dropped, not kept for later.
void switch_projection(const char* code) {
    if (Projector* projector = Projector::instance.get()) {
        projector->SelectSize(code);
    }
}
}  // namespace

void PreviewManager::Load_9_16() {
    switch_projection("0");
}
void PreviewManager::Load_4_5() {
    switch_projection("1");
}
void PreviewManager::Load_1_1() {
    switch_projection("2");
}
void PreviewManager::Load_16_9() {
    switch_projection("3");
}

void VideoProgressManager::describe(Describer<VideoProgressManager>& d) {
    d.TAVO_FIELD(startCalculate, "the progress count runs")
        .TAVO_FIELD(TotalLength, "length of the slideshow recording, seconds")
        .TAVO_FIELD(CurrentTime, "seconds still to record")
        .TAVO_FIELD(PercentageViewPortrait, "progress label in portrait")
        .TAVO_FIELD(PercentageViewSquare, "progress label in square")
        .TAVO_FIELD(PercentageViewLandscape, "progress label in landscape")
        .TAVO_FIELD(PortraitLoader, "progress bar in portrait")
        .TAVO_FIELD(SquareLoader, "progress bar in square")
        .TAVO_FIELD(LandscapeLoader, "progress bar in landscape")
        .TAVO_FIELD(VideoReadyNow, "progress reached 100");
}

void VideoProgressManager::Awake() {
    instance = this;
}

// A run needs startCalculate set, a positive TotalLength, which is the divisor below, and
// CurrentTime starting at TotalLength so that the display begins at 0.
void VideoProgressManager::Update() {
    if (!startCalculate || TotalLength <= 0) {
        return;
    }
    // CurrentTime counts down, so the elapsed part is TotalLength - CurrentTime: with 15 of 20
    // seconds left it gives 25. Truncation keeps 99.9 at 99, so 100 appears only once no time is
    // left.
    CurrentTime -= engine().time().delta_time;
    // A frame longer than 1% of the whole would step over 100 and never finish: it ends at 100.
    auto percent = std::min(
        100, static_cast<int>(std::trunc((TotalLength - CurrentTime) * 100 / TotalLength)));
    // All three layouts are updated, whichever is in use, and unset ones are skipped.
    for (const Ref<Text>& view :
         {PercentageViewPortrait, PercentageViewSquare, PercentageViewLandscape}) {
        if (Text* shown = view.get()) {
            shown->text = std::to_string(percent) + "%";
        }
    }
    for (const Ref<Image>& loader : {PortraitLoader, SquareLoader, LandscapeLoader}) {
        if (Image* bar = loader.get()) {
            // The cast keeps the fraction, 25 giving 0.25; integer division would leave the bar at
            // 0 until the end.
            bar->fillAmount = static_cast<float>(percent) / 100;
        }
    }
    // Clearing startCalculate ends the run, so later frames return at the top while VideoReadyNow
    // stays set.
    if (percent == 100) {
        VideoReadyNow = true;
        startCalculate = false;
    }
}

}  // namespace tavo
