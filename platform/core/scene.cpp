/*
 * Turns JSON object trees into checked nodes, and those nodes into objects owned by a scene.
 * Parsing settles shape, keys, ids, component types and field names, but leaves field values as
 * JSON. Building then runs in two passes: first the objects and components are made and their ids
 * collected, then the values are read, so a field can refer to an entry that comes later in the
 * tree. Placing is a separate last step that hands ownership to a scene or parent object and tells
 * the engine about activation. An error before that step leaves the scene as it was.
 */
#include "platform/core/scene.hpp"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <unordered_map>

#include "platform/core/engine.hpp"
#include "platform/core/type_registry.hpp"

namespace tavo {

namespace {

// Reads a member with a codec, naming the entry and the key when it does not fit.
template <class T>
void read_member(const Json& json, const char* key, T& target, const std::string& where) {
    // An absent key is not an error: the target keeps the value it already had, which is how the
    // defaults in the node structs take effect.
    auto found = json.find(key);
    if (found == json.end()) {
        return;
    }
    try {
        ReadContext context;
        FieldCodec<T>::read(target, *found, context);
    } catch (const FieldError& failure) {
        throw TreeError(where + ": '" + key + "': " + failure.what());
    }
}

// Since read_member skips absent keys, a misspelled one such as "postion" would otherwise leave
// the default in place without a word. Here it ends in a TreeError that quotes the key.
void check_keys(const Json& json, std::initializer_list<std::string_view> allowed,
                const std::string& where) {
    for (const auto& [key, value] : json.items()) {
        if (std::find(allowed.begin(), allowed.end(), key) == allowed.end()) {
            throw TreeError(where + ": unknown key '" + key + "'");
        }
    }
}

// Returns 0 when there is no id. An explicit 0 is rejected along with negatives, fractions and
// text, so a 0 in a node can only mean that none was given.
std::int64_t read_id(const Json& json, const std::string& where) {
    auto found = json.find("id");
    if (found == json.end()) {
        return 0;
    }
    if (!found->is_number_integer() || found->get<std::int64_t>() <= 0) {
        throw TreeError(where + ": 'id' must be a positive whole number");
    }
    return found->get<std::int64_t>();
}

// Parses one object and, by recursion, its children. `where` grows with the depth, so a nested
// failure reads like "level.json: object 'A' / object 'B': ...". `ids` is shared by the whole tree
// and maps each id to the entry that claimed it.
ObjectNode parse_object(const Json& json, const TypeRegistry& types, const std::string& where,
                        std::unordered_map<std::int64_t, std::string>& ids) {
    if (!json.is_object()) {
        throw TreeError(where + ": an object entry must be a JSON object");
    }
    ObjectNode node;
    auto name = json.find("name");
    if (name == json.end() || !name->is_string()) {
        throw TreeError(where + ": an object needs a 'name' text");
    }
    node.name = name->get<std::string>();
    std::string here = where + " object '" + node.name + "'";
    check_keys(json,
               {"id", "name", "active", "layer", "position", "rotation", "scale", "rect",
                "survives_scene_loads", "components", "children"},
               here);
    node.id = read_id(json, here);
    // emplace leaves an existing entry alone and reports false, which reveals the duplicate.
    // Objects and components draw from the same set of ids because build_tree looks both up in one
    // map, where a repeated id would overwrite the earlier entry.
    if (node.id != 0 && !ids.emplace(node.id, here).second) {
        throw TreeError(here + ": id " + std::to_string(node.id) + " is used twice");
    }
    read_member(json, "active", node.active, here);
    read_member(json, "survives_scene_loads", node.survives_scene_loads, here);
    read_member(json, "layer", node.layer, here);
    if (node.layer < 0 || node.layer > 31) {
        throw TreeError(here + ": 'layer' must be 0..31");
    }
    read_member(json, "position", node.transform.local_position, here);
    read_member(json, "rotation", node.transform.local_rotation, here);
    read_member(json, "scale", node.transform.local_scale, here);
    if (auto rect = json.find("rect"); rect != json.end()) {
        if (!rect->is_object()) {
            throw TreeError(here + ": 'rect' must be an object");
        }
        check_keys(*rect, {"anchor_min", "anchor_max", "anchored_position", "size_delta", "pivot"},
                   here + " rect");
        // Starts from the defaults of RectLayout, so a partial rect is fine. Even an empty one
        // sets node.rect, and with it has_rect on the built object.
        RectLayout layout;
        read_member(*rect, "anchor_min", layout.anchor_min, here + " rect");
        read_member(*rect, "anchor_max", layout.anchor_max, here + " rect");
        read_member(*rect, "anchored_position", layout.anchored_position, here + " rect");
        read_member(*rect, "size_delta", layout.size_delta, here + " rect");
        read_member(*rect, "pivot", layout.pivot, here + " rect");
        node.rect = layout;
    }
    if (auto components = json.find("components"); components != json.end()) {
        if (!components->is_array()) {
            throw TreeError(here + ": 'components' must be a list");
        }
        for (const Json& entry : *components) {
            if (!entry.is_object()) {
                throw TreeError(here + ": a component entry must be a JSON object");
            }
            auto type_name = entry.find("type");
            if (type_name == entry.end() || !type_name->is_string()) {
                throw TreeError(here + ": a component needs a 'type' text");
            }
            std::string component_where = here + " component " + type_name->dump();
            check_keys(entry, {"id", "type", "enabled", "fields"}, component_where);
            ComponentNode component;
            component.type = types.find(type_name->get<std::string>());
            // A type that is registered but has no `create` is reported like an unknown one, so
            // the nodes handed to build only carry types that have it.
            if (!component.type || !component.type->create) {
                throw TreeError(component_where + ": unknown component type");
            }
            component.id = read_id(entry, component_where);
            if (component.id != 0 && !ids.emplace(component.id, component_where).second) {
                throw TreeError(component_where + ": id " + std::to_string(component.id) +
                                " is used twice");
            }
            read_member(entry, "enabled", component.enabled, component_where);
            if (auto fields = entry.find("fields"); fields != entry.end()) {
                if (!fields->is_object()) {
                    throw TreeError(component_where + ": 'fields' must be an object");
                }
                // Only the names are checked at this point. The values wait for build_tree,
                // because references among them need the finished id map.
                for (const auto& [key, value] : fields->items()) {
                    if (!component.type->field(key)) {
                        throw TreeError(component_where + ": field '" + key +
                                        "': the type has no such field");
                    }
                }
                component.fields = *fields;
            }
            node.components.push_back(std::move(component));
        }
    }
    if (auto children = json.find("children"); children != json.end()) {
        if (!children->is_array()) {
            throw TreeError(here + ": 'children' must be a list");
        }
        for (const Json& child : *children) {
            node.children.push_back(parse_object(child, types, here + " /", ids));
        }
    }
    return node;
}

}  // namespace

ObjectTree ObjectTree::parse(const Json& json, const TypeRegistry& types,
                             const std::string& source) {
    if (!json.is_object()) {
        throw TreeError(source + ": an object tree must be a JSON object");
    }
    auto objects = json.find("objects");
    if (objects == json.end() || !objects->is_array()) {
        throw TreeError(source + ": an object tree needs an 'objects' list");
    }
    ObjectTree tree;
    tree.source = source;
    // Lives for one parse, so ids must be unique within a tree but may repeat between trees.
    std::unordered_map<std::int64_t, std::string> ids;
    for (const Json& object : *objects) {
        tree.roots.push_back(parse_object(object, types, source + ":", ids));
    }
    return tree;
}

ObjectTree ObjectTree::parse_file(const std::string& path, const TypeRegistry& types) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        throw TreeError(path + ": cannot be opened");
    }
    std::stringstream text;
    // An empty file gives an empty text, which the JSON parser rejects, so it ends in the
    // TreeError below.
    text << file.rdbuf();
    Json json;
    try {
        json = Json::parse(text.str());
    } catch (const Json::parse_error& failure) {
        throw TreeError(path + ": not valid JSON: " + failure.what());
    }
    return parse(json, types, path);
}

