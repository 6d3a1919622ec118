/*
 * Connects the cameras, render targets and pictures on screen for the chosen size and video
 * quality. Start first makes the targets that the scene left empty and then applies the settings
 * held in the state record. The lookup methods turn an orientation and a quality index into one of
 * the many fields, and the other methods work through them. Problems while applying the settings
 * are logged and not passed on to the caller.
 */
#include "template/texture_add.hpp"

#include <optional>
#include <stdexcept>
#include <string>

#include "app/export_controller.hpp"
#include "platform/core/engine.hpp"

namespace tavo {

void TextureAdd::describe(Describer<TextureAdd>& d) {
    d.TAVO_FIELD(_Portrait_720)
        .TAVO_FIELD(_Portrait_480)
        .TAVO_FIELD(_Portrait_360)
        .TAVO_FIELD(_Landscape_720)
        .TAVO_FIELD(_Landscape_480)
        .TAVO_FIELD(_Landscape_360)
        .TAVO_FIELD(_Square_720)
        .TAVO_FIELD(_Square_480)
        .TAVO_FIELD(_Square_360)
        .TAVO_FIELD(_Strechar_720)
        .TAVO_FIELD(_Strechar_480)
        .TAVO_FIELD(_Strechar_360)
        .TAVO_FIELD(MainCamera)
        .TAVO_FIELD(_FinalOutPutCamera)
        .TAVO_FIELD(_720)
        .TAVO_FIELD(_480)
        .TAVO_FIELD(_360)
        .TAVO_FIELD(_PortraitFinalOutPut_720)
        .TAVO_FIELD(_PortraitFinalOutPut_480)
        .TAVO_FIELD(_PortraitFinalOutPut_360)
        .TAVO_FIELD(_LandscapeFinalOutPut_720)
        .TAVO_FIELD(_LandscapeFinalOutPut_480)
        .TAVO_FIELD(_LandscapeFinalOutPut_360)
        .TAVO_FIELD(_SquareFinalOutPut_720)
        .TAVO_FIELD(_SquareFinalOutPut_480)
        .TAVO_FIELD(_SquareFinalOutPut_360)
        .TAVO_FIELD(_Preview_PortraitFinalOutPut)
        .TAVO_FIELD(_Preview_LandscapeFinalOutPut)
        .TAVO_FIELD(_Preview_SquareFinalOutPut);
}

void TextureAdd::Awake() {
    instance = this;
    engine().set_time_scale(1);
}

// Clears the shared pointer if it still names this object. When a newer one has already registered
// itself in Awake, destroying the older one must not remove it.
void TextureAdd::OnDestroy() {
    if (instance.get() == this) {
        instance.reset();
    }
}

// The order matters: ApplyQuality hands a target to the camera, so the missing ones have to be
// made first.
void TextureAdd::Start() {
    make_missing_targets();
    ApplyQuality();
}

// Each row runs from 720 down to 360 and has to match the order of qualities, because the index
// comes from there. Index 1 with square gives _Square_480. The assertion catches a change in the
// number of qualities, and at() throws for an index outside the row.
Ref<RenderTexture>& TextureAdd::target(Orientation orientation, int quality_index) {
    static_assert(qualities.size() == 3);
    std::array<Ref<RenderTexture>*, 3> row;
    switch (orientation) {
        case Orientation::portrait:
            row = {&_Portrait_720, &_Portrait_480, &_Portrait_360};
            break;
        case Orientation::landscape:
            row = {&_Landscape_720, &_Landscape_480, &_Landscape_360};
            break;
        case Orientation::square:
            row = {&_Square_720, &_Square_480, &_Square_360};
            break;
        case Orientation::stretcher:
            row = {&_Strechar_720, &_Strechar_480, &_Strechar_360};
            break;
    }
    return *row.at(static_cast<std::size_t>(quality_index));
}

Ref<RawImage>& TextureAdd::final_output(Orientation orientation, int quality_index) {
    std::array<Ref<RawImage>*, 3> row;
    switch (orientation) {
        case Orientation::portrait:
        // The stretcher has no output pictures of its own and shares those of portrait.
        case Orientation::stretcher:
            row = {&_PortraitFinalOutPut_720, &_PortraitFinalOutPut_480, &_PortraitFinalOutPut_360};
            break;
        case Orientation::landscape:
            row = {&_LandscapeFinalOutPut_720, &_LandscapeFinalOutPut_480,
                   &_LandscapeFinalOutPut_360};
            break;
        case Orientation::square:
            row = {&_SquareFinalOutPut_720, &_SquareFinalOutPut_480, &_SquareFinalOutPut_360};
            break;
    }
    return *row.at(static_cast<std::size_t>(quality_index));
}

Ref<RawImage>& TextureAdd::preview_picture(Orientation orientation) {
    switch (orientation) {
        case Orientation::landscape:
            return _Preview_LandscapeFinalOutPut;
        case Orientation::square:
            return _Preview_SquareFinalOutPut;
        case Orientation::portrait:
        case Orientation::stretcher:
            break;
    }
    return _Preview_PortraitFinalOutPut;
}

namespace {

// Turns a quality such as 480 into its position in qualities, the index used by target and
// final_output. An unlisted value gives nullopt, which the callers report as an error.
std::optional<int> quality_index_of(int quality) {
    for (std::size_t i = 0; i < TextureAdd::qualities.size(); ++i) {
        if (TextureAdd::qualities[i] == quality) {
            return static_cast<int>(i);
        }
    }
    return std::nullopt;
}

void set_active(const Ref<GameObject>& object, bool active) {
    if (GameObject* target = object.get()) {
        target->set_active(active);
    }
}

// A picture is switched through the game object it sits on; an empty reference is ignored.
void set_active(const Ref<RawImage>& picture, bool active) {
    if (RawImage* target = picture.get()) {
        target->game_object().set_active(active);
    }
}

// The stretcher is left out on purpose: it shares portrait's pictures, so a pass for it in
// ApplyQuality would turn off again what the pass for portrait had just turned on.
constexpr std::array<TextureAdd::Orientation, 3> shown_orientations{
    TextureAdd::Orientation::portrait, TextureAdd::Orientation::landscape,
    TextureAdd::Orientation::square};

}  // namespace

// Scenes cannot carry render targets as data, so the ones the scene leaves empty are made here,
// at the recorded size of their orientation and quality (the stretcher at the 9:16 size).
void TextureAdd::make_missing_targets() {
    struct Row {
        Orientation orientation;
        SizeCode code;
        const char* name;
    };
    constexpr std::array<Row, 4> rows{{
        {Orientation::portrait, SizeCode::portrait, "_Portrait_"},
        {Orientation::landscape, SizeCode::landscape, "_Landscape_"},
        {Orientation::square, SizeCode::square, "_Square_"},
        {Orientation::stretcher, SizeCode::portrait, "_Strechar_"},
    }};
    for (auto [orientation, code, name] : rows) {
        for (std::size_t q = 0; q < qualities.size(); ++q) {
            Ref<RenderTexture>& field = target(orientation, static_cast<int>(q));
            // A target supplied by the scene is kept as it is.
            if (field) {
                continue;
            }
            std::optional<PixelSize> size = recorded_size(code, qualities[q]);
            std::unique_ptr<RenderTexture> made =
                RenderTexture::create(size->width, size->height, 100);
            // The pointer is taken before made is moved into owned_, which keeps the target alive
            // from then on. If creation gave nothing, the field stays empty.
            field = made.get();
            if (made) {
                made->set_name(name + std::to_string(qualities[q]));
                owned_.push_back(std::move(made));
            }
        }
    }
}

// Size and quality are both checked before anything is changed, so an unknown value leaves the
// cameras and pictures as they were.
void TextureAdd::ApplyQuality() {
    try {
        ExportController* record = ExportController::instance.get();
        if (!record) {
            throw std::runtime_error("no state record");
        }
        std::optional<SizeCode> code = parse_size_code(record->CurrentSize);
        if (!code) {
            throw std::runtime_error("unknown size code \"" + record->CurrentSize + "\"");
        }
        // This size has no targets or pictures here, so the present setup stays and nothing is
        // logged.
        if (*code == SizeCode::insta_portrait) {
            return;
        }
        std::optional<int> quality = quality_index_of(record->VideoQuality);
        if (!quality) {
            throw std::runtime_error("unknown quality " + std::to_string(record->VideoQuality));
        }
        // The 4:5 size has already returned above, which leaves square as the last case.
        Orientation chosen = *code == SizeCode::portrait    ? Orientation::portrait
                             : *code == SizeCode::landscape ? Orientation::landscape
                                                            : Orientation::square;
        Ref<RenderTexture> chosen_target = target(chosen, *quality);
        MainCamera->targetTexture = chosen_target;
        std::array<const Ref<GameObject>*, 3> quality_objects{&_720, &_480, &_360};
        // One quality object stays on: index 1 turns _480 on and _720 and _360 off.
        for (std::size_t q = 0; q < qualities.size(); ++q) {
            set_active(*quality_objects[q], static_cast<int>(q) == *quality);
        }
        for (Orientation orientation : shown_orientations) {
            // Works on the row of the chosen quality alone. For portrait at index 1,
            // _PortraitFinalOutPut_480 goes on, while the landscape and square pictures of 480 go
            // off.
            set_active(final_output(orientation, *quality), orientation == chosen);
            set_active(preview_picture(orientation), orientation == chosen);
        }
        // The preview shows the same target that the main camera draws into, so it follows the
        // camera without a copy.
        preview_picture(chosen)->texture = chosen_target.get();
    } catch (const std::exception& failure) {
        log(std::string("Failed To Set Export Texture === ") + failure.what());
    }
}

// Sends the final camera, not the main one, into the stretcher target of the current quality. A
// missing state record counts as an unknown quality and is logged, with the camera left unchanged.
void TextureAdd::PointFinalOutputAtStretcher() {
    try {
        ExportController* record = ExportController::instance.get();
        std::optional<int> quality =
            record ? quality_index_of(record->VideoQuality) : std::optional<int>();
        if (!quality) {
            throw std::runtime_error("unknown quality");
        }
        _FinalOutPutCamera->targetTexture = target(Orientation::stretcher, *quality);
    } catch (const std::exception& failure) {
        log(std::string("Failed To Set Export Texture === ") + failure.what());
    }
}

}  // namespace tavo
