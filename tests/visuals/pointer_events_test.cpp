// The pointer on small UI trees: what it hits as drawn (canvas kinds, sorting, masks, graphics
// that let it through), and what buttons, sliders, toggles and scroll views do with it.
#include <gtest/gtest.h>

#include <limits>

#include "platform/visuals/canvas.hpp"
#include "platform/visuals/pointer_events.hpp"
#include "platform/visuals/scene_renderer.hpp"
#include "platform/visuals/ui_components.hpp"
#include "platform/visuals/visual_types.hpp"

namespace tavo {
namespace {

// Receives the controls' stored calls.
class Recorder : public Behaviour<Recorder> {
  public:
    // The scene JSON names this component by this string in its "type" entry.
    static constexpr std::string_view type_name = "Recorder";
    // Kept in call order. The recorder is part of the scene, so every load starts with an empty
    // list.
    std::vector<std::string> heard;
    // The controls find the method by the text "Hear" in their stored calls, so that name has to
    // match the "method" entries in the scenes below.
    static void describe(Describer<Recorder>& d) { d.method("Hear", &Recorder::Hear); }
    void Hear(const std::string& text) { heard.push_back(text); }
};

using Kind = PointerEvent::Kind;

// Drives one engine through three steps: load() builds a scene, send() and its helpers deliver
// pointer events, and heard() or component() reads what came of them. Pixel y grows downwards
// while rect units grow upwards from the bottom, so a point u units above the bottom of an overlay
// canvas lies at pixel y 200 - u.
class PointerOnUI : public ::testing::Test {
  protected:
    PointerOnUI() : engine_(Engine::Options{}) {
        engine_.log().set_echo_to_stderr(false);
        engine_.log().add_sink([this](const std::string& line) { log_.push_back(line); });
        // Types have to be registered before load(), which creates components from their type
        // names.
        register_visual_types(engine_.types());
        engine_.types().add<Recorder>();
        // With a 200x200 screen an unscaled overlay canvas has one unit per pixel, which the pixel
        // ranges in this test rely on.
        engine_.screen.width = 200;
        engine_.screen.height = 200;
    }

    // The scene: the recorder (object id 1), then `objects`.
    void load(const std::string& objects) {
        // The recorder is followed by a comma, so `objects` must hold at least one object. Loops
        // call this repeatedly under the same scene name, and each call makes the newly described
        // scene the active one.
        engine_.register_scene("Scene",
                               Json::parse(R"({"objects": [{"id": 1, "name": "Ears", "components": [
                {"type": "Recorder"}]}, )" +
                                           objects + "]}"));
        // A failed ASSERT returns from the function it stands in, which is why load() returns
        // void.
        ASSERT_TRUE(engine_.load_scene("Scene"));
        engine_.step();
    }
    // Returns whether the UI took the event. No scroll amounts are given here, so wheel tests call
    // deliver_pointer_event themselves.
    bool send(Kind kind, float x, float y) { return deliver_pointer_event(engine_, {kind, x, y}); }
    void click(float x, float y) {
        send(Kind::press, x, y);
        send(Kind::release, x, y);
    }
    // Moves in four equal steps, the last of them landing on the release point: a drag from x 140
    // to x 100 passes 130, 120, 110 and 100. The division is done in floats, so uneven distances
    // lose nothing.
    void drag(float from_x, float from_y, float to_x, float to_y) {
        send(Kind::press, from_x, from_y);
        for (int step = 1; step <= 4; ++step) {
            send(Kind::move, from_x + (to_x - from_x) * step / 4,
                 from_y + (to_y - from_y) * step / 4);
        }
        send(Kind::release, to_x, to_y);
    }
    // Looks the recorder up anew on each call, so the answer belongs to the scene loaded last.
    std::vector<std::string> heard() {
        return engine_.active_scene()->find("Ears")->get_component<Recorder>()->heard;
    }
    // `path` is a slash-separated way from a root object, such as "Canvas/Go". It must lead to an
    // object that has a T, because the result is dereferenced.
    template <class T>
    T& component(const std::string& path) {
        GameObject* object = engine_.active_scene()->find(path);
        EXPECT_TRUE(object) << path;
        return *object->get_component<T>();
    }

    Engine engine_;
    std::vector<std::string> log_;
};

