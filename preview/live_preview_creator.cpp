/*
 * Builds the catalogues of filters, transitions and video effects that the user browses, and
 * passes the choice on. For filters and transitions each entry gets its own off-screen stage,
 * whose camera draws a live copy into a small render target that the entry's button shows; video
 * effects show a thumbnail instead. One catalogue is built at a time, since every build first
 * clears the lists, stages and targets of the last. The photos are then put on the copies, and the
 * stage cameras run only while the matching panel is open. A press on a button raises the loading
 * state and stores the chosen index on the export controller.
 */
#include "preview/live_preview_creator.hpp"

#include <array>
#include <charconv>
#include <optional>
#include <stdexcept>

#include "app/android_host.hpp"
#include "app/export_controller.hpp"
#include "app/peer_finder.hpp"
#include "platform/anim/animator.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/log.hpp"
#include "platform/core/reflection.hpp"
#include "platform/visuals/camera.hpp"
#include "platform/visuals/canvas.hpp"
#include "platform/visuals/ui_components.hpp"
#include "template/filter_data.hpp"
#include "template/multiple_image_manager.hpp"
#include "template/set_resolution.hpp"
#include "template/template_loader.hpp"

namespace tavo {

// The folders below reach the catalogues through `PreviewCatalogue`.
const PeerOf<PreviewCatalogue, LivePreviewCreator> catalogue_peer;

namespace {

constexpr const char* failure_prefix = "Live Preview Error === ";
// The stages stand in a row at this height, each one further along x.
constexpr float stage_y = -1000;
// The step along x from one stage to the next, the same number as the rect_width of each size
// code. With CurrentXPos at 0 the stages stand at x = 0, 720, 1440 and so on.
constexpr int stage_spacing = 720;
constexpr int target_depth_bits = 100;

// The target is a fifth of the rectangle in both directions, which keeps the aspect and makes a
// long catalogue cheaper to draw: 720 x 1280 goes to 144 x 256, 720 x 900 to 144 x 180. A new size
// must keep the two aspects equal, or the picture on the button no longer matches the rectangle.
struct StageSize {
    int target_width;
    int target_height;
    float rect_width;
    float rect_height;
};

// The render target and the live copy's rectangle of a size code; none for "3" and others.
std::optional<StageSize> stage_size(const std::string& size) {
    if (size == "0") {
        return StageSize{144, 256, 720, 1280};
    }
    if (size == "1") {
        return StageSize{144, 180, 720, 900};
    }
    if (size == "2") {
        return StageSize{144, 144, 720, 720};
    }
    return std::nullopt;
}

// The same three codes that stage_size knows. Buttons and transition variants are looked up by the
// digit, so a new code needs a place in those arrays in build_live_catalogue as well as here and
// in stage_size.
bool served_size(const std::string& size) {
    return size == "0" || size == "1" || size == "2";
}

// Empty when there is no export controller. No size code is empty, so served_size then says no and
// mark_button does nothing.
std::string current_size() {
    ExportController* state = ExportController::instance.get();
    return state ? state->CurrentSize : std::string();
}

// A child by position, then its child by position, and so on; null when one is missing.
GameObject* descendant(GameObject* object, std::initializer_list<std::size_t> path) {
    // The path is walked from the object down: {1, 0} takes children()[1] and then its
    // children()[0]. A null start or a step past the last child ends the walk with null, so
    // callers may pass an empty ref's pointer and need to test only the result.
    for (std::size_t index : path) {
        if (!object || index >= object->children().size()) {
            return nullptr;
        }
        object = object->children()[index].get();
    }
    return object;
}

// The stage parts: child 0 the camera, child 1 the canvas, its child 0 the copy's rectangle.
GameObject* stage_camera_object(GameObject* stage) {
    return descendant(stage, {0});
}
GameObject* stage_canvas(GameObject* stage) {
    return descendant(stage, {1});
}
GameObject* stage_rect(GameObject* stage) {
    return descendant(stage, {1, 0});
}

// Button parts: the picture, the select control, the name, the border, the new-item badge.
GameObject* button_picture(GameObject* button) {
    return descendant(button, {0, 0, 0});
}
GameObject* button_select(GameObject* button) {
    return descendant(button, {0, 2});
}
GameObject* button_label(GameObject* button) {
    return descendant(button, {1, 0, 0});
}
GameObject* button_border(GameObject* button) {
    return descendant(button, {2});
}
GameObject* button_badge(GameObject* button) {
    return descendant(button, {3});
}

template <class T>
T* kind_of(Object* object) {
    if (!object) {
        return nullptr;
    }
    // The object itself is tried first; only when it is not a T is it asked for its T side through
    // as_kind. That lets one photo object serve both sprite and texture slots where it can offer
    // both. Null in gives null out.
    if (auto* typed = dynamic_cast<T*>(object)) {
        return typed;
    }
    return dynamic_cast<T*>(object->as_kind(typeid(T)));
}

// A user photo into a picture slot: an image shows it as a sprite, a raw image as a texture.
void show_photo(Component* slot, Object* photo) {
    // The slot's type decides which form of the photo is needed. When the photo has no such form,
    // or the slot is neither kind of image, the slot keeps the picture it had.
    if (auto* image = dynamic_cast<Image*>(slot)) {
        if (Sprite* sprite = kind_of<Sprite>(photo)) {
            image->sprite = sprite;
        }
    } else if (auto* raw = dynamic_cast<RawImage*>(slot)) {
        if (Texture2D* texture = kind_of<Texture2D>(photo)) {
            raw->texture = Ref<Object>(texture);
        }
    }
}

void show_photo(const ComponentList& slots, Object* photo) {
    for (const Ref<Component>& slot : slots) {
        show_photo(slot.get(), photo);
    }
}

// Switches off and destroys what the refs still point to, then empties the list. Refs that are
// already null, such as the gaps left by failed entries, are skipped. A copy is held by two lists
// and also hangs under a stage, so ClearAll can meet the same object more than once.
void destroy_all(Engine& engine, std::vector<Ref<GameObject>>& objects) {
    for (const Ref<GameObject>& each : objects) {
        if (GameObject* object = each.get()) {
            object->set_active(false);
            engine.destroy(*object);
        }
    }
    objects = {};
}

std::optional<int> parse_index(const std::string& text) {
    int value = 0;
    // The whole text must be a number: "12" gives 12, while "12a", " 12", "+12", the empty text
    // and a value too large for int give none. "-1" does parse, so the range check stays with the
    // OnSelect methods.
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) {
        return std::nullopt;
    }
    return value;
}

// Marks the loader as busy and sets the engine's time scale to 1, whatever it was before. The time
// scale is set even when there is no loader.
void set_loading(Engine& engine) {
    if (TemplateLoader* loader = TemplateLoader::instance.get()) {
        loader->IsDataLoading = true;
    }
    engine.set_time_scale(1);
}

// Does nothing when there is no preview editor or it has no loading panel; choosing an entry goes
// on all the same.
void show_loading_panel() {
    if (PreviewEditor* controller = find_peer<PreviewEditor>()) {
        if (GameObject* panel = controller->part(PreviewPart::loading_panel).get()) {
            panel->set_active(true);
        }
    }
}

}  // namespace

