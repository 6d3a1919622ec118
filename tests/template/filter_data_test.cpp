// Filter templates: the variant of the size, and the photo in every slot of its groups.
#include <gtest/gtest.h>

#include "platform/visuals/ui_components.hpp"
#include "template/filter_data.hpp"
#include "template/multiple_image_manager.hpp"
#include "tests/support/system_harness.hpp"

namespace tavo {
namespace {

using testing::SystemHarness;
using testing::TemporaryFolder;

// Portrait is stored switched off and Square switched on, the reverse of what code "0" asks for,
// so both changes can be seen.
TEST(FilterTemplates, ThePhotoFillsTheSlotsOfTheSizeAndOnlyThose) {
    TemporaryFolder data;
    SystemHarness system(data.path());
    // A "$ref" number matches the "id" of an object or component further down: the Portrait list
    // reaches slots 11 and 12, the Square list slot 31. InstaPortrait gets no image list.
    system.engine().register_scene("Filter", Json::parse(R"({"objects": [{"name": "Filter",
        "components": [{"type": "FilterData", "fields": {
          "Portrait": {"$ref": 1}, "InstaPortrait": {"$ref": 2}, "Square": {"$ref": 3},
          "_ImageLists_Portrait": [{"_Images": [{"$ref": 11}, {"$ref": 12}]}],
          "_ImageLists_Square": [{"_Images": [{"$ref": 31}]}]}}],
        "children": [
          {"id": 1, "name": "Portrait", "active": false, "components": [{"id": 11, "type": "Image"}, {"id": 12, "type": "RawImage"}]},
          {"id": 2, "name": "InstaPortrait", "active": false},
          {"id": 3, "name": "Square", "components": [{"id": 31, "type": "Image"}]}]}]})"));
    ASSERT_TRUE(system.engine().load_scene("Filter"));
    system.engine().step();
    GameObject& root = *system.engine().active_scene()->find("Filter");
    FilterData& filter = *root.get_component<FilterData>();
    Texture2D photo(nullptr);
    Sprite picture(render::Sprite{});

    filter.show_variant("0");
    EXPECT_TRUE(root.find_child("Portrait")->active_self());
    EXPECT_FALSE(root.find_child("Square")->active_self());
    for (UserImageList& group : *filter.groups_for("0")) {
        // One call carries both forms of the photo. The Image slot takes the sprite and the
        // RawImage slot takes the texture.
        put_picture(group._Images, &photo, &picture);
    }
    EXPECT_EQ(root.find_child("Portrait")->get_component<Image>()->sprite.get(), &picture);
    EXPECT_EQ(root.find_child("Portrait")->get_component<RawImage>()->texture.get(), &photo);
    EXPECT_FALSE(root.find_child("Square")->get_component<Image>()->sprite)
        << "another size's slots stay";

    filter.show_variant("3");
    EXPECT_TRUE(root.find_child("Portrait")->active_self()) << "16:9 switches no variant";
    // A null result means the code has no list of groups, while an empty list means the variant
    // exists but the scene filled in none. A caller has to test for null before looping.
    EXPECT_EQ(filter.groups_for("3"), nullptr);
    EXPECT_TRUE(filter.groups_for("1")->empty());
}

TEST(FilterTemplates, StoredFieldsKeepTheirOrder) {
    std::vector<std::string> names;
    for (const FieldInfo& field : component_type<FilterData>().fields) {
        names.push_back(field.name);
    }
    // Asserted, not expected, since the lines below index up to 21 and would read past the end of
    // a shorter list.
    ASSERT_EQ(names.size(), 22u);
    EXPECT_EQ(names[7], "_Layer");
    EXPECT_EQ(names[8], "_ParticleLists");
    EXPECT_EQ(names[20], "_SynchronizeUIGradient");
    EXPECT_EQ(names[21], "AssignLight");
    // Here the gradient field closes the list, whereas in FilterData it is followed by
    // AssignLight.
    EXPECT_EQ(component_type<MultipleImageManager>().fields.back().name, "_SynchronizeUIGradient");
}

}  // namespace
}  // namespace tavo