// An overlay canvas of 200x200 units holding `children`.
std::string overlay(const std::string& children, const std::string& canvas_fields = "{}",
                    const std::string& name = "Canvas") {
    // `canvas_fields` is a complete JSON object, while `children` is the inside of a list: empty,
    // one object, or several joined by commas. A second canvas in one scene gets its own `name`.
    return R"({"name": ")" + name + R"(", "components": [{"type": "Canvas", "fields": )" +
           canvas_fields + R"(}], "children": [)" + children + "]}";
}

// A 60x40 button at pixels x 20..80, y 140..180 (20 units in from the bottom-left), calling
// the recorder with "go".
std::string go_button(const std::string& button_fields = "", const std::string& children = "") {
    // `button_fields` is written without a trailing comma; one is added only when it is not empty,
    // which keeps the JSON valid either way. The y range comes from 200 - 20 - 40 = 140 and 200 -
    // 20 = 180. Objects in `children` are drawn on the button.
    return R"({"name": "Go", "rect": {"anchor_min": [0, 0], "anchor_max": [0, 0], "pivot": [0, 0],
        "anchored_position": [20, 20], "size_delta": [60, 40]},
        "components": [{"type": "Image"}, {"type": "Button", "fields": {)" +
           button_fields + (button_fields.empty() ? "" : ", ") +
           R"("clickCalls": [{"target": {"$ref": 1}, "method": "Hear", "argument": "go"}]}}],
        "children": [)" +
           children + "]}";
}

// A rectangle over the button's right half (pixels x 50..100).
std::string cover(const std::string& fields = "{}") {
    // It reaches from the bottom up to 100 units, pixels y 100..200, so it spans the button's full
    // height. At y 160, x 60 is under it and x 30 is still bare button.
    return R"({"name": "Cover", "rect": {"anchor_min": [0, 0], "anchor_max": [0, 0], "pivot": [0, 0],
        "anchored_position": [50, 0], "size_delta": [50, 100]},
        "components": [{"type": "Image", "fields": )" +
           fields + "}]}";
}

// Each case loads its own scene, so the recorder holds that case's calls alone.
TEST_F(PointerOnUI, AClickRunsTheButtonsCallsWhereTheButtonIsDrawnAndNowhereElse) {
    // The misses at x 19 and y 139 lie one pixel outside the button's left and top edges. The mask
    // is 50 units wide, so it shows the button at x 30 and hides it at x 60, though the button's
    // own rectangle includes both. A click on the label counts for the button because the label is
    // its child.
    const struct {
        const char* name;
        std::string scene;
        float x, y;
        bool clicked;
    } cases[] = {
        {"inside", overlay(go_button()), 30, 160, true},
        {"left of it", overlay(go_button()), 19, 160, false},
        {"above it", overlay(go_button()), 30, 139, false},
        {"on its label",
         overlay(go_button(
             "",
             R"({"name": "Label", "rect": {"anchor_min": [0, 0], "anchor_max": [1, 1], "size_delta": [0, 0]},
             "components": [{"type": "Text", "fields": {"text": "Go"}}]})")),
         30, 160, true},
        {"not interactable", overlay(go_button(R"("interactable": false)")), 30, 160, false},
        {"under an image drawn after it", overlay(go_button() + "," + cover()), 60, 160, false},
        {"beside that image", overlay(go_button() + "," + cover()), 30, 160, true},
        {"under an image that lets the pointer through",
         overlay(go_button() + "," + cover(R"({"raycastTarget": false})")), 60, 160, true},
        {"under a canvas sorted above it",
         overlay(go_button()) + "," + overlay(cover(), R"({"sortingOrder": 2})", "Top"), 60, 160,
         false},
        {"under a canvas sorted below it",
         overlay(go_button(), R"({"sortingOrder": 3})") + "," +
             overlay(cover(), R"({"sortingOrder": 2})", "Top"),
         60, 160, true},
        {"inside a mask that shows it",
         overlay(R"({"name": "Mask", "rect": {"anchor_min": [0, 0], "anchor_max": [0, 0],
             "pivot": [0, 0], "size_delta": [50, 200]}, "components": [{"type": "RectMask2D"}],
             "children": [)" +
                 go_button() + "]}"),
         30, 160, true},
        {"where a mask hides it",
         overlay(R"({"name": "Mask", "rect": {"anchor_min": [0, 0], "anchor_max": [0, 0],
             "pivot": [0, 0], "size_delta": [50, 200]}, "components": [{"type": "RectMask2D"}],
             "children": [)" +
                 go_button() + "]}"),
         60, 160, false},
        {"inactive",
         overlay(R"({"name": "Off", "active": false, "rect": {}, "children": [)" + go_button() +
                 "]}"),
         30, 160, false},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        load(each.scene);
        click(each.x, each.y);
        // Comparing the whole list also catches a click that runs its call twice.
        EXPECT_EQ(heard(),
                  each.clicked ? std::vector<std::string>{"go"} : std::vector<std::string>{});
    }
}