void FilterList::describe(Describer<FilterList>& d) {
    d.TAVO_FIELD(FilterName, "the filter's name in the catalogue")
        .TAVO_FIELD(Filter, "the filter's object template")
        .TAVO_FIELD(isNew, "the catalogue marks it as new");
}

void TransitionList::describe(Describer<TransitionList>& d) {
    d.TAVO_FIELD(TransitionName, "the transition's name in the catalogue")
        .TAVO_FIELD(Transition, "the transition's object template")
        .TAVO_FIELD(isNew, "the catalogue marks it as new");
}

void VideoEffectList::describe(Describer<VideoEffectList>& d) {
    d.TAVO_FIELD(VideoEffectName, "the video effect's name in the catalogue")
        .TAVO_FIELD(VideoEffect, "the video effect's object template")
        .TAVO_FIELD(Thumb, "the video effect's thumbnail")
        .TAVO_FIELD(isNew, "the catalogue marks it as new");
}

// The method names below are string literals, so renaming a method in C++ leaves its registered
// name as it was. The registered methods all take text: the catalogue index comes as decimal
// digits and is parsed in the LoadWithID methods.
void LivePreviewCreator::describe(Describer<LivePreviewCreator>& d) {
    using Self = LivePreviewCreator;
    d.TAVO_FIELD(FilterList, "the filter catalogue, in index order")
        .TAVO_FIELD(InstantiatedFilterList, "the live copies of the filters")
        .TAVO_FIELD(LiveFilterList, "the live copies of the filters, as the buttons show them")
        .TAVO_FIELD(LiveFilterButtonList, "the filter buttons, index = catalogue index")
        .TAVO_FIELD(TransitionList, "the transition catalogue, in index order")
        .TAVO_FIELD(InstantiatedTransitionList, "the live copies of the transitions")
        .TAVO_FIELD(LiveTransitionList,
                    "the live copies of the transitions, as the buttons show them")
        .TAVO_FIELD(LiveTransitionButtonList, "the transition buttons, index = catalogue index")
        .TAVO_FIELD(VideoEffectList, "the video-effect catalogue, in index order")
        .TAVO_FIELD(InstantiatedVideoEffectList, "kept empty")
        .TAVO_FIELD(LiveVideoEffectList, "the video effects' live previews")
        .TAVO_FIELD(LiveVideoEffectButtonList, "the video-effect buttons, index = catalogue index")
        .TAVO_FIELD(LivePreviewContainer, "object template of one live picture's off-screen stage")
        .TAVO_FIELD(CurrentXPos, "x position of the next stage")
        .TAVO_FIELD(ThemeContainer_Portrait, "button template for filters and transitions at 9:16")
        .TAVO_FIELD(ThemeContainer_InstaPortrait,
                    "button template for filters and transitions at 4:5")
        .TAVO_FIELD(ThemeContainer_Square, "button template for filters and transitions at 1:1")
        .TAVO_FIELD(ThemeContainer_Video, "button template for video effects")
        .TAVO_FIELD(ThemePreviewParent, "the strip that holds the buttons")
        .TAVO_FIELD(LivePreviewList, "the stages of the open catalogue")
        .TAVO_FIELD(FilterSelectPanel, "the filter catalogue's panel")
        .TAVO_FIELD(TransitionSelectPanel, "the transition catalogue's panel")
        .TAVO_FIELD(VideoEffectSelectPanel, "the video-effect catalogue's panel")
        .method("ActivateFilterSelector", &Self::ActivateFilterSelector,
                "opens the filter catalogue with its live previews", "ignored")
        .method("ActivateTransitionSelector", &Self::ActivateTransitionSelector,
                "opens the transition catalogue with its live previews", "ignored")
        .method("ActivateVideoEffectSelector", &Self::ActivateVideoEffectSelector,
                "opens the video-effect catalogue with its live previews", "ignored")
        .method("LoadFilterWithID", &Self::LoadFilterWithID,
                "applies the filter of that catalogue index to the single photo",
                "catalogue index, decimal")
        .method("LoadTransitionWithID", &Self::LoadTransitionWithID,
                "applies the transition of that catalogue index to the photos",
                "catalogue index, decimal")
        .method("LoadVideoEffectWithID", &Self::LoadVideoEffectWithID,
                "applies the video effect of that catalogue index", "catalogue index, decimal");
}

