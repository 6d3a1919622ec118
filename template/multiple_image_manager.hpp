#pragma once
// The root of a multi-photo transition template: a photo group per picture and a sequence that
// switches from photo to photo at a fixed interval derived from the song's length.
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "platform/anim/animator.hpp"
#include "platform/core/component.hpp"
#include "platform/core/game_object.hpp"
#include "template/template_records.hpp"

namespace tavo {

struct ImagesManager {
    static constexpr std::string_view type_name = "ImagesManager";
    int _TotalImages = 0;
    float clipLength = 0;
    float calculateDistance = 0;  // countdown to the next switch, seconds
    float distance = 0;           // interval between switches, seconds
    float CurrentImage = 0;       // index of the next switch
    float Counter = 0;            // seconds since set-up

    static void describe(Describer<ImagesManager>& d);
    void ResetValue() { *this = ImagesManager{}; }
};

class MultipleImageManager : public Behaviour<MultipleImageManager>,
                             public PhotoTemplateSynchronizers {
  public:
    static constexpr std::string_view type_name = "MultipleImageManager";

    ImagesManager _imageManager;
    bool stop = false;
    bool IAmInstantiatedPrefab = false;
    bool DataReceived = false;
    std::vector<ImageData> _ImageDataPortrait;
    Ref<Animator> _AnimatorPortrait;
    Ref<GameObject> PortraitObject;
    std::vector<ImageData> _ImageDataInstaPortrait;
    Ref<Animator> _AnimatorInstaPortrait;
    Ref<GameObject> InstaPortraitObject;
    std::vector<ImageData> _ImageDataSquare;
    Ref<Animator> _AnimatorSquare;
    Ref<GameObject> SquareObject;

    static void describe(Describer<MultipleImageManager>& d);
    void Update() override;

    // [number of photos, song length, seconds per photo].
    void setup(const std::array<float, 3>& list);
    // The animation player of a size code "0".."2"; null for others.
    Animator* animator_for(const std::string& size_code) const;
    // Starts the photo sequence over from the first photo in the player of the size code, its
    // interval spread over `song_length` seconds for `photo_count` photos.
    void restart_sequence(const std::string& size_code, int photo_count, float song_length);
    // The manager of a template object, or null when it is none (or absent).
    static MultipleImageManager* of(GameObject* shown);
};

// [NoOfImages, ClipLength, ClipLength / NoOfImages].
std::array<float, 3> ManageTransaction(int NoOfImages, float ClipLength);

// Fewer than six pictures are repeated in order until there are six (a b → a b a b a b).
template <class Picture>
void pad_to_six(std::vector<Picture>& pictures) {
    if (pictures.empty() || pictures.size() > 5) {
        return;
    }
    for (std::size_t i = 0; pictures.size() < 6; ++i) {
        pictures.push_back(pictures[i]);
    }
}

}  // namespace tavo