// The three cases share one loaded scene, so a press left over from one case would show up in the
// next.
TEST_F(PointerOnUI, AClickCountsOnlyWhenPressedAndReleasedOverTheSameButton) {
    load(overlay(go_button()));
    const struct {
        const char* name;
        // All events are at y 160, where the button covers x 20..80; 30 and 70 are on it and 120
        // is beside it.
        float press_x, release_x;
        bool clicked;
    } cases[] = {{"pressed and released on it", 30, 70, true},
                 {"released beside it", 30, 120, false},
                 {"pressed beside it", 120, 30, false}};
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        // The recorder keeps the calls of earlier cases, so only the growth since here is
        // compared.
        std::size_t before = heard().size();
        send(Kind::press, each.press_x, 160);
        // For the last two cases the midpoint is 75, still on the button: passing over it while
        // held must not make a click out of a press that began outside.
        send(Kind::move, (each.press_x + each.release_x) / 2, 160);
        send(Kind::release, each.release_x, 160);
        EXPECT_EQ(heard().size() - before, each.clicked ? 1u : 0u);
    }
}

TEST_F(PointerOnUI, TheEventSaysWhetherTheUITookIt) {
    // The see-through cover reaches x 100 while the button ends at x 80, which leaves a strip
    // where only the cover is drawn.
    load(overlay(go_button() + "," + cover(R"({"raycastTarget": false})")));
    EXPECT_TRUE(send(Kind::press, 30, 160));
    EXPECT_TRUE(send(Kind::release, 30, 160));
    EXPECT_FALSE(send(Kind::press, 150, 20)) << "nothing drawn there";
    EXPECT_FALSE(send(Kind::release, 150, 20));
    EXPECT_FALSE(send(Kind::press, 90, 180)) << "only a graphic that lets the pointer through";
}