void LivePreviewCreator::Awake() {
    // The last creator to wake becomes the shared instance.
    instance = this;
}

void LivePreviewCreator::Start() {
    // The close handlers live in buttons that may outlast this object, so they hold a Ref and test
    // it on each press instead of keeping a bare this.
    Ref<LivePreviewCreator> self(this);
    // Replaces the handler of the panel's child named "CloseButton". A missing panel, child or
    // Button component is passed over, and that panel then has no close handler from here.
    auto wire = [](const Ref<GameObject>& panel, std::function<void()> close) {
        GameObject* control = panel ? panel->find_child("CloseButton") : nullptr;
        if (Button* button = control ? control->get_component<Button>() : nullptr) {
            button->onClick = std::move(close);
        }
    };
    auto close_photo_panel = [self] {
        if (LivePreviewCreator* creator = self.get()) {
            creator->DeactivateFilterOrTransitions();
        }
    };
    // Both photo panels share one handler. Which of them it closes depends on the export
    // controller's mode, not on the button that was pressed.
    wire(FilterSelectPanel, close_photo_panel);
    wire(TransitionSelectPanel, close_photo_panel);
    wire(VideoEffectSelectPanel, [self] {
        if (LivePreviewCreator* creator = self.get()) {
            creator->DeactivateVideoEffectSelector();
        }
    });
    // Brings the strip in line with the panels as the scene left them: with none open at the
    // start, the strip is hidden.
    show_strip_with_panels();
}

void LivePreviewCreator::OnDestroy() {
    // Only the creator that is still registered clears the instance, so one that is destroyed late
    // does not remove its successor.
    if (instance.get() == this) {
        instance.reset();
    }
    targets_.clear();
}

// ---- clearing and building ----------------------------------------------------------------

namespace {

// The catalogue's template number `index`, or null when there is none.
template <class Entry, class Member>
ObjectTemplate* catalogue_template(const std::vector<Entry>& entries, int index, Member member) {
    // With three entries the indices 0 to 2 are valid, and -1 or 3 gives null. An entry whose
    // template is not set gives null too, so callers cannot tell the two cases apart.
    if (index < 0 || static_cast<std::size_t>(index) >= entries.size()) {
        return nullptr;
    }
    return (entries[static_cast<std::size_t>(index)].*member).get();
}

}  // namespace

ObjectTemplate* LivePreviewCreator::filter_template(int index) {
    // Inside this class the name FilterList means the data member, which hides the entry type of
    // the same name. The tavo:: prefix is needed to reach the type.
    return catalogue_template(FilterList, index, &tavo::FilterList::Filter);
}

ObjectTemplate* LivePreviewCreator::transition_template(int index) {
    return catalogue_template(TransitionList, index, &tavo::TransitionList::Transition);
}

