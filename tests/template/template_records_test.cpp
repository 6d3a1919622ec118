// Template records as archives carry them: field names, and reading them from an object tree.
#include "template/template_records.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/engine.hpp"

namespace tavo {
namespace {

// Lists the names in the order the type holds them, so that comparing two lists checks order as
// well as spelling.
std::vector<std::string> field_names(const TypeInfo& type) {
    std::vector<std::string> names;
    for (const FieldInfo& field : type.fields) {
        names.push_back(field.name);
    }
    return names;
}

// Archives address fields by these names; a slip in one silently drops authored values.
TEST(TemplateRecords, FieldNamesInOrder) {
    // Both plugin records must carry these same names in this same order, so one list serves the
    // two rows below. The odd spellings are part of the names and must stay as they are, because
    // archives address the fields by them.
    const std::vector<std::string> plugins = {
        "_SynchronizeParticle",     "_SynchronizeColors",
        "_SynchronizeFlare",        "_SynchronizeImageFill",
        "_SynchronizeLight",        "_SynchronizeParticleNoice",
        "_SynchronizeParticleSize", "_SynchronizeParticleSpwamedSize",
        "_SynchronizePosition",     "_SynchronizeRotation",
        "_SynchronizeScale",        "_SynchronizeUiEffectToneMode",
        "_SynchronizeUIGradient",   "_SynchronizeVibration"};
    // Each row pairs a type description with its complete field list. Records nested inside fields
    // are looked up with record_type, components with component_type.
    const struct {
        const TypeInfo& type;
        std::vector<std::string> names;
    } cases[] = {
        {record_type<ParticleSynchronizablePlugins>(), plugins},
        {record_type<TemplateSynchronizablePlugins>(), plugins},
        {record_type<UserTextList>(), {"_PlaceHolder", "_Text", "_TextMeshPro"}},
        {record_type<ImageData>(), {"_Image"}},
        {component_type<ParticleData>(),
         {"_SynchronizablePlugins", "_720X1280", "_720X900", "_720X720", "_Cameras",
          "AllUsedSynchronizablePlugins", "EditableText"}},
        {component_type<TemplateData>(),
         {"_SynchronizablePlugins", "AllUsedSynchronizablePlugins", "PortraitTemplate",
          "PortraitAnimator", "InstaPortraitTemplate", "InstaPortraitAnimator", "SquareTemplate",
          "SquareAnimator", "LandscapeTemplate", "LandscapeAnimator"}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.type.name);
        // Comparing whole lists catches a missing, an extra and a moved field alike. The check
        // does not stop the loop, so one run reports each type that differs.
        EXPECT_EQ(field_names(test.type), test.names);
    }
}

// Stands in for the text labels and synchronizers that templates point at.
class Label : public Behaviour<Label> {
  public:
    // The trees below name this type both in full, as Test.Label, and by its last part, Label.
    // Both spellings must lead to this class.
    static constexpr std::string_view type_name = "Test.Label";
};

// Gives each test its own engine with an empty scene, and turns JSON into live objects:
// beat_template builds the tree, instantiate parses it against the engine's types and puts it into
// the active scene. Tests then look at the resulting components, or at the error.
class TemplateTree : public ::testing::Test {
  protected:
    // The types are registered first, because ObjectTree::parse is later given this registry to
    // look up the type names in a tree. The scene is loaded and stepped once before a test asks
    // for active_scene().
    TemplateTree() : engine_(Engine::Options{}) {
        register_template_types(engine_.types());
        engine_.types().add<Label>();
        // The scene starts without objects, so the roots found later come from the trees a test
        // instantiates.
        engine_.register_scene("empty", Json::parse(R"({"objects":[]})"));
        engine_.load_scene("empty");
        engine_.step();
    }

    // A beat template: the root carries ParticleData, its children are the variants; the
    // ParticleData fields are those given.
    static Json beat_template(const Json& fields) {
        // The ids are what the $ref values in the tests point at: 1 is the root, 3 and 4 are the
        // Portrait and Square objects, 5 and 6 are their labels. Id 2 is kept for the ParticleData
        // added below.
        Json tree = Json::parse(R"({"objects":[{"id":1,"name":"Beat","children":[
            {"id":3,"name":"Portrait","components":[{"id":5,"type":"Test.Label"}]},
            {"id":4,"name":"Square","components":[{"id":6,"type":"Label"}]}]}]})");
        // The root's component is added after parsing so that the caller's fields go in as JSON
        // and not as pasted text. The inner braces form one object with three keys, and
        // Json::array makes it the single entry of the component list.
        tree["objects"][0]["components"] =
            Json::array({{{"id", 2}, {"type", "ParticleData"}, {"fields", fields}}});
        return tree;
    }

    // The tree is parsed completely before the scene's instantiate runs, so a tree that fails in
    // the parse never reaches the scene. The name beat.json is a label for error messages, not a
    // file that must exist.
    std::vector<GameObject*> instantiate(const Json& tree) {
        return engine_.active_scene()->instantiate(
            ObjectTree::parse(tree, engine_.types(), "beat.json"));
    }

    Engine engine_;
};

