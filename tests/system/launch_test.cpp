// The launch sequence: from the launch scene into the preview scene.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "app/launch_app.hpp"
#include "app/loading_txt_controller.hpp"
#include "tests/support/system_harness.hpp"

namespace tavo {
namespace {

using testing::SystemHarness;
using testing::TemporaryFolder;

// Engine seconds from the first frame to the start of the background load.
double launch_wait(SystemHarness& system) {
    system.engine().load_scene("Launch");
    // The instance is tested before load() is asked, so the condition can be evaluated while no
    // launch object exists yet.
    bool started =
        system.run_until([&] { return LaunchApp::instance && LaunchApp::instance->load(); });
    EXPECT_TRUE(started);
    // The engine's clock already stands at one frame after the first step, so that frame is taken
    // off. With 2.5 s stored the clock reads about 2.517 s here and the result is 2.5 s.
    return system.engine().time().time - 1.0 / 60;
}

TEST(Launch, SendsConfigurationThenLoadsThePreviewAfterTheStoredWait) {
    TemporaryFolder data;
    SystemHarness system(data.path());
    system.engine().load_scene("Launch");
    system.engine().step();
    auto init = system.calls_named("InitilizeAppData");
    ASSERT_EQ(init.size(), 1u);
    ASSERT_EQ(init[0].args.size(), 11u);
    EXPECT_EQ(init[0].args[6], "tavo.engine.desktop");  // APP_ID, seventh in order
    // The launch scene leaves this flag in the preferences for the preview scene, which is the
    // only link between the two that this test checks.
    EXPECT_EQ(system.prefs().get_int("GoToMain"), 1);

    ASSERT_TRUE(system.run_until([&] { return system.active_scene() == "_PreviewScreen"; }));
    auto launched = system.calls_named("LuanchApp");
    ASSERT_EQ(launched.size(), 1u);
    // Nothing is stored in the fresh folder, so the default second applies. The wider tolerance
    // leaves room for the frames the background load itself takes.
    EXPECT_NEAR(launched[0].time - init[0].time, 1.0, 0.1);
    // The preview controller consumed the handshake.
    EXPECT_EQ(system.prefs().get_int("GoToMain"), 0);
}

TEST(Launch, WaitsOneSecondUnsetAndTheStoredTimeInTheNextRun) {
    TemporaryFolder data;
    {
        // The inner scope ends the first run before the second opens the same folder. The two
        // harnesses share nothing else, so the new wait can only have travelled through the
        // preference file.
        SystemHarness first(data.path());
        EXPECT_NEAR(launch_wait(first), 1.0, 1.0 / 60 + 1e-6);
        // The load has already started by now, so this message cannot shorten or lengthen the
        // current run.
        first.send("LaunchApp", "waitingLuanchTime", "2.5");
        first.engine().step();
        EXPECT_FLOAT_EQ(*first.prefs().get_float("waitingTime"), 2.5f);
    }
    SystemHarness second(data.path());
    EXPECT_NEAR(launch_wait(second), 2.5, 1.0 / 60 + 1e-6);
}

TEST(Launch, BadWaitingTimesChangeNothing) {
    TemporaryFolder data;
    SystemHarness system(data.path());
    system.engine().load_scene("Launch");
    system.engine().step();
    // Beside the texts that are no number, waits a launch could hang on.
    for (const char* text : {"x", "", "nan", "inf", "2.5s", "1e38", "60.5", "-1", "-0.001"}) {
        system.send("LaunchApp", "waitingLuanchTime", text);
        system.engine().step();
        // The data folder starts out empty and no text before this one was accepted, so the key
        // must still be absent, not merely unchanged.
        EXPECT_FALSE(system.prefs().has_key("waitingTime")) << text;
    }
    EXPECT_TRUE(system.logged("LaunchApp.waitingLuanchTime failed"));
    // Both ends of the range are accepted. Together with "-0.001" and "60.5" above, this pins the
    // allowed waits to 0 through 60 seconds inclusive.
    for (const char* text : {"0", "60"}) {
        system.send("LaunchApp", "waitingLuanchTime", text);
        system.engine().step();
        EXPECT_EQ(system.prefs().get_float("waitingTime"), std::stof(text)) << text;
    }
}

TEST(Launch, UnreadableStoredWaitFallsBackToOneSecond) {
    // A text, and waits out of range stored before they were refused.
    const std::vector<std::function<void(PreferenceStore&)>> stored = {
        [](PreferenceStore& prefs) { prefs.set_text("waitingTime", "soon"); },
        [](PreferenceStore& prefs) { prefs.set_float("waitingTime", 1e38f); },
        [](PreferenceStore& prefs) { prefs.set_float("waitingTime", -3); },
    };
    for (std::size_t i = 0; i < stored.size(); ++i) {
        TemporaryFolder data;
        {
            // This harness only writes the preference and never loads the launch scene. It must be
            // gone before the second one reads the folder.
            SystemHarness first(data.path());
            stored[i](first.prefs());
        }
        SystemHarness second(data.path());
        EXPECT_NEAR(launch_wait(second), 1.0, 1.0 / 60 + 1e-6) << i;
        // An unset key also gives one second, so the wait alone proves little. The log line shows
        // that the stored value was found and refused.
        EXPECT_TRUE(second.logged("Waiting Time Error")) << i;
    }
}

TEST(Launch, CorruptPreferenceFileIsSetAsideOnceAndTheNextRunKeepsValues) {
    TemporaryFolder data;
    const std::string garbage = "this is not a database, not at all";
    // The stream is a temporary that closes at the end of this statement, so the text is on disk
    // before the harness opens its preferences.
    std::ofstream(data.path() / "preferences.sqlite3") << garbage;
    {
        SystemHarness system(data.path());
        EXPECT_NEAR(launch_wait(system), 1.0, 1.0 / 60 + 1e-6);
        // Goes into the store that replaced the corrupt file; the second run's 2.5 s wait depends
        // on it.
        system.send("LaunchApp", "waitingLuanchTime", "2.5");
        ASSERT_TRUE(system.run_until([&] { return system.active_scene() == "_PreviewScreen"; }));
        int lines = 0;
        for (const std::string& line : system.log()) {
            // Adds one for each line that mentions the preferences. The run reads and writes
            // several values, yet the trouble may be reported only once.
            lines += line.find("Preferences") != std::string::npos;
        }
        EXPECT_EQ(lines, 1);
        EXPECT_TRUE(system.logged("corrupt"));
        // The fresh store kept the handshake, so the preview told the host.
        EXPECT_EQ(system.calls_named("LuanchApp").size(), 1u);
    }
    SystemHarness second(data.path());
    EXPECT_NEAR(launch_wait(second), 2.5, 1.0 / 60 + 1e-6);
    std::vector<std::string> kept;
    for (const auto& entry : std::filesystem::directory_iterator(data.path())) {
        if (entry.path().filename().string().starts_with("preferences.sqlite3.corrupt-")) {
            std::ifstream in(entry.path());
            kept.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
    }
    // Exactly one file was set aside over both runs, and its content is still the original text,
    // so nothing of the user's old data was overwritten.
    EXPECT_EQ(kept, std::vector<std::string>{garbage});
}

TEST(Launch, SwitchSceneBeforeTheLoadChangesNothing) {
    TemporaryFolder data;
    SystemHarness system(data.path());
    system.engine().load_scene("Launch");
    system.engine().step();
    system.send("LaunchApp", "SwitchScene", "1");
    system.send("LaunchApp", "EnablePanel", "1");
    // Thirty frames are about half a second, well inside the one-second wait, so neither message
    // may have started the load or changed the scene.
    system.engine().run_frames(30);
    EXPECT_EQ(system.active_scene(), "Launch");
    EXPECT_FALSE(LaunchApp::instance->load());
    ASSERT_TRUE(system.run_until([&] { return system.active_scene() == "_PreviewScreen"; }));
    // Accepts 1.0 s to 1.1 s of engine time: the early messages neither hastened the launch nor
    // restarted its wait.
    EXPECT_NEAR(system.engine().time().time, 1.05, 0.05);
}

TEST(Launch, LaunchNowLoadsAtOnceAfterOneSecondAndTellsTheHost) {
    TemporaryFolder data;
    SystemHarness system(data.path());
    // With 30 s stored, a preview that appears after one second can only be the work of
    // LaunchNow1.
    system.prefs().set_float("waitingTime", 30);
    system.engine().load_scene("Launch");
    system.engine().step();
    system.send("LaunchApp", "LaunchNow1");
    system.engine().step();
    double sent = system.engine().time().time;
    // One call came from the scene's own start, the second from LaunchNow1.
    EXPECT_EQ(system.calls_named("InitilizeAppData").size(), 2u);
    ASSERT_TRUE(system.run_until([&] { return system.active_scene() == "_PreviewScreen"; }));
    EXPECT_NEAR(system.engine().time().time - sent, 1.0, 0.05);
    // LaunchNow1 tells the host itself; the preview controller tells it again on the handshake.
    EXPECT_EQ(system.calls_named("LuanchApp").size(), 2u);
}

struct ProgressCase {
    const char* text;
    const char* label;  // what the label shows after the message
    // Whether a failure is logged, which differs from being refused: "101" is a whole number out
    // of range and is dropped silently, while "x" and "4.5" do not parse and are logged.
    bool fails;
};

class ProgressLabel : public ::testing::TestWithParam<ProgressCase> {};

TEST_P(ProgressLabel, ShowsPercentUpToOneHundred) {
    TemporaryFolder data;
    SystemHarness system(data.path());
    system.engine().load_scene("Launch");
    system.engine().step();
    // A valid value goes first, so a refused text shows as the label staying at "7 %".
    system.send("Loading_Txt_Controller", "UpdateProgressVal", "7");
    system.send("Loading_Txt_Controller", "UpdateProgressVal", GetParam().text);
    system.engine().step();
    EXPECT_EQ(Loading_Txt_Controller::instance->labelText, GetParam().label);
    // The raw text is kept even when the label refuses it: after "x" the label still reads "7 %"
    // but value is "x".
    EXPECT_EQ(Loading_Txt_Controller::instance->value, GetParam().text);
    EXPECT_EQ(system.logged("UpdateProgressVal failed"), GetParam().fails);
}

INSTANTIATE_TEST_SUITE_P(Values, ProgressLabel,
                         ::testing::Values(ProgressCase{"42", "42 %", false},
                                           ProgressCase{"100", "100 %", false},
                                           ProgressCase{"101", "7 %", false},
                                           ProgressCase{"x", "7 %", true},
                                           ProgressCase{"4.5", "7 %", true}));

}  // namespace
}  // namespace tavo