// The same click must land where each canvas appears on the screen, and nowhere when its camera
// draws into a texture instead.
TEST_F(PointerOnUI, EveryCanvasKindIsHitWhereItsCameraDrawsIt) {
    // A camera that draws onto the screen (or, where the case says so, into a texture): 10
    // units high, so 20 pixels a unit, centred on the origin.
    const std::string camera = R"(
        {"name": "Eye", "position": [0, 0, -10], "components": [{"id": 50, "type": "Camera",
            "fields": {"orthographicSize": 5}}]})";
    // A camera canvas with a scaler of a 100x100 reference: 2 pixels a unit.
    const std::string on_camera = camera + "," + R"({"name": "OnCamera", "components": [
            {"type": "Canvas", "fields": {"renderMode": 1, "worldCamera": {"$ref": 50}}},
            {"type": "CanvasScaler", "fields": {"uiScaleMode": 1, "referenceResolution": [100, 100]}}],
            "children": [)" + go_button() +
                                  "]}";
    // A world canvas 4x2 units, centred 2 units right of the origin: pixels 100..180 wide,
    // 80..120 high; the button fills it.
    const std::string in_world = camera + "," + R"({"name": "InWorld", "position": [2, 0, 0],
            "rect": {"size_delta": [4, 2]},
            "components": [{"type": "Canvas", "fields": {"renderMode": 2}}],
            "children": [{"name": "Go", "rect": {"anchor_min": [0, 0], "anchor_max": [1, 1], "size_delta": [0, 0]},
              "components": [{"type": "Image"}, {"type": "Button", "fields": {"clickCalls": [
                {"target": {"$ref": 1}, "method": "Hear", "argument": "go"}]}}]}]})";
    // At 2 pixels a unit the button covers x 40..160 and y 80..160, so (41, 121) is just inside
    // its left edge, and (30, 170) would hit only at one pixel a unit. The world canvas is centred
    // at pixel x 100 + 2 * 20 = 140 and reaches 40 pixels to each side, so x 170 is on it and x 90
    // is not.
    const struct {
        const char* name;
        // Refers to the strings above, which outlive the table, so the scenes are not copied per
        // case.
        const std::string& scene;
        float x, y;
        bool clicked;
    } cases[] = {
        {"camera canvas", on_camera, 41, 121, true},
        {"camera canvas, where the unscaled button would be", on_camera, 30, 170, false},
        {"world canvas", in_world, 170, 110, true},
        {"world canvas, beside it", in_world, 90, 110, false},
        {"camera canvas of a camera that draws into a texture", on_camera, 41, 121, false},
        {"world canvas of a camera that draws into a texture", in_world, 170, 110, false},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        load(each.scene);
        // The camera gets a plain pointer, so the texture is owned here and stays alive through
        // the click and the check.
        std::unique_ptr<RenderTexture> texture;
        // The case's name decides: one containing "texture" gets a camera with a target. Renaming
        // a case can therefore change what it tests.
        if (std::string_view(each.name).find("texture") != std::string_view::npos) {
            texture = RenderTexture::create(20, 20, 16);
            component<Camera>("Eye").targetTexture = texture.get();
        }
        click(each.x, each.y);
        EXPECT_EQ(heard().size(), each.clicked ? 1u : 0u);
    }
}

// A slider 100 units wide at pixels x 50..150, y 90..110, from 0 to 20, telling the recorder.
std::string slider(const std::string& fields = "") {
    // `fields` is inserted after the value, so it has to begin with a comma when it is not empty.
    // The fill and handle start at anchor 0.5, matching 10 of 20. The stored call has no argument
    // of its own, so the recorder hears the new value as text.
    return overlay(R"({"name": "Strength", "rect": {"size_delta": [100, 20]},
        "components": [{"type": "Image"}, {"type": "Slider", "fields": {"minValue": 0,
          "maxValue": 20, "value": 10)" +
                   fields + R"(, "fillRect": {"$ref": 71}, "handleRect": {"$ref": 72},
          "valueChangedCalls": [{"target": {"$ref": 1}, "method": "Hear"}]}}],
        "children": [
          {"id": 71, "name": "Fill", "rect": {"anchor_min": [0, 0], "anchor_max": [0.5, 1],
            "size_delta": [0, 0]}},
          {"id": 72, "name": "Handle", "rect": {"anchor_min": [0.5, 0], "anchor_max": [0.5, 1],
            "size_delta": [10, 0]}, "components": [{"type": "Image"}]}]})");
}

