#pragma once
// What the core tests share: an engine with its log captured, a trace the test components write
// into (reached through the engine's services, so nothing is global), and a few tiny component
// types.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/core/engine.hpp"

namespace tavo::test {

struct Trace {
    std::vector<std::string> events;
    void add(std::string event) { events.push_back(std::move(event)); }
};

inline Trace& trace_of(Engine& engine) {
    return *engine.service<Trace>();
}

// Writes every hook and its host methods into the trace as "<label>:<what>".
class Tracer : public Behaviour<Tracer> {
  public:
    static constexpr std::string_view type_name = "Test.Tracer";
    static void describe(Describer<Tracer>& d) {
        d.TAVO_FIELD(label).method("Ping", &Tracer::Ping).method("Poke", &Tracer::Poke);
    }
    std::string label;  // empty: the object's name

    void Awake() override { note("Awake"); }
    void OnEnable() override { note("OnEnable"); }
    void OnDisable() override { note("OnDisable"); }
    void Start() override { note("Start"); }
    void Update() override { note("Update"); }
    void LateUpdate() override { note("LateUpdate"); }
    void OnDestroy() override { note("OnDestroy"); }
    void Ping(const std::string& text) { note("Ping(" + text + ")"); }
    void Poke() { note("Poke"); }

    void note(const std::string& what) {
        trace_of(engine()).add((label.empty() ? game_object().name() : label) + ":" + what);
    }
};

// Declares neither hooks nor methods.
class Plain : public Behaviour<Plain> {
  public:
    static constexpr std::string_view type_name = "Test.Plain";
    static void describe(Describer<Plain>& d) { d.TAVO_FIELD(number); }
    int number = 0;
};

// Points at other parts of its tree.
class Holder : public Behaviour<Holder> {
  public:
    static constexpr std::string_view type_name = "Test.Holder";
    static void describe(Describer<Holder>& d) { d.TAVO_FIELD(object).TAVO_FIELD(plain); }
    Ref<GameObject> object;
    Ref<Plain> plain;
};

// Holds tasks that tests start on it.
class Runner : public Behaviour<Runner> {
  public:
    static constexpr std::string_view type_name = "Test.Runner";
    static void describe(Describer<Runner>&) {}
};

class CoreTest : public ::testing::Test {
  protected:
    CoreTest() : engine_(options()) {
        engine_.log().set_echo_to_stderr(false);
        engine_.log().add_sink([this](const std::string& line) { log_.push_back(line); });
        engine_.provide(std::make_shared<Trace>());
        engine_.types().add<Tracer>();
        engine_.types().add<Plain>();
        engine_.types().add<Runner>();
        engine_.types().add<Holder>();
    }

    ~CoreTest() override {
        std::error_code ignored;
        std::filesystem::remove_all(content_root(), ignored);
    }

    static std::filesystem::path content_root() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "." + info->name();
        std::replace(name.begin(), name.end(), '/', '_');
        return std::filesystem::temp_directory_path() / "tavo-core-test" / name;
    }

    static Engine::Options options() {
        Engine::Options result;
        result.content_root = content_root();
        result.frames_per_second = 30;
        return result;
    }

    // An empty active scene, so objects can be created; runs one frame.
    void open_empty_scene() {
        engine_.register_scene("empty", Json::parse(R"({"objects": []})"));
        ASSERT_TRUE(engine_.load_scene("empty"));
        engine_.step();
        ASSERT_NE(engine_.active_scene(), nullptr);
    }

    GameObject& create(const std::string& name) {
        return engine_.active_scene()->create_object(name);
    }

    template <class T>
    T& add(GameObject& object) {
        return *object.add_component<T>();
    }

    std::vector<std::string>& events() { return trace_of(engine_).events; }

    // Lines of the log that contain every fragment.
    std::vector<std::string> log_lines(std::initializer_list<std::string_view> fragments) const {
        std::vector<std::string> found;
        for (const std::string& line : log_) {
            bool all =
                std::all_of(fragments.begin(), fragments.end(), [&](std::string_view fragment) {
                    return line.find(fragment) != std::string::npos;
                });
            if (all) {
                found.push_back(line);
            }
        }
        return found;
    }

    std::vector<std::string> log_;
    Engine engine_;
};

}  // namespace tavo::test
