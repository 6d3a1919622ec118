/*
 * Steps through the layer pictures, loads a decorative frame from an archive and switches on
 * watermark marks. Each of the three classes stores itself in its static instance in Awake and
 * looks up ExportController when it needs it, skipping that part when there is none. Layer and
 * frame choices are written to that shared state, while the watermark only reads it. A frame
 * passes from loadMyFrame, which splits the payload, to the load_frame task, which opens the
 * archive, loads the template and places the copy; release_frame clears the previous one first.
 */
#include "preview/overlays.hpp"

#include <random>

#include "app/export_controller.hpp"
#include "app/peer_finder.hpp"
#include "platform/archive/asset_archive.hpp"
#include "platform/core/engine.hpp"
#include "preview/setting_controller.hpp"

namespace tavo {

// The folders below reach the layer list through `PreviewLayers`.
const PeerOf<PreviewLayers, LayerManagement> layers_peer;

void LayerManagement::describe(Describer<LayerManagement>& d) {
    d.TAVO_FIELD(_BunchOfLayers, "the overlay layers' pictures, in the button's order")
        .TAVO_FIELD(CurrentLayer,
                    "index of the layer picture shown; each tap moves on, round to the first")
        .TAVO_FIELD(_LSprite, "the layer picture now shown")
        .method("OnLayerButtonClicked", &LayerManagement::OnLayerButtonClicked,
                "shows the next overlay layer, round to the first after the last")
        .method("EnableLayer", &LayerManagement::EnableLayer, "shows the current overlay layer")
        .method("DisableLayer", &LayerManagement::DisableLayer, "hides the overlay layer");
}

void LayerManagement::Awake() {
    instance = this;
}

// Gives the export state the starting picture and sets the counter to "1", which matches
// CurrentLayer 0 because the label counts from one.
void LayerManagement::Start() {
    if (ExportController* state = ExportController::instance.get()) {
        state->_LayerSprite = Ref<Object>(_LSprite.get());
    }
    if (SettingController* controller = SettingController::instance.get()) {
        if (Text* counter = controller->_LayerCounter.get()) {
            counter->text = "1";
        }
    }
}

// Moves to the next picture and brings the counter, the image on screen and the export state into
// step with it. With four pictures, taps from index 0 show "2", then "3", then hide the counter at
// index 3, then wrap to index 0 and show "1" again.
void LayerManagement::OnLayerButtonClicked() {
    // An empty list has to stop here, since the modulo below would divide by zero.
    if (_BunchOfLayers.empty()) {
        return;
    }
    CurrentLayer = (CurrentLayer + 1) % static_cast<int>(_BunchOfLayers.size());
    SettingController* controller = SettingController::instance.get();
    if (controller) {
        bool last = CurrentLayer == static_cast<int>(_BunchOfLayers.size()) - 1;
        if (GameObject* parent = controller->CounterParent.get()) {
            parent->set_active(!last);
        }
        // The text is left alone on the last picture because its parent has just been hidden; the
        // next tap shows the parent again and writes a new number.
        if (Text* counter = controller->_LayerCounter.get(); counter && !last) {
            counter->text = std::to_string(CurrentLayer + 1);
        }
        if (Image* layer = controller->_LayerImage.get()) {
            layer->sprite = _BunchOfLayers[static_cast<std::size_t>(CurrentLayer)];
        }
    }
    // Stands outside the controller check, so the export state follows the tap even when there is
    // no SettingController.
    if (ExportController* state = ExportController::instance.get()) {
        state->_LayerSprite =
            Ref<Object>(_BunchOfLayers[static_cast<std::size_t>(CurrentLayer)].get());
    }
}

// Only the image's game object is switched, so CurrentLayer and the sprite survive a DisableLayer
// and the same picture comes back.
void LayerManagement::EnableLayer() {
    if (SettingController* controller = SettingController::instance.get()) {
        if (Image* layer = controller->_LayerImage.get()) {
            layer->game_object().set_active(true);
        }
    }
}

void LayerManagement::DisableLayer() {
    if (SettingController* controller = SettingController::instance.get()) {
        if (Image* layer = controller->_LayerImage.get()) {
            layer->game_object().set_active(false);
        }
    }
}

void FrameManager::describe(Describer<FrameManager>& d) {
    d.TAVO_FIELD(CurrentFrame, "the decorative frame now shown")
        .TAVO_FIELD(FrameParent, "parent of the decorative frame")
        .method("loadMyFrame", &FrameManager::loadMyFrame,
                "lays the frame from that archive over the work", "archive?frame name")
        .method("RemoveFrame", &FrameManager::RemoveFrame, "removes the frame", "ignored");
}

void FrameManager::Awake() {
    instance = this;
}

// Drops the current frame: closes its archive, clears the reference in the export state, then
// destroys the instance. It does nothing harmful when no frame is loaded, so both loadMyFrame and
// RemoveFrame call it without checking.
void FrameManager::release_frame() {
    ExportController* state = ExportController::instance.get();
    // An exception from closing is swallowed so that the reference is still cleared and the
    // instance still destroyed. The cast gives null when the state holds no archive, and closing
    // is then skipped.
    try {
        if (auto* archive =
                state ? dynamic_cast<AssetArchive*>(state->_CurrentFrame.get()) : nullptr) {
            archive->close(ArchiveClose::keep_objects);
        }
    } catch (const std::exception&) {
    }
    if (state) {
        state->_CurrentFrame.reset();
    }
    if (GameObject* frame = CurrentFrame.get()) {
        engine().destroy(*frame);
    }
    CurrentFrame.reset();
}

void FrameManager::loadMyFrame(const std::string& BundleData) {
    release_frame();
    std::size_t split = BundleData.find('?');
    if (split == std::string::npos) {
        // Without a template name there is nothing to load; the previous frame is gone.
        log("Frame payload without a template name: '" + BundleData + "'");
        return;
    }
    // The path ends at the first '?' and the name at the next one, if there is one:
    // "frames/a?gold?x" gives path "frames/a" and name "gold".
    std::string path = BundleData.substr(0, split);
    std::string rest = BundleData.substr(split + 1);
    std::string name = rest.substr(0, rest.find('?'));
    start_task("LoadFrame", load_frame(path, name));
}

// Takes both strings by value because the task outlives loadMyFrame, whose local strings would be
// gone after the first wait.
Task FrameManager::load_frame(std::string path, std::string name) {
    ExportController* state = ExportController::instance.get();
    if (state) {
        state->_IsFrameSelected = true;
    }
    ArchiveRequest opening = ArchiveLibrary::of(engine()).open_async(path);
    co_await wait_for(opening);
    AssetArchive* archive = opening.get();
    if (!archive) {
        log("Bundle file loaded from storage but cannot generate.");
        co_return;
    }
    // Recorded as soon as the archive is open, before the template is looked up, so release_frame
    // can close it even when the name is not found.
    if (state) {
        state->_CurrentFrame = archive;
        state->_FramePrefabName = name;
    }
    TemplateRequest loading = archive->load_template_async(name);
    co_await wait_for(loading);
    ObjectTemplate* frame_template = loading.get();
    if (!frame_template) {
        co_return;
    }
    GameObject& frame = frame_template->instantiate(*engine().active_scene(), Vec3{}, Vec3{});
    frame.set_active(true);
    // release_frame ran before the waits, so this removes a frame that was put in CurrentFrame
    // since then.
    if (GameObject* shown = CurrentFrame.get()) {
        engine().destroy(*shown);
    }
    // The parent comes first because the position, scale and anchors below are relative to it.
    frame.set_parent(FrameParent.get());
    frame.transform.local_position = {};
    frame.transform.local_scale = {1, 1, 1};
    // Anchors at opposite corners with no offset and no size difference stretch the frame over the
    // whole parent, whatever its size.
    if (frame.has_rect) {
        frame.rect.anchor_min = {0, 0};
        frame.rect.anchor_max = {1, 1};
        frame.rect.anchored_position = {};
        frame.rect.size_delta = {};
    }
    CurrentFrame = &frame;
}

void FrameManager::RemoveFrame(const std::string&) {
    release_frame();
    if (ExportController* state = ExportController::instance.get()) {
        state->_IsFrameSelected = false;
    }
}

void WaterMark::describe(Describer<WaterMark>& d) {
    d.TAVO_FIELD(_TopRandom, "marks at the top, one drawn at random")
        .TAVO_FIELD(_BottomRandom, "marks at the bottom, one drawn at random")
        .TAVO_FIELD(_Random, "marks anywhere, one drawn at random")
        .TAVO_FIELD(_TopLeft, "the mark at the top left")
        .TAVO_FIELD(_TopRight, "the mark at the top right")
        .TAVO_FIELD(_BottomLeft, "the mark at the bottom left")
        .TAVO_FIELD(_BottomRight, "the mark at the bottom right")
        .method("SetWaterMark", &WaterMark::SetWaterMark,
                "places the watermark at a corner chosen at random", "ignored");
}

void WaterMark::Awake() {
    instance = this;
}

// The name must match one of the seven exactly; other text shows nothing, as does an unset mark or
// an empty list.
void WaterMark::SetWaterMark(const std::string& WaterMarkPos) {
    if (ExportController* state = ExportController::instance.get();
        state && state->IsRemoveWaterMark) {
        return;
    }
    auto show = [](const Ref<GameObject>& mark) {
        if (GameObject* object = mark.get()) {
            object->set_active(true);
        }
    };
    auto show_one_of = [&](const std::vector<Ref<GameObject>>& marks) {
        if (marks.empty()) {
            return;
        }
        // Both bounds are inclusive, so three marks give 0 to 2. For an empty list, size() - 1
        // would wrap round to a huge index, hence the check above.
        std::uniform_int_distribution<std::size_t> pick(0, marks.size() - 1);
        show(marks[pick(engine().random())]);
    };
    if (WaterMarkPos == "TopRandom") {
        show_one_of(_TopRandom);
    } else if (WaterMarkPos == "BottomRandom") {
        show_one_of(_BottomRandom);
    } else if (WaterMarkPos == "Random") {
        show_one_of(_Random);
    } else if (WaterMarkPos == "TopLeft") {
        show(_TopLeft);
    } else if (WaterMarkPos == "TopRight") {
        show(_TopRight);
    } else if (WaterMarkPos == "BottomLeft") {
        show(_BottomLeft);
    } else if (WaterMarkPos == "BottomRight") {
        show(_BottomRight);
    }
}

}  // namespace tavo