// The value follows (x - 50) / 100 * 20: x 75 gives 5, x 125 gives 15, and x 113 gives 12.6, which
// whole numbers turn into 13. Beyond the ends it is held at 0 or 20, so going from x 150 to 190
// announces nothing more. A press at x 100 gives the 10 it already has and is silent too.
TEST_F(PointerOnUI, DraggingASliderSetsItsValueAlongItsTrackAndAnnouncesEachChange) {
    const struct {
        const char* name;
        std::string fields;
        // The last x serves twice, as the final move and as the release.
        std::vector<float> xs;  // press, moves..., release
        float value;
        std::vector<std::string> heard;
    } cases[] = {
        {"pressed on the track", "", {100, 100}, 10, {}},
        {"pressed at a quarter", "", {75, 75}, 5, {"5"}},
        {"dragged to the right end and beyond", "", {100, 125, 150, 190}, 20, {"15", "20"}},
        {"dragged beyond the left end", "", {100, 10}, 0, {"0"}},
        {"whole numbers", R"(, "wholeNumbers": true)", {100, 113}, 13, {"13"}},
        {"not interactable", R"(, "interactable": false)", {100, 60}, 10, {}},
        {"pressed beside it", "", {40, 100}, 10, {}},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        load(slider(each.fields));
        send(Kind::press, each.xs.front(), 100);
        for (std::size_t i = 1; i < each.xs.size(); ++i) {
            // The track ends at y 110 and the moves go to y 115, 130 and 145, so the slider must
            // keep following a drag that has left it.
            send(Kind::move, each.xs[i], 100 + static_cast<float>(i) * 15);  // off the track too
        }
        send(Kind::release, each.xs.back(), 150);
        EXPECT_FLOAT_EQ(component<Slider>("Canvas/Strength").value, each.value);
        EXPECT_EQ(heard(), each.heard);
        // The handle is placed from the value during a step, not by the event itself; a value of 5
        // puts its anchor at 5 / 20 = 0.25.
        engine_.step();
        EXPECT_FLOAT_EQ(engine_.active_scene()->find("Canvas/Strength/Handle")->rect.anchor_min.x,
                        each.value / 20);
    }
}

// A coordinate or scroll amount that is not finite makes the event refused, even in the middle of
// a drag.
TEST_F(PointerOnUI, EventsWithoutAPlaceMoveNothing) {
    load(slider());
    const float nowhere = std::numeric_limits<float>::quiet_NaN();
    // Starts a real drag, so a bad move that got through would have a slider to change.
    EXPECT_TRUE(send(Kind::press, 100, 100));
    EXPECT_FALSE(send(Kind::move, nowhere, 100));
    // The x alone is valid and would set the value to 14, so this shows that one bad coordinate
    // rejects the whole event.
    EXPECT_FALSE(send(Kind::move, 120, std::numeric_limits<float>::infinity()));
    EXPECT_FALSE(deliver_pointer_event(engine_, {Kind::scroll, 100, 100, 0, nowhere}));
    // Ends the drag where it began, which maps to the 10 already set and announces nothing.
    send(Kind::release, 100, 100);
    EXPECT_FLOAT_EQ(component<Slider>("Canvas/Strength").value, 10);
    EXPECT_TRUE(heard().empty());
}

TEST_F(PointerOnUI, AToggleFlipsOnEachClickAndSaysItsState) {
    for (bool interactable : {true, false}) {
        SCOPED_TRACE(interactable ? "interactable" : "not interactable");
        // The check mark starts inactive, like the toggle's state, so the first click is the one
        // that turns it on.
        load(overlay(std::string(R"({"name": "Switch", "rect": {"size_delta": [40, 40]},
            "components": [{"type": "Image"}, {"type": "Toggle", "fields": {"graphic": {"$ref": 81},
              "interactable": )") +
                     (interactable ? "true" : "false") + R"(,
              "valueChangedCalls": [{"target": {"$ref": 1}, "method": "Hear"}]}}],
            "children": [{"id": 81, "name": "Check", "active": false, "rect": {}}]})"));
        click(100, 100);
        // The toggle shows or hides its graphic during a step.
        engine_.step();
        // One comparison serves both rounds: the mark appears after a click on a live toggle and
        // stays hidden on a disabled one.
        EXPECT_EQ(engine_.active_scene()->find("Canvas/Switch/Check")->active_self(), interactable);
        click(100, 100);
        const std::vector<std::string> said = {"1", "0"};
        // No step follows the second click, because the stored calls run while the event is
        // delivered.
        EXPECT_EQ(heard(), interactable ? said : std::vector<std::string>{});
    }
}

