/*
 * Resolves text paths to values of the running engine. check judges only the form of a path and
 * whether its type and first field are registered, while read looks the value up at the moment of
 * the call and gives null for what is not there. Both go through the special forms first and leave
 * the rest to split_typed, so a new form has to be added to both. read_typed then turns the field
 * into JSON and follows the remaining parts inside it.
 */
#include "cli/state_paths.hpp"

#include "platform/files/preference_store.hpp"

namespace tavo {

namespace {

// Gives at least one part, even for an empty text, and keeps empty parts: "a..b" becomes "a", "",
// "b".
std::vector<std::string> split_dots(const std::string& text) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        std::size_t dot = text.find('.', start);
        // For the last part dot is npos, and substr cuts the oversized length down to the end of
        // the text.
        parts.push_back(text.substr(start, dot - start));
        if (dot == std::string::npos) {
            return parts;
        }
        start = dot + 1;
    }
}

std::string join(const std::vector<std::string>& parts, std::size_t count) {
    std::string joined;
    for (std::size_t i = 0; i < count; ++i) {
        joined += (i ? "." : "") + parts[i];
    }
    return joined;
}

}  // namespace

std::optional<StatePaths::TypedPath> StatePaths::split_typed(const std::string& text) const {
    std::vector<std::string> parts = split_dots(text);
    // The longest leading run of parts that names a type: names carry namespaces with dots.
    for (std::size_t count = parts.size() - 1; count >= 1; --count) {
        if (const TypeInfo* type = engine_.types().find(join(parts, count))) {
            TypedPath path{type, {parts.begin() + static_cast<std::ptrdiff_t>(count), parts.end()}};
            // Only the first field can be checked against the type; deeper parts depend on the
            // value and are resolved in read_typed. A match without that field ends the search,
            // and shorter type names are not tried.
            if (!type->field(path.fields.front())) {
                return std::nullopt;
            }
            return path;
        }
    }
    return std::nullopt;
}

// Needs no live object or component, so a path to something that appears later in the run passes.
std::string StatePaths::check(const std::string& path) const {
    if (path == "Time.timeScale" || path == "Time.time" || path == "Time.unscaledTime" ||
        path == "Time.frameCount" || path == "Time.deltaTime" || path == "Scene.active") {
        return {};
    }
    if (path.rfind("Prefs.", 0) == 0) {
        return path.size() > 6 ? std::string() : "a Prefs path names a key: Prefs.KEY";
    }
    if (path.rfind("Object:", 0) == 0) {
        std::string rest = path.substr(7);
        // The name ends at the first dot: "Object:Panel.Title.active" means an object called Panel
        // and the rest "Title.active".
        std::size_t dot = rest.find('.');
        if (dot == std::string::npos || dot == 0) {
            return "an object path is Object:NAME.active or Object:NAME.Type.field";
        }
        std::string after = rest.substr(dot + 1);
        if (after == "active" || split_typed(after)) {
            return {};
        }
        return "no type with that field in '" + after + "'";
    }
    if (path.find('.') != std::string::npos && split_typed(path)) {
        return {};
    }
    return "'" + path + "' names no type and field, and no Time, Scene, Prefs or Object value";
}

Json StatePaths::read_typed(const Component* component, const TypedPath& path) const {
    if (!component) {
        return nullptr;
    }
    const FieldInfo* field = path.type->field(path.fields.front());
    const TypeInfo& type = component->type();
    // The field is looked up again by name in the component's own type, so that it matches the
    // pointer self_of gives for that same type.
    const FieldInfo* own = type.field(field->name);
    Json value = own->write(type.self_of(const_cast<Component*>(component)), {});
    for (std::size_t i = 1; i < path.fields.size(); ++i) {
        const std::string& key = path.fields[i];
        // A part is a key in an object or a zero-based index in an array: in a list of 3 entries
        // "2" gives the last one and "3" gives null. The element is copied out before value, which
        // owns it, is overwritten.
        if (value.is_object() && value.contains(key)) {
            value = Json(value[key]);
        } else if (value.is_array() && !key.empty() &&
                   key.find_first_not_of("0123456789") == std::string::npos &&
                   std::stoull(key) < value.size()) {
            value = Json(value[std::stoull(key)]);
        } else {
            return nullptr;
        }
    }
    return value;
}

// Searches breadth first, the list being read from the front while children are added at the back.
// Of several objects with one name the one nearest a root wins, and at equal depth the active
// scene comes before the persistent one.
GameObject* StatePaths::find_any_object(const std::string& name) const {
    std::vector<const GameObject*> stack;
    for (Scene* scene : {engine_.active_scene(), &engine_.persistent_scene()}) {
        if (!scene) {
            continue;
        }
        for (const auto& root : scene->roots()) {
            stack.push_back(root.get());
        }
    }
    for (std::size_t i = 0; i < stack.size(); ++i) {
        const GameObject* object = stack[i];
        // Skipping a dead object also leaves out everything below it.
        if (!object->alive()) {
            continue;
        }
        if (object->name() == name) {
            return const_cast<GameObject*>(object);
        }
        for (const auto& child : object->children()) {
            stack.push_back(child.get());
        }
    }
    return nullptr;
}

Json StatePaths::read(const std::string& path) const {
    const Time& time = engine_.time();
    if (path == "Time.timeScale") {
        return time.time_scale;
    }
    if (path == "Time.time") {
        return time.time;
    }
    if (path == "Time.unscaledTime") {
        return time.unscaled_time;
    }
    if (path == "Time.deltaTime") {
        return time.delta_time;
    }
    if (path == "Time.frameCount") {
        return time.frame_count;
    }
    if (path == "Scene.active") {
        return engine_.active_scene() ? Json(engine_.active_scene()->name()) : Json(nullptr);
    }
    if (path.rfind("Prefs.", 0) == 0) {
        std::string key = path.substr(6);
        PreferenceStore* store = engine_.service<PreferenceStore>();
        if (!store) {
            return nullptr;
        }
        // The getters are asked in the order int, float, text, and the first that has a value
        // decides the JSON type.
        if (auto value = store->get_int(key)) {
            return *value;
        }
        if (auto value = store->get_float(key)) {
            return *value;
        }
        if (auto value = store->get_text(key)) {
            return *value;
        }
        return nullptr;
    }
    if (path.rfind("Object:", 0) == 0) {
        std::string rest = path.substr(7);
        std::size_t dot = rest.find('.');
        GameObject* object = find_any_object(rest.substr(0, dot));
        std::string after = rest.substr(dot + 1);
        if (after == "active") {
            return object ? Json(object->active_self()) : Json(nullptr);
        }
        std::optional<TypedPath> typed = split_typed(after);
        if (!object || !typed) {
            return nullptr;
        }
        return read_typed(object->get_component(*typed->type), *typed);
    }
    std::optional<TypedPath> typed = split_typed(path);
    if (!typed) {
        return nullptr;
    }
    // Without an object name the whole engine is asked for the component; read_typed turns a
    // missing one into null.
    return read_typed(engine_.find_component(*typed->type), *typed);
}

}  // namespace tavo
