/*
 * Builds a bar of buttons, one message line and a progress strip over the top of the screen. The
 * constructor works out the layout, describes it as one JSON object tree, instantiates that in the
 * engine's persistent scene, then finds the made objects by name to attach callbacks and keep
 * pointers. The setters write through those pointers. centre_of recomputes a button's place from
 * its index, so it must share cell_centre and the canvas width with the constructor.
 */
#include "cli/host_bar.hpp"

#include <algorithm>

#include "platform/core/game_object.hpp"
#include "platform/core/scene.hpp"
#include "platform/visuals/ui_components.hpp"

namespace tavo {

namespace {

// The bar's layout in canvas units: 720 across, scaled with the screen's width.
constexpr float canvas_width = 720;
constexpr int per_row = 8;
constexpr float row_height = 46;
constexpr float button_height = 40;
constexpr float progress_height = 8;

// Places a box by its centre, measured from the parent's top left corner. The anchored position
// counts y upwards, so centre_y, which grows downwards, is negated.
Json rect(float centre_x, float centre_y, float width, float height) {
    return {{"anchor_min", {0, 1}},
            {"anchor_max", {0, 1}},
            {"anchored_position", {centre_x, -centre_y}},
            {"size_delta", {width, height}},
            {"pivot", {0.5, 0.5}}};
}

// Stretched over the parent's rectangle.
Json whole_parent() {
    return {{"anchor_min", {0, 0}},
            {"anchor_max", {1, 1}},
            {"anchored_position", {0, 0}},
            {"size_delta", {0, 0}},
            {"pivot", {0.5, 0.5}}};
}

Json label(const std::string& text, float size, int alignment) {
    return {{"name", "Label"},
            {"rect", whole_parent()},
            {"components",
             {{{"type", "Text"},
               {"fields",
                {{"text", text},
                 {"fontSize", size},
                 {"color", {0.95, 0.95, 0.97, 1}},
                 {"alignment", alignment},
                 {"wrap", false}}}}}}};
}

Json image(const std::string& name, Json placement, Json colour) {
    return {{"name", name},
            {"rect", std::move(placement)},
            {"components", {{{"type", "Image"}, {"fields", {{"color", std::move(colour)}}}}}}};
}

float cell_width() {
    return canvas_width / per_row;
}

// Index 9 falls in row 1, column 1, so its centre is 1.5 * 90 = 135 across and 1.5 * 46 + 4 = 73
// down.
std::pair<float, float> cell_centre(std::size_t index) {
    auto row = static_cast<float>(index / per_row);
    auto column = static_cast<float>(index % per_row);
    return {(column + 0.5f) * cell_width(), (row + 0.5f) * row_height + 4};
}

}  // namespace

HostBar::HostBar(Engine& engine, const std::vector<Action>& actions) : engine_(engine) {
    // Rounded up: ten actions give (10 + 7) / 8 = 2 rows, so bottom is 2 * 46 + 4 = 96 and height
    // is 96 + 8 + 4 = 108.
    const std::size_t rows = (actions.size() + per_row - 1) / per_row;
    const float bottom = static_cast<float>(rows) * row_height + 4;
    const float height = bottom + progress_height + 4;
    // The message takes the rest of the last row.
    const std::size_t last_row = actions.size() - (rows - 1) * per_row;
    // With ten actions the last row holds two, so the message starts at 2 * 90 + 8 = 188 and is
    // 524 wide. A full row leaves remainder 0: the message then starts at 8 and is centred below
    // the buttons instead of beside them.
    const float message_left = static_cast<float>(last_row % per_row) * cell_width() + 8;
    const float message_width = canvas_width - 8 - message_left;
    const float message_y =
        last_row % per_row == 0 ? bottom + row_height / 2 : bottom - row_height / 2;
    Json children = Json::array();
    children.push_back(image("Background", rect(canvas_width / 2, height / 2, canvas_width, height),
                             {0.07, 0.07, 0.1, 0.78}));
    for (std::size_t i = 0; i < actions.size(); ++i) {
        auto [x, y] = cell_centre(i);
        Json button = image(actions[i].name, rect(x, y, cell_width() - 6, button_height),
                            {0.22, 0.22, 0.3, 1});
        button["components"].push_back({{"type", "Button"}});
        button["children"] = Json::array({label(actions[i].name, 16, 4)});
        children.push_back(std::move(button));
        // Kept in the order of the cells, because centre_of turns a position in names_ back into a
        // cell.
        names_.push_back(actions[i].name);
    }
    Json message = label("", 16, 3);
    message["name"] = "Message";
    message["rect"] =
        rect(message_left + message_width / 2, message_y, message_width, button_height);
    children.push_back(std::move(message));
    Json progress = image(
        "Progress",
        rect(canvas_width / 2, bottom + progress_height / 2, canvas_width - 16, progress_height),
        {0.3, 0.3, 0.36, 1});
    progress["active"] = false;
    // With a size_delta of 0 the fill's width comes from its anchors alone, so set_progress only
    // has to move anchor_max.x.
    progress["children"] = Json::array({image("Fill",
                                              {{"anchor_min", {0, 0}},
                                               {"anchor_max", {0, 1}},
                                               {"anchored_position", {0, 0}},
                                               {"size_delta", {0, 0}},
                                               {"pivot", {0, 0.5}}},
                                              {0.98, 0.55, 0.2, 1})});
    children.push_back(std::move(progress));
    Json tree = {{"objects",
                  {{{"name", "HostBar"},
                    {"rect", whole_parent()},
                    {"components",
                     {{{"type", "Canvas"}, {"fields", {{"sortingOrder", 100}}}},
                      {{"type", "CanvasScaler"},
                       {"fields",
                        {{"uiScaleMode", 1},
                         {"referenceResolution", {canvas_width, 1280}},
                         {"matchWidthOrHeight", 0}}}}}},
                    {"children", std::move(children)}}}}};
    Scene& scene = engine_.persistent_scene();
    std::vector<GameObject*> made =
        scene.instantiate(ObjectTree::parse(tree, engine_.types(), "the host bar"));
    root_ = made.front();
    for (const Action& action : actions) {
        // Names are the lookup keys here, in set_label and in centre_of, so two actions with one
        // name could not be told apart.
        if (GameObject* object = root_->find_child(action.name)) {
            if (Button* button = object->get_component<Button>()) {
                button->onClick = action.run;
            }
        }
    }
    message_ = root_->find_child("Message")->get_component<Text>();
    progress_ = root_->find_child("Progress");
    progress_fill_ = root_->find_child("Progress/Fill");
}

// The scene's objects are not removed here; the bar only borrows pointers to them.
HostBar::~HostBar() = default;

void HostBar::set_message(const std::string& text) {
    message_->text = text;
}

const std::string& HostBar::message() const {
    return message_->text;
}

void HostBar::set_progress(std::optional<double> fraction) {
    progress_->set_active(fraction.has_value());
    if (fraction) {
        // Clamped so that the fill stays inside its track: 0.25 covers 176 of the 704 units.
        progress_fill_->rect.anchor_max.x = static_cast<float>(std::clamp(*fraction, 0.0, 1.0));
    }
}

void HostBar::set_label(const std::string& action, const std::string& text) {
    // The button's object keeps the action's name, so it can still be found after its label has
    // changed. An unknown action changes nothing.
    if (GameObject* object = root_->find_child(action + "/Label")) {
        object->get_component<Text>()->text = text;
    }
}

std::optional<std::pair<float, float>> HostBar::centre_of(const std::string& action) const {
    auto found = std::find(names_.begin(), names_.end(), action);
    if (found == names_.end()) {
        return std::nullopt;
    }
    // The canvas scales with the width, so one factor serves both axes: at 1080 pixels across it
    // is 1.5, and the centre (135, 73) becomes (202.5, 109.5).
    float scale = static_cast<float>(engine_.screen.width) / canvas_width;
    auto [x, y] = cell_centre(static_cast<std::size_t>(found - names_.begin()));
    return std::pair{x * scale, y * scale};
}

}  // namespace tavo