TEST_F(PointerOnUI, AButtonUnderThePointerShowsItsHighlightAndWhileHeldItsPressedColour) {
    load(overlay(R"({"name": "Go", "rect": {"size_delta": [60, 40]},
        "components": [{"id": 91, "type": "Image"}, {"type": "Button", "fields": {
          "targetGraphic": {"$ref": 91}, "normalColor": [1, 1, 1, 1],
          "highlightedColor": [1, 1, 0, 1], "pressedColor": [1, 0, 0, 1]}}]})"));
    Image& graphic = component<Image>("Canvas/Go");
    // The steps build on each other, so their order matters. Leaving while held shows the normal
    // colour, coming back shows the pressed one again because the press still belongs to the
    // button, and releasing there leaves the highlight. The button covers x 70..130.
    const struct {
        Kind kind;
        float x;
        Color shown;
    } steps[] = {{Kind::move, 100, {1, 1, 0, 1}},    {Kind::press, 100, {1, 0, 0, 1}},
                 {Kind::move, 190, {1, 1, 1, 1}},    {Kind::move, 100, {1, 0, 0, 1}},
                 {Kind::release, 100, {1, 1, 0, 1}}, {Kind::move, 10, {1, 1, 1, 1}}};
    for (const auto& step : steps) {
        send(step.kind, step.x, 100);
        engine_.step();
        // Red is 1 in all three colours, so green and blue tell them apart: normal is 1, 1,
        // highlighted 1, 0 and pressed 0, 0.
        EXPECT_EQ(graphic.color.g, step.shown.g) << "at x " << step.x;
        EXPECT_EQ(graphic.color.b, step.shown.b) << "at x " << step.x;
    }
}