Scene::~Scene() {
    // Roots go in reverse creation order, as a tree is unwound.
    while (!roots_.empty()) {
        // Popped one by one because the vector's own destructor does not promise an order for its
        // elements.
        roots_.pop_back();
    }
}

GameObject& Scene::create_object(std::string name) {
    auto object = std::make_unique<GameObject>(std::move(name));
    // The reference is taken before the pointer is moved away. It stays valid, as moving a
    // unique_ptr does not move the object. Adoption comes before the activation call so that the
    // engine sees an object that already has its scene.
    GameObject& created = *object;
    adopt_root(std::move(object));
    engine_.activation_changed(created);
    return created;
}

// Makes one detached object with its components and descendants, without reading any field. It
// records ids in `by_id` and queues each component in `fields`, an object's own components ahead
// of those of its children.
std::unique_ptr<GameObject> Scene::build(const ObjectNode& node, ObjectsById& by_id,
                                         PendingFields& fields) {
    auto object = std::make_unique<GameObject>(node.name);
    object->layer = node.layer;
    object->transform = node.transform;
    if (node.rect) {
        object->has_rect = true;
        object->rect = *node.rect;
    }
    if (node.id) {
        by_id[node.id] = object.get();
    }
    for (const ComponentNode& component_node : node.components) {
        Component* component = object->add_component(*component_node.type);
        component->set_enabled(component_node.enabled);
        if (component_node.id) {
            by_id[component_node.id] = component;
        }
        // The queue points into the tree instead of copying the node, so the tree must stay alive
        // and unchanged until build_tree has gone through the queue.
        fields.emplace_back(component, &component_node);
    }
    for (const ObjectNode& child : node.children) {
        std::unique_ptr<GameObject> built = build(child, by_id, fields);
        built->parent_ = object.get();
        object->children_.push_back(std::move(built));
    }
    // Written directly, with no call to the engine. Activation is announced later by place, once
    // per root.
    object->active_self_ = node.active;
    return object;
}

