// The real-time clock follows the source it is given (the audio device's seconds), one frame's
// step the source's advance, kept within the engine's bounds.
#include <gtest/gtest.h>

#include "platform/core/engine.hpp"

namespace tavo {
namespace {

TEST(RealTimeSource, EachStepIsTheSourcesAdvanceWithinBounds) {
    Engine::Options options;
    options.clock = Clock::real_time;
    Engine engine(options);
    engine.log().set_echo_to_stderr(false);
    double source = 10;
    engine.set_real_time_source([&source] { return source; });
    engine.step();  // the first reading only starts the count
    struct Case {
        const char* what;
        double advance;
        double step;
    };
    for (const Case& each :
         {Case{"a frame of sound", 0.016, 0.016}, Case{"nothing played (the device waits)", 0, 0},
          Case{"the source going back never runs time backwards", -0.5, 0},
          Case{"a long stall is cut to a third of a second", 5, 1.0 / 3}}) {
        SCOPED_TRACE(each.what);
        source += each.advance;
        const double before = engine.time().unscaled_time;
        engine.step();
        EXPECT_NEAR(engine.time().unscaled_delta_time, each.step, 1e-6);
        EXPECT_NEAR(engine.time().unscaled_time - before, each.step, 1e-6);
    }
}

TEST(RealTimeSource, AFixedStepClockIgnoresIt) {
    Engine::Options options;
    options.frames_per_second = 30;
    Engine engine(options);
    engine.log().set_echo_to_stderr(false);
    double source = 0;
    engine.set_real_time_source([&source] { return source += 5; });
    engine.step();
    engine.step();
    EXPECT_NEAR(engine.time().unscaled_time, 2.0 / 30, 1e-9);
}

}  // namespace
}  // namespace tavo