void LivePreviewCreator::ClearAll() {
    Engine& engine = this->engine();
    // Stages first: switched off before they go, so no camera draws from a freed target.
    destroy_all(engine, LivePreviewList);
    destroy_all(engine, InstantiatedFilterList);
    destroy_all(engine, LiveFilterList);
    destroy_all(engine, LiveFilterButtonList);
    destroy_all(engine, InstantiatedTransitionList);
    destroy_all(engine, LiveTransitionList);
    destroy_all(engine, LiveTransitionButtonList);
    destroy_all(engine, InstantiatedVideoEffectList);
    destroy_all(engine, LiveVideoEffectList);
    destroy_all(engine, LiveVideoEffectButtonList);
    // The targets go after the stages and buttons that use them. The cameras get only the bare
    // pointer of a target, and targets_ is what keeps it alive.
    targets_.clear();
    // With no stages recorded, opening a panel turns on no cameras until the next build.
    // CurrentXPos is not set back, so the stages of the next build stand further along the row.
    stages_ = Stages::none;
}

void LivePreviewCreator::GenerateLivePreviewForFilter(const std::string& size) {
    // build_live_catalogue only appends to its lists, so they must be empty before it runs or a
    // button's position would no longer be its catalogue index.
    ClearAll();
    build_live_catalogue(true, size);
}

void LivePreviewCreator::GenerateLivePreviewForTransition(const std::string& size) {
    ClearAll();
    build_live_catalogue(false, size);
}

