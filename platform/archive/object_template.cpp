/*
 * Keeps one authored object tree and copies it into scenes on request. The constructor refuses a
 * tree without exactly one root, which lets both instantiate overloads take the front root
 * unchecked. Each copy gets a reading context that turns asset names into handles and handles into
 * live objects. The placing overload edits the stored tree for the length of one copy, so two
 * copies of one template must not be made at the same time.
 */
#include "platform/archive/object_template.hpp"

#include <algorithm>
#include <set>

namespace tavo {

ObjectTemplate::ObjectTemplate(ObjectTree tree, std::shared_ptr<const AssetIndex> assets)
    : tree_(std::move(tree)), assets_(std::move(assets)) {
    if (tree_.roots.size() != 1) {
        throw TreeError(tree_.source +
                        ": 'objects': a template holds exactly one root object, not " +
                        std::to_string(tree_.roots.size()));
    }
}

// The set drops repeats and sorts, so the order in which the stack visits nodes does not show in
// the result.
std::vector<std::string> ObjectTemplate::component_types() const {
    std::set<std::string> names;
    std::vector<const ObjectNode*> stack;
    for (const ObjectNode& root : tree_.roots) {
        stack.push_back(&root);
    }
    while (!stack.empty()) {
        const ObjectNode* node = stack.back();
        stack.pop_back();
        for (const ComponentNode& component : node->components) {
            names.insert(component.type->name);
        }
        for (const ObjectNode& child : node->children) {
            stack.push_back(&child);
        }
    }
    return {names.begin(), names.end()};
}

std::size_t ObjectTemplate::object_count() const {
    std::size_t count = 0;
    std::vector<const ObjectNode*> stack;
    for (const ObjectNode& root : tree_.roots) {
        stack.push_back(&root);
    }
    while (!stack.empty()) {
        const ObjectNode* node = stack.back();
        stack.pop_back();
        ++count;
        for (const ObjectNode& child : node->children) {
            stack.push_back(&child);
        }
    }
    return count;
}

ReadContext ObjectTemplate::asset_context() const {
    ReadContext context;
    // The lambda shares ownership of the index, so the context may outlive the template. An
    // unknown name and a missing current table both give null.
    context.resolve_asset = [assets = assets_](const std::string& name) -> Object* {
        auto found = assets->find(name);
        ObjectTable* table = ObjectTable::current();
        return found == assets->end() || !table ? nullptr : table->find(found->second);
    };
    return context;
}

GameObject& ObjectTemplate::instantiate(Scene& scene, GameObject* parent) {
    std::vector<GameObject*> roots = scene.instantiate(tree_, parent, asset_context());
    return *roots.front();
}

GameObject& ObjectTemplate::instantiate(Scene& scene, const Vec3& position, const Vec3& rotation,
                                        GameObject* parent) {
    // The root's placement goes into the tree for the copy and back out after, so the copy
    // wakes where it belongs.
    Transform& root = tree_.roots.front().transform;
    Transform authored = root;
    root.local_position = position;
    root.local_rotation = rotation;
    try {
        GameObject& made = instantiate(scene, parent);
        // Both exits put the authored placement back, or the next plain copy would start at this
        // caller's position.
        root = authored;
        return made;
    } catch (...) {
        root = authored;
        throw;
    }
}

}  // namespace tavo
