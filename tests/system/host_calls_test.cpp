// Calls into the host: the final hand-off and the toast.
#include <gtest/gtest.h>

#include "app/android_host.hpp"
#include "app/show_toast.hpp"
#include "tests/support/system_harness.hpp"

namespace tavo {
namespace {

using testing::SystemHarness;
using testing::TemporaryFolder;

// The song, folder, name and storage flag given to AddAudio reach the host unchanged and in the
// same order. The call is made from a later frame, so the test must step the engine before it can
// see it.
TEST(HostCalls, FinalHandOffCallsCreateVideoAfterATenthOfASecond) {
    TemporaryFolder data;
    SystemHarness system(data.path());
    system.engine().load_scene("_PreviewScreen");
    system.engine().step();
    ShowToast& toast = *ShowToast::instance;
    // Set away from "0" beforehand, so the last check can tell that the hand-off put it back.
    toast.SDCardorDefalt = "1";
    double asked = system.engine().time().time;
    toast.AddAudio("/songs/a.mp3", "/videos", "Tavo Music-231226-101010.mp4", "1");
    EXPECT_TRUE(system.calls_named("createVideo").empty());
    ASSERT_TRUE(system.run_until([&] { return !system.calls_named("createVideo").empty(); }, 60));
    HostCall call = system.calls_named("createVideo").front();
    // The tolerance is a sixtieth of a second plus a little rounding, so a call between about
    // 0.083 s and 0.117 s after AddAudio passes.
    EXPECT_NEAR(call.time - asked, 0.1, 1.0 / 60 + 1e-6);
    EXPECT_EQ(call.args, (std::vector<std::string>{"/songs/a.mp3", "/videos",
                                                   "Tavo Music-231226-101010.mp4", "1"}));
    EXPECT_EQ(toast.videoOutputPath, "Tavo Music-231226-101010.mp4");
    EXPECT_EQ(toast.SDCardorDefalt, "0");
}

TEST(HostCalls, ToastIsShownFromTheUiThread) {
    TemporaryFolder data;
    SystemHarness system(data.path());
    system.engine().load_scene("_PreviewScreen");
    system.engine().step();
    // The message names its object and method as text; the toast is looked for after one more
    // frame.
    system.send("ShowToast", "showToastOnUiThread", "Saved to the gallery");
    system.engine().step();
    EXPECT_EQ(ShowToast::instance->toastString, "Saved to the gallery");
    EXPECT_EQ(system.toasts(), std::vector<std::string>{"Saved to the gallery"});
}

TEST(HostCalls, MissingHostMethodsAndClassesThrowForTheCallerToCatch) {
    TemporaryFolder data;
    SystemHarness system(data.path());
    // Three ways a call can miss: a method the class lacks, an existing method given an argument
    // it does not take, and a class that is not there.
    EXPECT_THROW(AndroidHost::Call("NoSuchCall"), bridge::JavaException);
    EXPECT_THROW(AndroidHost::Call("LuanchApp", {"unexpected"}), bridge::JavaException);
    EXPECT_THROW(AndroidHost::CallForText("com/root/bridge/Missing", "getDirectoryDCIM"),
                 bridge::JavaException);
    // The same method name on an existing class answers, so the throw before it came from the
    // class name.
    EXPECT_EQ(AndroidHost::CallForText("com/root/bridge/Capturing", "getDirectoryDCIM"),
              (data.path() / "gallery").string());
}

TEST(HostCalls, ErrorsAtTheCallAreLoggedAndTheLaunchGoesOn) {
    TemporaryFolder data;
    SystemHarness system(data.path());
    // A host without the plugin class: every call fails where it is made.
    system.java().register_class(bridge::JavaClass("com.root.bridge.AndroidPluginClass"));
    system.engine().load_scene("Launch");
    ASSERT_TRUE(system.run_until([&] { return system.active_scene() == "_PreviewScreen"; }));
    // The class is still registered but empty, so the error names a method and not a class.
    // Reaching the preview shows the error did not stop the launch.
    EXPECT_TRUE(system.logged("Error Launch java.lang.NoSuchMethodError"));
}

}  // namespace
}  // namespace tavo
