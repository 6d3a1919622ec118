/*
 * Creates the preview's main and user-video render targets and steers cameras and on-screen
 * pictures to them by size code. Start runs CreateRenderTextures, which fills the reference
 * fields, gives each picture its main target and passes the references on to ExportController.
 * SelectSize creates nothing: it re-aims the two cameras and switches pictures, so the targets
 * have to exist before it is useful. Creating and selecting both go through the same three lookup
 * functions, which keeps a size code tied to the same fields on both sides.
 */
#include "template/projector.hpp"

#include "app/export_controller.hpp"
#include "platform/core/engine.hpp"

namespace tavo {

void Projector::describe(Describer<Projector>& d) {
    d.TAVO_FIELD(MainCamera)
        .TAVO_FIELD(VideoCamera)
        .TAVO_FIELD(_myRenderTexture_720X1280)
        .TAVO_FIELD(_myRenderTexture_720X900)
        .TAVO_FIELD(_myRenderTexture_720X720)
        .TAVO_FIELD(_myRenderTexture_1280X720)
        .TAVO_FIELD(_myRenderTexture_720X1280_Video)
        .TAVO_FIELD(_myRenderTexture_720X900_Video)
        .TAVO_FIELD(_myRenderTexture_720X720_Video)
        .TAVO_FIELD(_myRenderTexture_1280X720_Video)
        .TAVO_FIELD(PreviewProjector_720X1280)
        .TAVO_FIELD(PreviewProjector_720X900)
        .TAVO_FIELD(PreviewProjector_720X720)
        .TAVO_FIELD(PreviewProjector_1280X720);
}

void Projector::Awake() {
    instance = this;
}

void Projector::OnDestroy() {
    // If a newer Projector has already put itself here in its Awake, the end of the old one must
    // not clear that reference.
    if (instance.get() == this) {
        instance.reset();
    }
}

void Projector::Start() {
    CreateRenderTextures();
}

// Returns the field itself, not a copy, so CreateRenderTextures can fill it through the same
// lookup SelectSize reads. Landscape leaves the switch and takes the final return, so every path
// yields a field.
Ref<RenderTexture>& Projector::main_target(SizeCode code) {
    switch (code) {
        case SizeCode::portrait:
            return _myRenderTexture_720X1280;
        case SizeCode::insta_portrait:
            return _myRenderTexture_720X900;
        case SizeCode::square:
            return _myRenderTexture_720X720;
        case SizeCode::landscape:
            break;
    }
    return _myRenderTexture_1280X720;
}

Ref<RenderTexture>& Projector::video_target(SizeCode code) {
    switch (code) {
        case SizeCode::portrait:
            return _myRenderTexture_720X1280_Video;
        case SizeCode::insta_portrait:
            return _myRenderTexture_720X900_Video;
        case SizeCode::square:
            return _myRenderTexture_720X720_Video;
        case SizeCode::landscape:
            break;
    }
    return _myRenderTexture_1280X720_Video;
}

Ref<RawImage>& Projector::projection(SizeCode code) {
    switch (code) {
        case SizeCode::portrait:
            return PreviewProjector_720X1280;
        case SizeCode::insta_portrait:
            return PreviewProjector_720X900;
        case SizeCode::square:
            return PreviewProjector_720X720;
        case SizeCode::landscape:
            break;
    }
    return PreviewProjector_1280X720;
}

bool Projector::CreateRenderTextures() {
    // The flag goes up before the first target is made, so a later call returns false even when a
    // creation gave null or the screen has since changed size.
    if (created_) {
        return false;
    }
    created_ = true;
    const Screen& screen = engine().screen;
    std::array<PixelSize, 4> sizes = preview_target_sizes(screen.width, screen.height);
    constexpr std::array<const char*, 4> names{
        "_myRenderTexture_720X1280", "_myRenderTexture_720X900", "_myRenderTexture_720X720",
        "_myRenderTexture_1280X720"};
    for (SizeCode code : all_size_codes) {
        // Both arrays are indexed by the numeric value of the code, so their order must follow the
        // enumerators: index 2 is square and takes the 720X720 name.
        PixelSize size = sizes[static_cast<int>(code)];
        std::string name = names[static_cast<int>(code)];
        for (auto [field, suffix] :
             {std::pair{&main_target(code), ""}, std::pair{&video_target(code), "_Video"}}) {
            std::shared_ptr<RenderTexture> target =
                RenderTexture::create(size.width, size.height, depth_bits);
            *field = target.get();
            // The field was set from the raw pointer and keeps nothing alive; owned_ does that.
            // The move empties target, so it has to come last.
            if (target) {
                target->set_name(name + suffix);  // how a session names it
                owned_.push_back(std::move(target));
            }
        }
        if (RawImage* picture = projection(code).get()) {
            picture->texture = main_target(code).get();
        }
    }
    if (ExportController* record = ExportController::instance.get()) {
        record->_RenderTexture_720X1280 = _myRenderTexture_720X1280;
        record->_RenderTexture_720X900 = _myRenderTexture_720X900;
        record->_RenderTexture_720X720 = _myRenderTexture_720X720;
        record->_RenderTexture_1280X720 = _myRenderTexture_1280X720;
        record->_myRenderTexture_720X1280_Video = _myRenderTexture_720X1280_Video;
        record->_myRenderTexture_720X900_Video = _myRenderTexture_720X900_Video;
        record->_myRenderTexture_720X720_Video = _myRenderTexture_720X720_Video;
        record->_myRenderTexture_1280X720_Video = _myRenderTexture_1280X720_Video;
        // Copying the list shares ownership, which lets the record keep using the targets after
        // this component is gone. The hand-over happens only in the call that makes them, so the
        // record must exist by then.
        record->kept_render_textures = owned_;
    }
    return true;
}

bool Projector::SelectSize(const std::string& code) {
    // Parsed before anything is touched, so an unknown code leaves the record, cameras and
    // pictures as they were.
    std::optional<SizeCode> chosen = parse_size_code(code);
    if (!chosen) {
        log("Unknown size code === " + code);
        return false;
    }
    if (ExportController* record = ExportController::instance.get()) {
        record->CurrentSize = code;
    }
    if (Camera* camera = MainCamera.get()) {
        camera->targetTexture = main_target(*chosen);
    }
    if (Camera* camera = VideoCamera.get()) {
        camera->targetTexture = video_target(*chosen);
    }
    // For square, the 720X720 picture is switched on and the other three off, so two sizes are not
    // shown together.
    for (SizeCode each : all_size_codes) {
        if (RawImage* picture = projection(each).get()) {
            picture->game_object().set_active(each == *chosen);
        }
    }
    return true;
}

}  // namespace tavo