TEST_F(TemplateTree, ReferencesResolve) {
    // The references are crossed on purpose to show that list order counts. _SynchronizeScale
    // lists 6 before 5, so the square's label must come first although its id is higher and its
    // object comes later in the tree.
    Json fields = Json::parse(R"({
        "_720X1280": {"$ref": 3}, "_720X720": {"$ref": 4},
        "_SynchronizablePlugins": {"_SynchronizeScale": [{"$ref": 6}, {"$ref": 5}]},
        "EditableText": [{"_PlaceHolder": "Your name", "_Text": [{"$ref": 5}],
                          "_TextMeshPro": [{"$ref": 6}]},
                         {"_PlaceHolder": ""}]})");
    std::vector<GameObject*> roots = instantiate(beat_template(fields));
    ASSERT_EQ(roots.size(), 1u);
    auto* data = roots[0]->get_component<ParticleData>();
    ASSERT_NE(data, nullptr);
    GameObject* portrait = roots[0]->find_child("Portrait");
    GameObject* square = roots[0]->find_child("Square");
    Label* name_label = portrait->get_component<Label>();
    Label* square_label = square->get_component<Label>();

    EXPECT_EQ(data->_720X1280.get(), portrait);
    EXPECT_EQ(data->_720X720.get(), square);
    // A reference the JSON does not mention stays empty, and so does an unmentioned list. Neither
    // is an error.
    EXPECT_FALSE(data->_720X900);
    EXPECT_TRUE(data->_Cameras.empty());

    const ComponentList& scales = data->_SynchronizablePlugins._SynchronizeScale;
    ASSERT_EQ(scales.size(), 2u);
    EXPECT_EQ(scales[0].get(), square_label);
    EXPECT_EQ(scales[1].get(), name_label);
    // This field repeats the name _SynchronizeScale inside another record, so it must stay empty
    // when just _SynchronizablePlugins is given.
    EXPECT_TRUE(data->AllUsedSynchronizablePlugins._SynchronizeScale.empty());

    ASSERT_EQ(data->EditableText.size(), 2u);
    EXPECT_EQ(data->EditableText[0]._PlaceHolder, "Your name");
    ASSERT_EQ(data->EditableText[0]._Text.size(), 1u);
    EXPECT_EQ(data->EditableText[0]._Text[0].get(), name_label);
    ASSERT_EQ(data->EditableText[0]._TextMeshPro.size(), 1u);
    EXPECT_EQ(data->EditableText[0]._TextMeshPro[0].get(), square_label);
    // The second slot gives a placeholder and nothing else, so its label lists take their empty
    // defaults.
    EXPECT_TRUE(data->EditableText[1]._Text.empty());
}

// Here the component type is written with its prefix, where beat_template uses the short name. The
// component has no id, which is allowed since nothing in the tree refers to it.
TEST_F(TemplateTree, TransitionTemplateReadsByFullName) {
    Json tree = Json::parse(R"({"objects":[{"id":1,"name":"Flip","components":[
        {"type":"Cadrel.TemplateData","fields":{"SquareTemplate":{"$ref":2},
                                                "SquareAnimator":{"$ref":3}}}],
        "children":[{"id":2,"name":"Square","components":[{"id":3,"type":"Label"}]}]}]})");
    std::vector<GameObject*> roots = instantiate(tree);
    // Using at throws when no root came back, so a failed load ends the test instead of reading
    // past the end of an empty vector.
    auto* data = roots.at(0)->get_component<TemplateData>();
    ASSERT_NE(data, nullptr);
    GameObject* square = roots[0]->find_child("Square");
    EXPECT_EQ(data->SquareTemplate.get(), square);
    // Id 3 is a component, not an object, and the animator field accepts the Label behind it.
    EXPECT_EQ(data->SquareAnimator.get(), square->get_component<Label>());
    EXPECT_FALSE(data->PortraitTemplate);
}

// Each row breaks one field in one way, and the message must let an author find the spot. For a
// slot list [{}, {"_PlaceHolder": 5}] it has to hold EditableText, [1] and _PlaceHolder, because
// the fault is in the second slot. Unknown keys are errors here, unlike in the host payloads,
// where they are ignored.
TEST_F(TemplateTree, BadFieldsNameTheField) {
    const struct {
        const char* name;
        const char* fields;
        std::vector<std::string> named;  // words the message must hold
    } cases[] = {
        {"a text where a scene object belongs",
         R"({"_720X1280": "Portrait"})",
         {"beat.json", "Beat", "ParticleData", "_720X1280"}},
        {"a reference to no object", R"({"_720X900": {"$ref": 99}})", {"_720X900", "99"}},
        {"a component where a scene object belongs",
         R"({"_720X720": {"$ref": 5}})",
         {"_720X720", "another kind"}},
        {"a scene object where a component belongs",
         R"({"_Cameras": [{"$ref": 4}]})",
         {"_Cameras", "[0]", "another kind"}},
        {"a bad value inside a slot",
         R"({"EditableText": [{}, {"_PlaceHolder": 5}]})",
         {"EditableText", "[1]", "_PlaceHolder"}},
        {"a list that is not a list",
         R"({"_SynchronizablePlugins": {"_SynchronizeFlare": {}}})",
         {"_SynchronizablePlugins", "_SynchronizeFlare"}},
        {"a field the template has not", R"({"_720X1920": {"$ref": 3}})", {"_720X1920"}},
        {"a misspelled key inside a slot",
         R"({"EditableText": [{"_Placeholder": "Name"}]})",
         {"EditableText", "[0]", "_Placeholder"}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // Taken before the attempt and compared after it: a tree that is refused must leave no
        // extra root in the scene. The fixture is shared by the rows, so a leftover would also
        // show up in the rows that follow.
        std::size_t roots_before = engine_.active_scene()->roots().size();
        try {
            instantiate(beat_template(Json::parse(test.fields)));
            // Reached when no exception came. It records a failure without leaving the test, so
            // the remaining rows still run.
            ADD_FAILURE() << "the tree was read";
        } catch (const TreeError& failure) {
            std::string message = failure.what();
            for (const std::string& word : test.named) {
                EXPECT_NE(message.find(word), std::string::npos) << message;
            }
        }
        EXPECT_EQ(engine_.active_scene()->roots().size(), roots_before);
    }
}

}  // namespace
}  // namespace tavo