// Builds one entry per pass of the loop, for filters or transitions. A failure is caught inside
// the pass, so one broken entry costs only itself. The copy lists and the button list get exactly
// one element per entry for the served sizes, an empty ref where something failed, because other
// code finds entries by position.
void LivePreviewCreator::build_live_catalogue(bool filters, const std::string& size) {
    Scene* scene = game_object().scene();
    ObjectTemplate* stage_template = LivePreviewContainer.get();
    if (!scene) {
        return;
    }
    // Records whose stages fill LivePreviewList; the Activate methods check it before they turn
    // cameras on.
    stages_ = filters ? Stages::filters : Stages::transitions;
    std::optional<StageSize> dimensions = stage_size(size);
    // The fallback reference is a 9:16 screen as wide as the real one: a width of 1080 gives a
    // height of 1080 * 177.778 / 100, about 1920. The layout's own 9:16 size replaces it when
    // there is a SetResolution.
    Vec2 reference{static_cast<float>(engine().screen.width),
                   static_cast<float>(engine().screen.width) * 177.778f / 100};
    if (SetResolution* layout = SetResolution::instance.get()) {
        reference = layout->Native_9_16;
    }
    // The order follows the size codes "0", "1" and "2", because the digit is used as the index in
    // step 5.
    const Ref<ObjectTemplate>* buttons[] = {&ThemeContainer_Portrait, &ThemeContainer_InstaPortrait,
                                            &ThemeContainer_Square};
    std::size_t count = filters ? FilterList.size() : TransitionList.size();
    auto& copies = filters ? LiveFilterList : LiveTransitionList;
    auto& instantiated = filters ? InstantiatedFilterList : InstantiatedTransitionList;
    auto& button_list = filters ? LiveFilterButtonList : LiveTransitionButtonList;
    Ref<LivePreviewCreator> self(this);
    for (std::size_t i = 0; i < count; ++i) {
        const std::string& name =
            filters ? FilterList[i].FilterName : TransitionList[i].TransitionName;
        ObjectTemplate* entry =
            filters ? FilterList[i].Filter.get() : TransitionList[i].Transition.get();
        bool is_new = filters ? FilterList[i].isNew : TransitionList[i].isNew;
        // Declared outside the try so that the handler can tell whether a copy was made and step 5
        // can use the target even after a failure.
        Ref<GameObject> stage_ref, copy_ref;
        std::shared_ptr<RenderTexture> target;
        try {
            // 1. The stage, far from the preview.
            if (!stage_template) {
                throw std::runtime_error("no stage template");
            }
            GameObject& stage = stage_template->instantiate(
                *scene, Vec3{static_cast<float>(CurrentXPos), stage_y, 0}, Vec3{});
            stage_ref = &stage;
            // Listed before the checks below, so a stage whose entry fails later is still
            // destroyed by ClearAll. A stage that could not be made at all leaves no gap here, so
            // positions in this list need not match catalogue indices.
            LivePreviewList.push_back(stage_ref);
            GameObject* camera_object = stage_camera_object(&stage);
            GameObject* rect = stage_rect(&stage);
            if (!camera_object || !rect) {
                throw std::runtime_error("the stage template lacks its camera or its rectangle");
            }
            // The camera stays off until the panel opens, so a catalogue nobody looks at costs no
            // drawing.
            camera_object->set_active(false);
            // The place in the row counts as used only once the stage has proved complete; after a
            // faulty stage the next one takes the same x.
            CurrentXPos += stage_spacing;

            // 2. The live copy, stretched over the rectangle.
            if (!entry) {
                throw std::runtime_error("'" + name + "' has no template");
            }
            GameObject& copy = entry->instantiate(*scene, rect);
            copy_ref = &copy;
            copy.transform.local_position = {};
            copy.transform.local_rotation = {};
            copy.transform.local_scale = {1, 1, 1};
            copy.has_rect = true;
            // Anchors at opposite corners with no size_delta tie the copy's size to its parent.
            // That is why the rectangle can get its own size afterwards, in step 3.
            copy.rect.anchor_min = {0, 0};
            copy.rect.anchor_max = {1, 1};
            copy.rect.anchored_position = {};
            copy.rect.size_delta = {};
            // Both lists hold the same copy, not two copies, and must grow together.
            instantiated.push_back(copy_ref);
            copies.push_back(copy_ref);
            if (filters) {
                // Filter copies start switched off and are switched on and off with their panel.
                // Transition copies stay on, and only their cameras follow the panel.
                copy.set_active(false);
            }

            // 3. The render target and the rectangle of the size.
            if (dimensions) {
                std::unique_ptr<RenderTexture> made = RenderTexture::create(
                    dimensions->target_width, dimensions->target_height, target_depth_bits);
                // When no target can be made the entry goes on without one, and its button gets no
                // picture.
                if (made) {
                    made->set_name("LivePreview_" + std::to_string(i));
                    target = std::move(made);
                    // The local pointer ends with this pass of the loop, so this list is what
                    // keeps the texture alive for the camera until ClearAll or OnDestroy.
                    targets_.push_back(target);
                }
                rect->has_rect = true;
                rect->rect.size_delta = {dimensions->rect_width, dimensions->rect_height};
                if (Camera* camera = camera_object->get_component<Camera>()) {
                    camera->targetTexture = target.get();
                }
                if (GameObject* canvas = stage_canvas(&stage)) {
                    if (auto* scaler = canvas->get_component<CanvasScaler>()) {
                        scaler->referenceResolution = reference;
                    }
                }
            }

            // 4. The variant of the size.
            if (filters) {
                if (auto* data = copy.get_component<FilterData>()) {
                    data->show_variant(size);
                }
            } else if (auto* manager = copy.get_component<MultipleImageManager>();
                       manager && served_size(size)) {
                // Listed in the order of the size codes, so v is the code: for size "1" the second
                // object is switched on and the other two off. For a size that is not served the
                // variants stay as the template has them.
                GameObject* variants[] = {manager->PortraitObject.get(),
                                          manager->InstaPortraitObject.get(),
                                          manager->SquareObject.get()};
                for (int v = 0; v < 3; ++v) {
                    if (variants[v]) {
                        variants[v]->set_active(size == std::to_string(v));
                    }
                }
            }
        } catch (const std::exception& failure) {
            // The text names the kind and the index, for example "Live Preview Error === filter 4:
            // no stage template". Without a stage template each entry logs such a line.
            log(std::string(failure_prefix) + (filters ? "filter " : "transition ") +
                std::to_string(i) + ": " + failure.what());
            // After a failure in step 3 or 4 the copy is already in both lists. A second push
            // would shift each later entry by one.
            if (!copy_ref) {
                // The lists keep their catalogue order: the missing copy stays a gap.
                instantiated.push_back({});
                copies.push_back({});
            }
        }

        // 5. The button.
        if (!served_size(size)) {
            continue;
        }
        // The index is captured by value, as each handler must remember its own entry after the
        // loop has moved on.
        int index = static_cast<int>(i);
        std::function<void()> select = filters ? std::function<void()>([self, index] {
            if (LivePreviewCreator* creator = self.get()) {
                creator->OnSelectFilter(index);
            }
        })
                                               : std::function<void()>([self, index] {
                                                     if (LivePreviewCreator* creator = self.get()) {
                                                         creator->OnSelectTransition(index);
                                                     }
                                                 });
        // served_size has let only "0", "1" or "2" through, so the first character minus '0' is a
        // valid index: "1" picks the second template.
        GameObject* button =
            make_button(*buttons[size[0] - '0'], name, is_new, target.get(), std::move(select));
        // A button that could not be made leaves an empty ref, so the button of entry 5 is still
        // element 5.
        button_list.push_back(button ? Ref<GameObject>(button) : Ref<GameObject>());
    }
    // A panel already open (new photos while the user browses) shows the new live pictures at
    // once, as if it had just opened; else they would stay black until it is opened again.
    const Ref<GameObject>& panel = filters ? FilterSelectPanel : TransitionSelectPanel;
    if (panel && panel->active_self()) {
        // The text argument is not used by either method. They turn the cameras on only because
        // stages_ was set at the top of this method.
        filters ? ActivateFilterSelector("") : ActivateTransitionSelector("");
    }
}

