// The engine core's hot paths: one frame of many updating components, host-message delivery,
// and the cost of a frame task's whole life.
#include <benchmark/benchmark.h>

#include "platform/core/engine.hpp"

namespace tavo {
namespace {

// Measures the engine core with Google Benchmark, using small components whose work is nearly
// nothing, so the engine's own overhead dominates. Each benchmark builds its own Bench, adds its
// objects before the timed loop, and advances the engine with step() inside it. Item counts are
// iterations times the batch argument, so results also read as a rate per component, message or
// task.
class Spinner : public Behaviour<Spinner> {
  public:
    static constexpr std::string_view type_name = "Bench.Spinner";
    static void describe(Describer<Spinner>& d) { d.TAVO_FIELD(turns); }
    void Update() override { turns += 1; }
    int turns = 0;
};

class Receiver : public Behaviour<Receiver> {
  public:
    static constexpr std::string_view type_name = "Bench.Receiver";
    // The string "Take" is the name that posted messages use, so it must match the one in
    // host_message_dispatch.
    static void describe(Describer<Receiver>& d) { d.method("Take", &Receiver::Take); }
    void Take(const std::string& text) { received += text.size(); }
    std::size_t received = 0;
};

class Holder : public Behaviour<Holder> {
  public:
    static constexpr std::string_view type_name = "Bench.Holder";
    static void describe(Describer<Holder>&) {}
};

// A quiet engine with an empty scene open.
struct Bench {
    Engine engine{Engine::Options{}};
    Bench() {
        engine.log().set_echo_to_stderr(false);
        engine.register_scene("empty", Json::parse(R"({"objects": []})"));
        engine.load_scene("empty");
        // Runs one frame during setup, so the scene load is outside the timing and before scene()
        // dereferences the active scene.
        engine.step();
    }
    Scene& scene() { return *engine.active_scene(); }
};

void frame_with_updating_components(benchmark::State& state) {
    Bench bench;
    const auto count = static_cast<int>(state.range(0));
    for (int i = 0; i < count; ++i) {
        bench.scene().create_object("spinner").add_component<Spinner>();
    }
    // Kept out of the timed loop, which should measure Update calls alone.
    bench.engine.step();  // every Start
    for (auto _ : state) {
        bench.engine.step();
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(frame_with_updating_components)->Arg(10000)->Unit(benchmark::kMicrosecond);

void host_message_dispatch(benchmark::State& state) {
    Bench bench;
    Receiver& receiver = *bench.scene().create_object("Receiver").add_component<Receiver>();
    const auto batch = static_cast<int>(state.range(0));
    for (auto _ : state) {
        for (int i = 0; i < batch; ++i) {
            // The first two strings name the object created above and its method. Each delivery
            // adds the 7 characters of "payload" to received.
            bench.engine.post_message({"Receiver", "Take", "payload"});
        }
        bench.engine.step();
    }
    // Keeps the total observable, so the optimizer cannot discard the work of Take.
    benchmark::DoNotOptimize(receiver.received);
    state.SetItemsProcessed(state.iterations() * batch);
}
BENCHMARK(host_message_dispatch)->Arg(10000)->Unit(benchmark::kMicrosecond);

Task finish_at_once() {
    co_return;
}

Task finish_next_frame() {
    co_await next_frame();
}

// Starts a batch of tasks, then runs the frame that resumes them and clears them away.
template <Task (*body)()>
void task_life(benchmark::State& state) {
    Bench bench;
    Holder& holder = *bench.scene().create_object("holder").add_component<Holder>();
    const auto batch = static_cast<int>(state.range(0));
    // Built once outside the loop, so constructing the string is not timed; every task in the
    // batch shares this name.
    const std::string name = "task";
    for (auto _ : state) {
        for (int i = 0; i < batch; ++i) {
            holder.start_task(name, body());
        }
        // Stepping once per batch keeps unfinished tasks from piling up across iterations.
        bench.engine.step();
    }
    state.SetItemsProcessed(state.iterations() * batch);
}
BENCHMARK(task_life<finish_at_once>)->Name("task_start_and_finish_at_once")->Arg(1000);
BENCHMARK(task_life<finish_next_frame>)->Name("task_start_and_finish_next_frame")->Arg(1000);

}  // namespace
}  // namespace tavo

BENCHMARK_MAIN();