// A view 100x50 units at pixels x 50..150, y 75..125, with content `width` units wide (a clear
// back) holding a button at its left end (content units 0..40).
std::string scroll_view(float width, const std::string& view_fields = "") {
    // The content starts with its left end on the view's left edge, which puts the button at
    // pixels x 50..90. At width 300, points to the right of it, such as x 140, land on the
    // content's clear image. `view_fields` begins with a comma when it is not empty.
    return overlay(R"({"name": "View", "rect": {"size_delta": [100, 50]},
        "components": [{"type": "RectMask2D"}, {"type": "ScrollRect", "fields": {
          "content": {"$ref": 95}, "scrollSensitivity": 10)" +
                   view_fields + R"(}}],
        "children": [{"id": 95, "name": "Content", "rect": {"anchor_min": [0, 0.5],
          "anchor_max": [0, 0.5], "pivot": [0, 0.5], "size_delta": [)" +
                   std::to_string(width) + R"(, 50]},
          "components": [{"type": "Image", "fields": {"color": [0, 0, 0, 0]}}],
          "children": [{"name": "Go", "rect": {"anchor_min": [0, 0], "anchor_max": [0, 1],
            "pivot": [0, 0.5], "size_delta": [40, 0]},
            "components": [{"type": "Image"}, {"type": "Button", "fields": {"clickCalls": [
              {"target": {"$ref": 1}, "method": "Hear", "argument": "go"}]}}]}]}]})");
}

// The offset stays between 100 - width and 0. At width 220 a drag of -140 stops at -120, a drag to
// the right from the start stays at 0, and content of width 80 has no room to move.
TEST_F(PointerOnUI, AScrollViewMovesContentWiderThanItselfWithinItsEdges) {
    const struct {
        const char* name;
        float width;
        float from_x, to_x;
        float offset;
    } cases[] = {
        {"dragged left", 300, 140, 100, -40},
        {"dragged left past the end", 220, 140, 0, -120},
        {"dragged right from the start", 300, 60, 140, 0},
        {"content that fits", 80, 140, 60, 0},
        {"dragged from the button", 300, 60, 20, -40},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        load(scroll_view(each.width));
        drag(each.from_x, 100, each.to_x, 100);
        EXPECT_FLOAT_EQ(
            engine_.active_scene()->find("Canvas/View/Content")->rect.anchored_position.x,
            each.offset);
        // Two cases press on the button, at x 60, and the one with content that fits releases over
        // it; none of them may count as a click.
        EXPECT_TRUE(heard().empty()) << "a drag is no click";
    }
}

// Each wheel unit moves the content by the sensitivity of 10, so 3 gives -30, and 100 would give
// -1000 but stops at 100 - 300 = -200. The content is exactly as tall as the view, so a vertical
// wheel moves it sideways instead.
TEST_F(PointerOnUI, TheWheelScrollsTheViewUnderThePointer) {
    const struct {
        const char* name;
        std::string view_fields;
        float x, scroll_x, scroll_y;
        float offset;
    } cases[] = {
        {"down, on a sideways view", "", 100, 0, 3, -30},
        {"right", "", 100, 2, 0, -20},
        {"up at the start", "", 100, 0, -3, 0},
        {"far down", "", 100, 0, 100, -200},
        {"outside the view", "", 20, 0, 3, 0},
        {"a view that scrolls neither way", R"(, "horizontal": false)", 100, 0, 3, 0},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        load(scroll_view(300, each.view_fields));
        deliver_pointer_event(engine_, {Kind::scroll, each.x, 100, each.scroll_x, each.scroll_y});
        EXPECT_FLOAT_EQ(
            engine_.active_scene()->find("Canvas/View/Content")->rect.anchored_position.x,
            each.offset);
    }
}

TEST_F(PointerOnUI, ContentScrolledOutOfTheViewIsNeitherDrawnNorClicked) {
    load(scroll_view(300));
    drag(140, 100, 100, 100);  // the button now spans pixels 10..50, left of the view
    // This point is inside the view but right of the moved button, while x 30 is within the
    // button's rectangle but outside the view.
    click(55, 100);
    click(30, 100);
    EXPECT_TRUE(heard().empty());
    // The 80 pixels to the right exceed the 40 scrolled, so the content stops at its start.
    drag(60, 100, 140, 100);  // back: the button spans pixels 50..90
    click(55, 100);
    EXPECT_EQ(heard(), std::vector<std::string>{"go"});
    SceneRenderer renderer(engine_, false, 1);
    renderer.render_frame();
    // Pixels are stored row by row, so the index is y * 200 + x; this one is on the button, whose
    // image is plain white.
    EXPECT_EQ(renderer.screen().pixels[100 * 200 + 60], 0xffffffffu);
    drag(140, 100, 100, 100);
    // The screen keeps the last rendered frame, so the second scroll needs a new one before it is
    // read.
    renderer.render_frame();
    EXPECT_EQ(renderer.screen().pixels[100 * 200 + 30], 0xff000000u) << "clipped by the view";
    EXPECT_EQ(renderer.screen().pixels[100 * 200 + 60], 0xff000000u) << "scrolled away";
}

TEST_F(PointerOnUI, ACallThatReachesNoMethodIsLoggedAndTheOthersStillRun) {
    // The first call names a method the recorder lacks and the second has no target. The working
    // call comes last, so it is heard only if the failures before it do not end the run.
    load(overlay(R"({"name": "Go", "rect": {"size_delta": [60, 40]},
        "components": [{"type": "Image"}, {"type": "Button", "fields": {"clickCalls": [
          {"target": {"$ref": 1}, "method": "Deaf"},
          {"method": "Hear"},
          {"target": {"$ref": 1}, "method": "Hear", "argument": "still"}]}}]})"));
    click(100, 100);
    EXPECT_EQ(heard(), std::vector<std::string>{"still"});
    int skipped = 0;
    for (const std::string& line : log_) {
        // Adds 1 for each matching line; the log also holds whatever was written since the fixture
        // was built.
        skipped += line.find("reaches no component") != std::string::npos;
    }
    EXPECT_EQ(skipped, 2);
}

}  // namespace
}  // namespace tavo