// Video effects need no stage, camera or target: the button shows the entry's thumbnail whatever
// the size, and stages_ stays at none. As with the other catalogues, a failed button leaves a gap.
void LivePreviewCreator::GenerateLivePreviewForVideoEffect(const std::string&) {
    ClearAll();
    Ref<LivePreviewCreator> self(this);
    for (std::size_t i = 0; i < VideoEffectList.size(); ++i) {
        const tavo::VideoEffectList& entry = VideoEffectList[i];
        int index = static_cast<int>(i);
        GameObject* button = make_button(ThemeContainer_Video, entry.VideoEffectName, entry.isNew,
                                         entry.Thumb.get(), [self, index] {
                                             if (LivePreviewCreator* creator = self.get()) {
                                                 creator->OnSelectVideoEffect(index);
                                             }
                                         });
        LiveVideoEffectButtonList.push_back(button ? Ref<GameObject>(button) : Ref<GameObject>());
    }
}

// Makes one button in the strip and fills in the parts the template has, passing over those it
// lacks. A missing scene, template or strip, or a failed instantiation, is logged and gives null
// instead of an exception, so the caller's loop goes on.
GameObject* LivePreviewCreator::make_button(const Ref<ObjectTemplate>& button_template,
                                            const std::string& name, bool is_new, Object* picture,
                                            std::function<void()> select) {
    Scene* scene = game_object().scene();
    ObjectTemplate* made_from = button_template.get();
    GameObject* parent = ThemePreviewParent.get();
    if (!scene || !made_from || !parent) {
        log(std::string(failure_prefix) + "button '" + name +
            "': " + (!made_from ? "no button template" : "no button strip"));
        return nullptr;
    }
    GameObject* button = nullptr;
    try {
        button = &made_from->instantiate(*scene, parent);
    } catch (const std::exception& failure) {
        log(std::string(failure_prefix) + "button '" + name + "': " + failure.what());
        return nullptr;
    }
    button->transform.local_scale = {1, 1, 1};
    button->transform.local_position = {};
    if (GameObject* shown = button_picture(button)) {
        // A raw image takes the object as it is, which suits a render target. A plain image needs
        // a sprite, and gets none when the picture cannot be had as one.
        if (auto* raw = shown->get_component<RawImage>()) {
            raw->texture = Ref<Object>(picture);
        } else if (auto* image = shown->get_component<Image>()) {
            image->sprite = kind_of<Sprite>(picture);
        }
    }
    if (GameObject* label = button_label(button)) {
        if (auto* text = label->get_component<Text>()) {
            text->text = name;
        } else if (auto* rich = label->get_component<RichText>()) {
            rich->text = name;
        }
    }
    if (GameObject* badge = button_badge(button)) {
        badge->set_active(is_new);
    }
    if (GameObject* control = button_select(button)) {
        // Switched on here whatever state the template left it in, so the entry can be chosen.
        control->set_active(true);
        if (auto* press = control->get_component<Button>()) {
            press->onClick = std::move(select);
        }
    }
    return button;
}

// ---- photos on the live copies -------------------------------------------------------------

void LivePreviewCreator::ApplyUserImageToLiveFilter() {
    // Puts the one photo into each picture slot of each filter copy. All three size variants are
    // filled, not just the one showing, so the variant on show does not matter here. Without a
    // photo the copies keep what they have.
    ExportController* state = ExportController::instance.get();
    Object* photo = state ? state->_UserImage.get() : nullptr;
    if (!photo) {
        return;
    }
    for (const Ref<GameObject>& each : LiveFilterList) {
        GameObject* copy = each.get();
        auto* data = copy ? copy->get_component<FilterData>() : nullptr;
        if (!data) {
            continue;
        }
        for (auto* groups : {&data->_ImageLists_Portrait, &data->_ImageLists_InstaPortrait,
                             &data->_ImageLists_Square}) {
            for (const UserImageList& group : *groups) {
                show_photo(group._Images, photo);
            }
        }
    }
}

void LivePreviewCreator::ApplyUserImageToLiveTransition(const std::vector<float>& DataList) {
    ExportController* state = ExportController::instance.get();
    if (!state) {
        return;
    }
    // Only the pictures of the current size are filled, unlike for filters. With a size other than
    // "0", "1" or "2" the copies are left alone.
    const std::string& size = state->CurrentSize;
    // Up to three values are taken and the rest stay 0: a list of {1.5} gives 1.5, 0, 0, and a
    // fourth value is ignored.
    std::array<float, 3> timing{};
    for (std::size_t i = 0; i < timing.size() && i < DataList.size(); ++i) {
        timing[i] = DataList[i];
    }
    for (const Ref<GameObject>& each : LiveTransitionList) {
        GameObject* copy = each.get();
        auto* manager = copy ? copy->get_component<MultipleImageManager>() : nullptr;
        if (!manager) {
            continue;
        }
        std::vector<ImageData>* groups = size == "0"   ? &manager->_ImageDataPortrait
                                         : size == "1" ? &manager->_ImageDataInstaPortrait
                                         : size == "2" ? &manager->_ImageDataSquare
                                                       : nullptr;
        if (!groups) {
            continue;
        }
        // Photo i goes to picture group i until either list runs out. With five groups and three
        // photos, the last two groups keep the pictures they had.
        for (std::size_t i = 0; i < groups->size() && i < state->_UserImages.size(); ++i) {
            show_photo((*groups)[i]._Image, state->_UserImages[i].get());
        }
        manager->setup(timing);
        if (Animator* player = manager->animator_for(size)) {
            // Starts the animation over from "Image0". The five flags "Image0" to "Image4" are
            // cleared so that none set by an earlier run carries over.
            player->play("Image0", 0);
            manager->stop = false;
            for (int i = 0; i < 5; ++i) {
                player->set_bool("Image" + std::to_string(i), false);
            }
        }
    }
}

