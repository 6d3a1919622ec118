/*
 * Steps a multi-photo transition from picture to picture by raising the flags "Image0", "Image1"
 * and so on in an animation player at a fixed interval. ManageTransaction turns a photo count and
 * a song length into three numbers, setup stores them and opens the DataReceived gate, and Update
 * then counts down frame by frame until the last photo is reached and stop is set.
 * restart_sequence runs the same path again for a template already on show.
 */
#include "template/multiple_image_manager.hpp"

#include <cmath>

#include "app/export_controller.hpp"
#include "platform/core/engine.hpp"

namespace tavo {

void ImagesManager::describe(Describer<ImagesManager>& d) {
    d.TAVO_FIELD(_TotalImages)
        .TAVO_FIELD(clipLength)
        .TAVO_FIELD(calculateDistance)
        .TAVO_FIELD(distance)
        .TAVO_FIELD(CurrentImage)
        .TAVO_FIELD(Counter);
}

void MultipleImageManager::describe(Describer<MultipleImageManager>& d) {
    d.TAVO_FIELD(_imageManager)
        .TAVO_FIELD(stop)
        .TAVO_FIELD(IAmInstantiatedPrefab)
        .TAVO_FIELD(DataReceived)
        .TAVO_FIELD(_ImageDataPortrait)
        .TAVO_FIELD(_AnimatorPortrait)
        .TAVO_FIELD(PortraitObject)
        .TAVO_FIELD(_ImageDataInstaPortrait)
        .TAVO_FIELD(_AnimatorInstaPortrait)
        .TAVO_FIELD(InstaPortraitObject)
        .TAVO_FIELD(_ImageDataSquare)
        .TAVO_FIELD(_AnimatorSquare)
        .TAVO_FIELD(SquareObject);
    PhotoTemplateSynchronizers::describe_lists(d);
}

// A size code without a player, such as "3", returns before anything changes, so a running
// sequence carries on.
void MultipleImageManager::restart_sequence(const std::string& size_code, int photo_count,
                                            float song_length) {
    Animator* player = animator_for(size_code);
    if (!player) {
        return;
    }
    player->play("Image0", 0);
    stop = false;
    setup(ManageTransaction(photo_count, song_length));
    // Flags raised by the previous run are lowered, or the player could leave the first photo at
    // once. Five flags cover the switches between six pictures, the count pad_to_six fills up to.
    for (int i = 0; i < 5; ++i) {
        player->set_bool("Image" + std::to_string(i), false);
    }
}

MultipleImageManager* MultipleImageManager::of(GameObject* shown) {
    return shown ? shown->get_component<MultipleImageManager>() : nullptr;
}

// The count travels as a float so that all three values fit one array. Zero photos give an
// interval of 0 instead of a division by zero.
std::array<float, 3> ManageTransaction(int NoOfImages, float ClipLength) {
    float images = static_cast<float>(NoOfImages);
    return {images, ClipLength, NoOfImages != 0 ? ClipLength / images : 0.0f};
}

// The reset has to come first, since it also clears the values assigned below. The countdown
// starts at a full interval, so the first photo stays for as long as the later ones.
void MultipleImageManager::setup(const std::array<float, 3>& list) {
    _imageManager.ResetValue();
    stop = false;
    _imageManager._TotalImages = static_cast<int>(list[0]);
    _imageManager.clipLength = list[1];
    _imageManager.distance = list[2];
    _imageManager.calculateDistance = _imageManager.distance;
    DataReceived = true;
}

Animator* MultipleImageManager::animator_for(const std::string& size_code) const {
    if (size_code == "0") {
        return _AnimatorPortrait.get();
    }
    if (size_code == "1") {
        return _AnimatorInstaPortrait.get();
    }
    if (size_code == "2") {
        return _AnimatorSquare.get();
    }
    return nullptr;
}

// With 3 photos over 12 seconds the interval is 4: Image0 is raised after about 4 seconds, Image1
// after about 8, and when the third interval runs out CurrentImage is 2, which is not below 3 - 1,
// so the sequence stops. A count of zero stops on the first frame.
void MultipleImageManager::Update() {
    if (!DataReceived || stop) {
        return;
    }
    const Time& time = engine().time();
    ImagesManager& sequence = _imageManager;
    if (sequence.calculateDistance > 0) {
        // While the preview is paused the countdown is cleared: the switches then come frame by
        // frame.
        if (time.time_scale == 0) {
            sequence.calculateDistance = 0;
        }
        sequence.calculateDistance -= time.delta_time;
    } else if (sequence.CurrentImage >= static_cast<float>(sequence._TotalImages - 1)) {
        stop = true;
    } else {
        sequence.calculateDistance = sequence.distance;
        const ExportController* state = ExportController::instance.get();
        // The size is read afresh at each switch, with portrait standing in when there is no
        // export controller. If the size has no player the flag is skipped, but the index still
        // moves on.
        if (Animator* player = animator_for(state ? state->CurrentSize : "0")) {
            player->set_bool("Image" + std::to_string(static_cast<int>(sequence.CurrentImage)),
                             true);
        }
        sequence.CurrentImage += 1;
    }
    sequence.Counter += time.delta_time;
}

}  // namespace tavo