std::vector<GameObject*> Scene::instantiate(const ObjectTree& tree, GameObject* parent,
                                            const ReadContext& assets) {
    // The argument is evaluated before place is entered, so a TreeError from build_tree leaves the
    // scene and the parent untouched.
    return place(tree, build_tree(tree, assets), parent);
}

Scene::BuiltTree Scene::build_tree(const ObjectTree& tree, const ReadContext& assets) {
    // Objects are built detached (inactive, not in any scene) so nothing wakes before every
    // field is read; on failure they are simply dropped.
    ObjectsById by_id;
    PendingFields fields;
    BuiltTree built;
    for (const ObjectNode& node : tree.roots) {
        built.push_back(build(node, by_id, fields));
    }
    // Works on a copy, so the caller's context keeps its own settings. Strictness and the
    // reference resolver are set here whatever the caller passed.
    ReadContext context = assets;
    context.strict = true;
    // Resolves ids within this tree only and yields null for an unknown one. The map is captured
    // by reference, so this resolver must not be used after the function returns.
    context.resolve_reference = [&by_id](std::int64_t id) -> Object* {
        auto found = by_id.find(id);
        return found == by_id.end() ? nullptr : found->second;
    };
    for (auto& [component, node] : fields) {
        try {
            read_fields(component->type(), component->type().self_of(component), node->fields,
                        context);
        } catch (const FieldError& failure) {
            throw TreeError(tree.source + ": object '" + component->game_object().name() +
                            "' component " + component->type().name + ": " + failure.what());
        }
    }
    return built;
}

// `built` must come from the same `tree`, since built[i] is matched with tree.roots[i] to find the
// survivors. The work is split into three loops: attach all roots, activate them, then register
// the survivors.
std::vector<GameObject*> Scene::place(const ObjectTree& tree, BuiltTree built, GameObject* parent) {
    std::vector<GameObject*> roots;
    std::vector<GameObject*> survivors;
    for (std::size_t i = 0; i < built.size(); ++i) {
        GameObject* object = built[i].get();
        roots.push_back(object);
        if (parent) {
            object->parent_ = nullptr;
            object->scene_ = nullptr;
            parent->children_.push_back(std::move(built[i]));
            object->parent_ = parent;
            // The whole subtree takes its scene from the parent, not from `this`. An explicit
            // stack is used in place of recursion, and the visiting order does not matter.
            std::vector<GameObject*> stack{object};
            while (!stack.empty()) {
                GameObject* each = stack.back();
                stack.pop_back();
                each->scene_ = parent->scene_;
                for (const auto& child : each->children_) {
                    stack.push_back(child.get());
                }
            }
        } else {
            adopt_root(std::move(built[i]));
        }
        if (tree.roots[i].survives_scene_loads) {
            survivors.push_back(object);
        }
    }
    // Runs only after every root is attached, so whatever reacts to the activation of the first
    // root already finds the others in place.
    for (GameObject* object : roots) {
        engine_.activation_changed(*object);
    }
    for (GameObject* object : survivors) {
        // Activation can lead to an object being destroyed, so the state is checked again here.
        // The returned list is not filtered in this way.
        if (object->alive()) {
            engine_.keep_across_scene_loads(*object);
        }
    }
    return roots;
}

// Splits at the first slash: for "A/B/C" the root must be named "A", and "B/C" is passed to its
// find_child. Without a slash the whole path is the root's name.
GameObject* Scene::find(std::string_view path) const {
    std::size_t slash = path.find('/');
    std::string_view first = path.substr(0, slash);
    for (const auto& root : roots_) {
        if (root->alive() && root->name() == first) {
            if (slash == std::string_view::npos) {
                return root.get();
            }
            // A miss does not end the search, because several roots may share a name and a later
            // one may have the wanted child.
            if (GameObject* found = root->find_child(path.substr(slash + 1))) {
                return found;
            }
        }
    }
    return nullptr;
}

// Hands ownership of a root to the caller, or returns null if the object is not a root of this
// scene. The object's scene_ is left as it was.
std::unique_ptr<GameObject> Scene::take_root(GameObject& object) {
    auto found = std::find_if(roots_.begin(), roots_.end(),
                              [&object](const auto& root) { return root.get() == &object; });
    if (found == roots_.end()) {
        return nullptr;
    }
    // Moved out before the erase, which would otherwise destroy the object along with its slot.
    std::unique_ptr<GameObject> taken = std::move(*found);
    roots_.erase(found);
    return taken;
}

// Takes ownership of a non-null tree and marks every object in it as belonging to this scene. It
// does not notify the engine: create_object and place do that themselves afterwards.
void Scene::adopt_root(std::unique_ptr<GameObject> object) {
    std::vector<GameObject*> stack{object.get()};
    while (!stack.empty()) {
        GameObject* each = stack.back();
        stack.pop_back();
        each->scene_ = this;
        for (const auto& child : each->children_) {
            stack.push_back(child.get());
        }
    }
    object->parent_ = nullptr;
    roots_.push_back(std::move(object));
}

}  // namespace tavo