// ---- panels ------------------------------------------------------------------------------------

void LivePreviewCreator::set_stage_cameras(bool on) {
    // Switches the camera objects of whichever catalogue was built last, so a caller that turns
    // them on must check stages_ first. Gaps and stages without a camera are skipped.
    for (const Ref<GameObject>& each : LivePreviewList) {
        if (GameObject* camera = stage_camera_object(each.get())) {
            camera->set_active(on);
        }
    }
}

void LivePreviewCreator::ActivateFilterSelector(const std::string&) {
    if (GameObject* panel = FilterSelectPanel.get()) {
        panel->set_active(true);
    }
    // The copies were switched off at build time or when the panel last closed. They go on before
    // the cameras, so the cameras have something to draw.
    for (const Ref<GameObject>& each : LiveFilterList) {
        if (GameObject* copy = each.get()) {
            copy->set_active(true);
        }
    }
    // When the stages belong to the transitions, their cameras stay off: no button in this panel
    // shows their pictures.
    if (stages_ == Stages::filters) {
        set_stage_cameras(true);
    }
    show_strip_with_panels();
}

void LivePreviewCreator::ActivateTransitionSelector(const std::string&) {
    if (GameObject* panel = TransitionSelectPanel.get()) {
        panel->set_active(true);
    }
    // There are no copies to switch on here, because closing this panel stops only the cameras.
    if (stages_ == Stages::transitions) {
        set_stage_cameras(true);
    }
    show_strip_with_panels();
}

void LivePreviewCreator::ActivateVideoEffectSelector(const std::string&) {
    // The buttons show still thumbnails, so there are no cameras to start.
    if (GameObject* panel = VideoEffectSelectPanel.get()) {
        panel->set_active(true);
    }
    show_strip_with_panels();
}

void LivePreviewCreator::show_strip_with_panels() {
    // The three panels share one strip, which is shown while at least one of them is open. Each
    // method that opens or closes a panel must call this afterwards, or the strip stays behind on
    // an empty screen or is missing under an open panel.
    GameObject* strip = ThemePreviewParent.get();
    if (!strip) {
        return;
    }
    bool open = false;
    for (const Ref<GameObject>* panel :
         {&FilterSelectPanel, &TransitionSelectPanel, &VideoEffectSelectPanel}) {
        open = open || ((*panel) && (*panel)->active_self());
    }
    strip->set_active(open);
}

void LivePreviewCreator::close_filter_panel() {
    // Hides the panel and stops the drawing but keeps the stages, copies and targets, so opening
    // it again needs no rebuild. The cameras go off without a look at stages_, since no other
    // panel needs them then.
    if (GameObject* panel = FilterSelectPanel.get()) {
        panel->set_active(false);
    }
    for (const Ref<GameObject>& each : LiveFilterList) {
        if (GameObject* copy = each.get()) {
            copy->set_active(false);
        }
    }
    set_stage_cameras(false);
}

void LivePreviewCreator::close_transition_panel() {
    if (GameObject* panel = TransitionSelectPanel.get()) {
        panel->set_active(false);
    }
    set_stage_cameras(false);
}

void LivePreviewCreator::DeactivateFilterOrTransitions() {
    ExportController* state = ExportController::instance.get();
    // In multi-photo mode the transition panel is the one closed, otherwise the filter panel.
    // Without an export controller it counts as the filter panel.
    if (state && state->_IsMultiTransaction) {
        close_transition_panel();
    } else {
        close_filter_panel();
    }
    show_strip_with_panels();
    activate_footer();
}

void LivePreviewCreator::DeactivateVideoEffectSelector() {
    if (GameObject* panel = VideoEffectSelectPanel.get()) {
        panel->set_active(false);
    }
    show_strip_with_panels();
    activate_footer();
}

void LivePreviewCreator::activate_footer() {
    // The panels have already changed when this is called. A failing host call is therefore only
    // logged, and closing a panel still succeeds.
    try {
        AndroidHost::Call("ActivateFooter", {""});
    } catch (const std::exception& failure) {
        log(std::string("ERROR ActivateFooter === ") + failure.what());
    }
}

// ---- choosing --------------------------------------------------------------------------------

