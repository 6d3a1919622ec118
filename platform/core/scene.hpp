#pragma once
// Object trees as data (scenes, and later the object templates of archives) and the scenes
// made from them.
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/core/game_object.hpp"
#include "platform/core/json.hpp"

namespace tavo {

class Engine;
class TypeRegistry;

// A tree that cannot be read; the message names the entry (object, component) and the field.
class TreeError : public std::runtime_error {
  public:
    explicit TreeError(const std::string& what) : std::runtime_error(what) {}
};

struct ComponentNode {
    std::int64_t id = 0;  // 0: not referable
    const TypeInfo* type = nullptr;
    bool enabled = true;
    Json fields = Json::object();
};

struct ObjectNode {
    std::int64_t id = 0;
    std::string name;
    bool active = true;
    bool survives_scene_loads = false;
    int layer = 0;
    Transform transform;
    std::optional<RectLayout> rect;
    std::vector<ComponentNode> components;
    std::vector<ObjectNode> children;
};

// A parsed, checked object tree:
// {"objects": [{"id", "name", "active", "layer", "position", "rotation", "scale", "rect",
//   "components": [{"id", "type", "enabled", "fields": {...}}], "children": [...]}]}
class ObjectTree {
  public:
    static ObjectTree parse(const Json& json, const TypeRegistry& types, const std::string& source);
    static ObjectTree parse_file(const std::string& path, const TypeRegistry& types);

    std::string source;  // where it came from, for messages
    std::vector<ObjectNode> roots;
};

class Scene {
  public:
    Scene(Engine& engine, std::string name) : engine_(engine), name_(std::move(name)) {}
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    const std::string& name() const { return name_; }
    const std::vector<std::unique_ptr<GameObject>>& roots() const { return roots_; }

    // A new, active root object, awake at once.
    GameObject& create_object(std::string name);
    // Builds the tree's objects under `parent` (or as roots), reads every field, then wakes them.
    // On any error nothing stays built and TreeError says which entry and field failed.
    std::vector<GameObject*> instantiate(const ObjectTree& tree, GameObject* parent = nullptr,
                                         const ReadContext& assets = {});
    // The two halves of instantiate, for callers that must know the tree reads before they
    // change anything: `build_tree` makes the objects detached (in no scene, not awake) and reads
    // every field, throwing TreeError; `place` puts them into this scene and wakes them.
    using BuiltTree = std::vector<std::unique_ptr<GameObject>>;
    static BuiltTree build_tree(const ObjectTree& tree, const ReadContext& assets = {});
    std::vector<GameObject*> place(const ObjectTree& tree, BuiltTree built,
                                   GameObject* parent = nullptr);
    GameObject* find(std::string_view path) const;

  private:
    friend class Engine;
    friend class GameObject;
    using ObjectsById = std::unordered_map<std::int64_t, Object*>;
    using PendingFields = std::vector<std::pair<Component*, const ComponentNode*>>;
    static std::unique_ptr<GameObject> build(const ObjectNode& node, ObjectsById& by_id,
                                             PendingFields& fields);
    std::unique_ptr<GameObject> take_root(GameObject& object);
    void adopt_root(std::unique_ptr<GameObject> object);

    Engine& engine_;
    std::string name_;
    std::vector<std::unique_ptr<GameObject>> roots_;
};

}  // namespace tavo
