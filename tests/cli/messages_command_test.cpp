// `tavo messages`: checked against the scenes as the engine builds them and against what a host
// and a template author need to find in it.
#include <gtest/gtest.h>

#include <set>

#include "platform/core/json.hpp"
#include "platform/core/scene.hpp"
#include "tests/support/bundled_samples.hpp"
#include "tests/support/run_command.hpp"
#include "tests/support/system_harness.hpp"

namespace tavo {
namespace {

using testing::TemporaryFolder;

// The tests compare the command's output with two sources: the live object trees of real scenes,
// walked component by component, and fixed names that must be found or refused. The JSON form
// feeds the checks over whole lists, the plain form the checks on single names. Standard error is
// merged into standard output here, so refusals can be searched for in the same text; it also
// means that a stray warning would spoil the JSON.
testing::CommandResult tavo_messages(const std::string& arguments) {
    return testing::run_command((testing::build_folder / "tavo").string() + " messages " +
                                arguments + " 2>&1");
}

Json messages_json(const std::string& arguments = "") {
    testing::CommandResult run = tavo_messages("--json " + arguments);
    // This only records a failure, as a function returning a value cannot use ASSERT. Parsing does
    // not throw, so text that is not JSON comes back as a discarded value.
    EXPECT_EQ(run.exit_code, 0) << run.out;
    return Json::parse(run.out, nullptr, false);
}

using ObjectMethod = std::pair<std::string, std::string>;

// Walks an object and all its descendants. Methods are keyed by object name, not by component
// type, so two components of one object with the same method count once.
void add_methods(const GameObject& object, std::set<ObjectMethod>& methods) {
    for (const auto& component : object.components()) {
        for (const MethodInfo& method : component->type().methods) {
            methods.insert({object.name(), method.name});
        }
    }
    for (const auto& child : object.children()) {
        add_methods(*child, methods);
    }
}

// What each scene's live objects take, as the engine dispatches host messages to them.
void add_live_scene_methods(std::set<ObjectMethod>& methods) {
    // Each scene gets an engine and data folder of its own, so objects left by one scene cannot be
    // counted for the next. What they have in common collapses in the set.
    for (const char* scene : {"Launch", "_PreviewScreen", "_ExportScene"}) {
        TemporaryFolder data;
        testing::SystemHarness system(data.path());
        EXPECT_TRUE(system.engine().load_scene(scene)) << scene;
        system.engine().step();  // the scene replaces the empty one
        ASSERT_TRUE(system.engine().active_scene()) << scene;
        // The persistent scene has roots of its own, which a walk of the active scene alone would
        // miss.
        for (Scene* built : {system.engine().active_scene(), &system.engine().persistent_scene()}) {
            for (const auto& root : built->roots()) {
                add_methods(*root, methods);
            }
        }
    }
}

TEST(Messages, ListsEveryMethodTheScenesObjectsTakeAndNothingElse) {
    Json all = messages_json();
    ASSERT_TRUE(all.is_object());
    std::set<ObjectMethod> listed;
    for (const Json& message : all["messages"]) {
        listed.insert({message["object"].get<std::string>(), message["method"].get<std::string>()});
        EXPECT_TRUE(message["meaning"].is_string())
            << message["object"] << "." << message["method"] << " says what it does";
        EXPECT_FALSE(message["scenes"].empty());
    }
    std::set<ObjectMethod> live;
    add_live_scene_methods(live);
    // Equal sets check both directions: a method missing from the list fails, and so does a listed
    // one that no object takes any more.
    EXPECT_EQ(listed, live);
    // A few a host cannot do without, with the form of their text.
    for (const Json& message : all["messages"]) {
        if (message["method"] == "LoadWholeData") {
            EXPECT_EQ(message["argument"], "Tavo.UserData");
        }
        if (message["method"] == "OnSelectQuality") {
            EXPECT_EQ(message["argument"], "720, 480 or 360");
        }
    }
}

// Every field a host or a template author touches says what it is, and a range is a range.
TEST(Messages, HostAndTemplateFacingFieldsAreDescribed) {
    Json all = messages_json();
    // These three types are named by hand; the types that receive messages are added from the list
    // itself, so a new receiver is covered without a change here.
    std::set<std::string> host_facing{"ExportController", "ShowToast", "ApplyExportSetting"};
    for (const Json& message : all["messages"]) {
        host_facing.insert(message["type"].get<std::string>());
    }
    int synchronizers = 0;
    for (const Json& component : all["components"]) {
        const std::string type = component["type"];
        bool synchronizer = false;
        for (const Json& field : component["fields"]) {
            // A synchronizer is known by this field, not by its type name. The fields are gone
            // through once to find it and again to check them, because it may come after fields
            // that need a description too.
            synchronizer = synchronizer || field["name"] == "_IsAffectedToUserSetting";
        }
        synchronizers += synchronizer;
        for (const Json& field : component["fields"]) {
            if (field.contains("range")) {
                // The bounds must differ, so a range left at 0 to 0 fails.
                EXPECT_LT(field["range"][0].get<double>(), field["range"][1].get<double>())
                    << type << "." << field["name"];
            }
            if (synchronizer || host_facing.count(type)) {
                EXPECT_TRUE(field["description"].is_string()) << type << "." << field["name"];
            }
        }
    }
    EXPECT_GE(synchronizers, 13) << "the synchronizers are among the components";
    for (const Json& record : all["records"]) {
        for (const Json& key : record["keys"]) {
            EXPECT_TRUE(key["description"].is_string()) << record["name"] << "." << key["name"];
        }
    }
}

TEST(Messages, OneObjectShowsItsMessagesAndFields) {
    const struct {
        std::string asked;
        std::vector<std::string> shows;
    } cases[] = {
        {"TemplateLoader",
         {"TemplateLoader  (TemplateLoader; _PreviewScreen)",
          "LoadWholeData (Tavo.UserData): ", "IsDataLoading  "}},
        {"SynchronizeScale", {"AudioSynchronizer.SynchronizeScale fields:", "Beats  ", "[0 to "}},
        {"UserData", {"Tavo.UserData", "imagesPath = []  ", "CurrentSize = \"\"  "}},
        {"LuanchApp",
         {"com.root.bridge.AndroidPluginClass\n    LuanchApp (Landroid/app/Activity;)V: "}},
        {"captureFrame", {"com/root/bridge/Capturing\n    captureFrame (I)V: "}},
        {"ParticleSystem", {"no description"}},
    };
    // The rows ask for different kinds of name: a scene object, a component type, a record, and
    // methods called on the Java side. The last one shows that a type without a description says
    // so.
    for (const auto& one : cases) {
        testing::CommandResult run = tavo_messages(one.asked);
        ASSERT_EQ(run.exit_code, 0) << one.asked << ": " << run.out;
        for (const std::string& part : one.shows) {
            EXPECT_NE(run.out.find(part), std::string::npos) << one.asked << ": " << part << "\n"
                                                             << run.out;
        }
        // This heading must not appear when a single name was asked for.
        EXPECT_EQ(run.out.find("Component types"), std::string::npos) << one.asked;
    }
    Json loader = messages_json("TemplateLoader");
    ASSERT_FALSE(loader["messages"].empty());
    for (const Json& message : loader["messages"]) {
        EXPECT_EQ(message["object"], "TemplateLoader");
    }
    // The name filters every section, so the calls are empty for a name that only matches an
    // object.
    EXPECT_TRUE(loader["calls"].empty());
}

TEST(Messages, RefusesWhatItCannotName) {
    const struct {
        const char* arguments;
        const char* says;
    } cases[] = {
        {"NoSuchThing", "nothing is named NoSuchThing"},
        {"--verbose", "unknown option --verbose"},
        {"TemplateLoader UserData", "too many arguments: UserData"},
        {"--content /no/such/folder", "the scenes cannot be read"},
    };
    // Everything here ends with 2, an unreadable content folder included.
    for (const auto& refused : cases) {
        testing::CommandResult run = tavo_messages(refused.arguments);
        EXPECT_EQ(run.exit_code, 2) << refused.arguments;
        EXPECT_NE(run.out.find(refused.says), std::string::npos) << run.out;
    }
}

}  // namespace
}  // namespace tavo
