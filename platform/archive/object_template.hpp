#pragma once
// Object templates: an object tree from an archive, copied into a scene on request. References
// inside the tree point at the copy's own objects; assets are shared with the archive.
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/core/object.hpp"
#include "platform/core/scene.hpp"

namespace tavo {

// Assets by the name "$asset" gives them ("sprite/Hero"); handles, so closed ones read absent.
using AssetIndex = std::unordered_map<std::string, ObjectHandle>;

class ObjectTemplate : public Object {
  public:
    // The tree has exactly one root object.
    ObjectTemplate(ObjectTree tree, std::shared_ptr<const AssetIndex> assets);

    const ObjectTree& tree() const { return tree_; }
    // The component type names the tree uses, each once, sorted.
    std::vector<std::string> component_types() const;
    // How many objects the tree holds.
    std::size_t object_count() const;

    // A deep copy of the tree, awake and active as its data says, under `parent` (or as a root
    // of `scene`). On any error nothing is built and TreeError names the entry and the field.
    GameObject& instantiate(Scene& scene, GameObject* parent = nullptr);
    // The same with the root's local position and rotation (degrees) set before it wakes.
    GameObject& instantiate(Scene& scene, const Vec3& position, const Vec3& rotation,
                            GameObject* parent = nullptr);

    // The reading context that finds this template's assets.
    ReadContext asset_context() const;

  private:
    ObjectTree tree_;
    std::shared_ptr<const AssetIndex> assets_;
};

}  // namespace tavo