void LivePreviewCreator::OnSelectFilter(int filterIndexNo) {
    // Checked before anything changes, so a bad index leaves the loading state, the loading panel
    // and the stored selection as they were.
    if (filterIndexNo < 0 || static_cast<std::size_t>(filterIndexNo) >= FilterList.size()) {
        log(std::string(failure_prefix) + "no filter " + std::to_string(filterIndexNo));
        return;
    }
    set_loading(engine());
    if (ExportController* state = ExportController::instance.get()) {
        // Stored before the loader is called, so the new index is in place while
        // ChangeImageTemplate runs.
        state->_CurrnetFilterSelctedIndex = filterIndexNo;
    }
    show_loading_panel();
    if (TemplateLoader* loader = TemplateLoader::instance.get()) {
        loader->ChangeImageTemplate(filterIndexNo);
    }
}

void LivePreviewCreator::OnSelectTransition(int transitionIndexNo) {
    if (transitionIndexNo < 0 ||
        static_cast<std::size_t>(transitionIndexNo) >= TransitionList.size()) {
        log(std::string(failure_prefix) + "no transition " + std::to_string(transitionIndexNo));
        return;
    }
    // The same steps as for a filter: first the loading state and its panel, then the index on the
    // controller, and the loader last.
    set_loading(engine());
    show_loading_panel();
    if (ExportController* state = ExportController::instance.get()) {
        state->TransitionID = transitionIndexNo;
    }
    if (TemplateLoader* loader = TemplateLoader::instance.get()) {
        loader->ChangeTemplate(transitionIndexNo);
    }
}

void LivePreviewCreator::OnSelectVideoEffect(int videoEffectIndexNo) {
    if (videoEffectIndexNo < 0 ||
        static_cast<std::size_t>(videoEffectIndexNo) >= VideoEffectList.size()) {
        log(std::string(failure_prefix) + "no video effect " + std::to_string(videoEffectIndexNo));
        return;
    }
    set_loading(engine());
    show_loading_panel();
    if (ExportController* state = ExportController::instance.get()) {
        // The choice is handed over through this field; the loader's change methods are for the
        // other two catalogues.
        state->VideoEffectID = videoEffectIndexNo;
    }
}

void LivePreviewCreator::LoadFilterWithID(const std::string& indexNo) {
    // Text that is not a whole number is dropped without a log line, while a number outside the
    // catalogue reaches OnSelectFilter, which logs it. The two methods below work the same way.
    if (std::optional<int> index = parse_index(indexNo)) {
        OnSelectFilter(*index);
    }
}

void LivePreviewCreator::LoadTransitionWithID(const std::string& indexNo) {
    if (std::optional<int> index = parse_index(indexNo)) {
        OnSelectTransition(*index);
    }
}

void LivePreviewCreator::LoadVideoEffectWithID(const std::string& indexNo) {
    if (std::optional<int> index = parse_index(indexNo)) {
        OnSelectVideoEffect(*index);
    }
}

// ---- marking ---------------------------------------------------------------------------------

void LivePreviewCreator::mark_button(const std::vector<Ref<GameObject>>& buttons, int index) {
    // The order of the tests matters: the element is read only after the index has been found in
    // range. When one of them fails the earlier mark stays, so an entry without a button does not
    // clear the selection.
    if (!served_size(current_size()) || index < 0 ||
        static_cast<std::size_t>(index) >= buttons.size() || !buttons[index]) {
        return;
    }
    PreviewEditor* controller = find_peer<PreviewEditor>();
    // Without a preview editor both sprites are null, and the borders below are then set to no
    // sprite.
    Sprite* unselected = controller ? controller->theme_border(false) : nullptr;
    Sprite* selected = controller ? controller->theme_border(true) : nullptr;
    // Every border is set back first and the chosen one marked last, so the method need not
    // remember the previous choice. Gaps and buttons without a border image are skipped.
    for (const Ref<GameObject>& each : buttons) {
        GameObject* border = button_border(each.get());
        if (auto* image = border ? border->get_component<Image>() : nullptr) {
            image->sprite = unselected;
        }
    }
    GameObject* border = button_border(buttons[index].get());
    if (auto* image = border ? border->get_component<Image>() : nullptr) {
        image->sprite = selected;
    }
}

void LivePreviewCreator::FilterSelector(int filterIndexNo) {
    // ClearAll empties the button lists of all catalogues, so marking an entry of one that is not
    // built now finds no button and changes nothing. This holds for the two methods below as well.
    mark_button(LiveFilterButtonList, filterIndexNo);
}

void LivePreviewCreator::TransitionSelector(int transitionIndexNo) {
    mark_button(LiveTransitionButtonList, transitionIndexNo);
}

void LivePreviewCreator::VideoEffectSelector(int videoEffectIndexNo) {
    mark_button(LiveVideoEffectButtonList, videoEffectIndexNo);
}

}  // namespace tavo
