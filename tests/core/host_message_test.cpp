// Host messages: delivery to every taker on the named object, from any thread, and what happens
// to messages nobody can take.
#include <atomic>
#include <thread>

#include "tests/core/core_fixture.hpp"

namespace tavo::test {
namespace {

// Ping fails in a way its text picks: "explode" throws a std::exception, "raw" throws a plain int,
// "refuse" logs and returns. Other text is traced.
class Thrower : public Behaviour<Thrower> {
  public:
    static constexpr std::string_view type_name = "Test.Thrower";
    static void describe(Describer<Thrower>& d) { d.method("Ping", &Thrower::Ping); }
    void Ping(const std::string& text) {
        if (text == "explode") {
            throw std::runtime_error("cannot take " + text);
        }
        if (text == "raw") {
            throw 42;  // not a std::exception
        }
        if (text == "refuse") {
            // The call returns normally here, so the log line is the only sign of the refusal. The
            // failure handler test still expects it to be reported as a failed message.
            engine().log().write("Thrower Error === " + text);  // refused the system's way
            return;
        }
        // Reached only when the text chose no failure, so a "thrower:" entry in the events proves
        // that the call ran to its end.
        trace_of(engine()).add("thrower:Ping(" + text + ")");
    }
};

// Passes every message it takes on to another object.
class Relay : public Behaviour<Relay> {
  public:
    static constexpr std::string_view type_name = "Test.Relay";
    static void describe(Describer<Relay>& d) { d.method("Ping", &Relay::Ping); }
    void Ping(const std::string& text) {
        // Posts from inside a delivery, while step() is still handing out messages. The "relayed "
        // prefix tells this message from one posted straight to Other.
        engine().post_message({"Other", "Ping", "relayed " + text});
    }
};

class HostMessages : public CoreTest {
  protected:
    // gtest runs the constructor before SetUp, and the scene loaded there names both types, so
    // they have to be in the registry by then.
    HostMessages() {
        engine_.types().add<Thrower>();
        engine_.types().add<Relay>();
    }
    void SetUp() override {
        // Receiver holds two labelled Tracers with a Plain and a Thrower between them, so the
        // events show both the order of the takers and whether a throw in the middle stops the
        // later one. A Tracer without a label is traced under its object's name, as in
        // "Other:Ping(two)".
        engine_.register_scene("receivers", Json::parse(R"({"objects": [
            {"name": "Receiver", "components": [
                {"type": "Test.Tracer", "fields": {"label": "first"}},
                {"type": "Test.Plain"},
                {"type": "Test.Thrower"},
                {"type": "Test.Tracer", "fields": {"label": "second"}}]},
            {"name": "Other", "components": [{"type": "Test.Tracer"}]},
            {"name": "Silent", "components": [{"type": "Test.Plain"}]},
            {"name": "Relay", "components": [{"type": "Test.Relay"}]}]})"));
        // A loaded scene takes over only in the next frame. Without the step below, the tests
        // would post to objects that do not exist yet.
        ASSERT_TRUE(engine_.load_scene("receivers"));
        engine_.step();
    }
    // Runs exactly one frame and returns the message calls traced in it, in order. Clearing the
    // events first keeps earlier frames and the scene's start out of the result.
    std::vector<std::string> delivered() {
        events().clear();
        engine_.step();
        std::vector<std::string> calls;
        for (const std::string& event : events()) {
            // Tracers also record their lifecycle hooks, so the entries are filtered by text:
            // "Other:Ping(b)" is kept, "Other:Update" is not. A new message method needs its name
            // added here to be seen.
            if (event.find("Ping") != std::string::npos ||
                event.find("Poke") != std::string::npos) {
                calls.push_back(event);
            }
        }
        return calls;
    }
};

TEST_F(HostMessages, EveryComponentDeclaringTheMethodTakesItInOrder) {
    engine_.post_message({"Receiver", "Ping", "one"});
    engine_.post_message({"Other", "Ping", "two"});
    engine_.post_message({"Receiver", "Poke", "ignored text"});
    engine_.post_message({"Receiver", "Ping", "three"});
    // The count is of messages, not of takers: these four lead to the nine calls expected below.
    EXPECT_EQ(engine_.pending_messages(), 4u);
    EXPECT_EQ(delivered(), (std::vector<std::string>{
                               "first:Ping(one)", "thrower:Ping(one)", "second:Ping(one)",
                               "Other:Ping(two)", "first:Poke", "second:Poke", "first:Ping(three)",
                               "thrower:Ping(three)", "second:Ping(three)"}));
    EXPECT_EQ(engine_.pending_messages(), 0u);
    // The Plain on Receiver takes neither method, and the Thrower does not take Poke. That is no
    // failure as long as some component on the object takes the message.
    EXPECT_TRUE(log_.empty()) << ::testing::PrintToString(log_);
}

TEST_F(HostMessages, MessagesFromAnotherThreadAllArriveInPostingOrder) {
    constexpr int count = 2000;
    std::atomic<bool> posted{false};
    std::thread poster([this, &posted] {
        for (int i = 0; i < count; ++i) {
            engine_.post_message({"Other", "Ping", std::to_string(i)});
        }
        // Set only after the last post, so once the loop below sees it, all 2000 messages have
        // been posted and one more frame is enough to collect the rest.
        posted = true;
    });
    std::vector<std::string> received;
    // delivered() clears the events at each call, so every frame's calls are moved into the full
    // list before the next frame runs.
    auto take_frame = [&] {
        for (std::string& call : delivered()) {
            received.push_back(std::move(call));
        }
    };
    while (!posted) {
        take_frame();  // frames run while the other thread posts
    }
    poster.join();
    // Messages posted after the loop's last frame took its share are still waiting, and this frame
    // fetches them.
    take_frame();
    ASSERT_EQ(received.size(), static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        // The posted number is compared with the position, so a lost, doubled or swapped message
        // shows at the first place where it matters.
        ASSERT_EQ(received[static_cast<std::size_t>(i)], "Other:Ping(" + std::to_string(i) + ")");
    }
}

// A message nobody takes is logged once and dropped; its neighbours are still delivered.
TEST_F(HostMessages, UntakenMessagesAreLoggedAndDropped) {
    struct Case {
        std::string name;
        HostMessage message;
        std::vector<std::string_view> log_fragments;
    };
    const std::vector<Case> cases = {
        {"unknown object", {"Nobody", "Ping", "x"}, {"Nobody", "Ping", "unknown object"}},
        {"no taker", {"Silent", "Ping", "x"}, {"Silent", "Ping", "no component"}},
        {"unknown method", {"Receiver", "Pong", "x"}, {"Receiver", "Pong", "no component"}},
        {"inactive object", {"Other", "Ping", "x"}, {"Other", "Ping", "unknown object"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log_.clear();
        // Other is never made active again, so this case has to stay the last one that needs the
        // object.
        bool deactivate = c.name == "inactive object";
        if (deactivate) {
            // An inactive object is not found by name, which is why the expected log text is the
            // same "unknown object" as for a name that was never there.
            engine_.find_object("Other")->set_active(false);
        }
        engine_.post_message(c.message);
        // Posted right behind the bad message, to show that dropping one does not cost the next
        // its delivery.
        engine_.post_message({"Receiver", "Poke", ""});
        EXPECT_EQ(delivered(), (std::vector<std::string>{"first:Poke", "second:Poke"}));
        ASSERT_EQ(log_.size(), 1u) << ::testing::PrintToString(log_);
        for (std::string_view fragment : c.log_fragments) {
            EXPECT_NE(log_[0].find(fragment), std::string::npos) << log_[0];
        }
        // Runs a second frame: a message that had been put back in the queue would be logged or
        // delivered again here.
        EXPECT_TRUE(delivered().empty()) << "dropped, not kept for later";
    }
}

TEST_F(HostMessages, ThrowingMethodIsLoggedAndLaterMessagesArrive) {
    struct Case {
        std::string text;
        std::string logged;
    };
    // An int carries no text to quote, so the log can only say "unknown error" for "raw".
    for (const Case& c : {Case{"explode", "cannot take explode"}, Case{"raw", "unknown error"}}) {
        SCOPED_TRACE(c.text);
        log_.clear();
        engine_.post_message({"Receiver", "Ping", c.text});
        engine_.post_message({"Other", "Ping", "after"});
        // The outer check shows that the exception does not leave step(). The list lacks only the
        // "thrower:" entry: the second Tracer, later on the same object, and the next message are
        // both still served.
        EXPECT_NO_THROW(EXPECT_EQ(
            delivered(),
            (std::vector<std::string>{"first:Ping(" + c.text + ")", "second:Ping(" + c.text + ")",
                                      "Other:Ping(after)"})));
        EXPECT_EQ(log_lines({"Thrower.Ping", c.logged}).size(), 1u)
            << ::testing::PrintToString(log_);
        // The component that threw stays in use and takes the next message as usual.
        engine_.post_message({"Receiver", "Ping", "next frame"});
        EXPECT_EQ(delivered(),
                  (std::vector<std::string>{"first:Ping(next frame)", "thrower:Ping(next frame)",
                                            "second:Ping(next frame)"}));
    }
}

// The failure handler hears of exactly the messages that were dropped, failed or refused, each
// with the line the log got, in delivery order; delivered messages stay unheard.
TEST_F(HostMessages, FailureHandlerHearsEachDroppedOrFailedMessageWithItsLogLine) {
    std::vector<std::pair<std::string, std::string>> told;  // method, line
    // The handler writes to a local of this test through a reference, so it must not be called
    // once the test body has returned.
    engine_.set_message_failure_handler([&](const HostMessage& message, const std::string& line) {
        told.emplace_back(message.method + "(" + message.text + ")", line);
    });
    log_.clear();
    for (HostMessage message : std::vector<HostMessage>{{"Receiver", "Poke", ""},
                                                        {"Nobody", "Ping", "a"},
                                                        {"Silent", "Ping", "b"},
                                                        {"Receiver", "Ping", "explode"},
                                                        {"Receiver", "Ping", "refuse"},
                                                        {"Other", "Ping", "fine"}}) {
        engine_.post_message(message);
    }
    engine_.step();
    // Six are posted and four reported. "explode" and "refuse" count although both Tracers took
    // them: one failing taker is enough, and the message is still reported once.
    ASSERT_EQ(told.size(), 4u) << ::testing::PrintToString(told);
    EXPECT_EQ(told[0].first, "Ping(a)");
    EXPECT_EQ(told[1].first, "Ping(b)");
    EXPECT_EQ(told[2].first, "Ping(explode)");
    EXPECT_NE(told[2].second.find("cannot take explode"), std::string::npos) << told[2].second;
    EXPECT_EQ(told[3].first, "Ping(refuse)");
    // For a refusal the handler's line has the method put in front, while the log keeps the line
    // as the component wrote it. That is why the loop below compares only the first three.
    EXPECT_EQ(told[3].second, "Thrower.Ping: Thrower Error === refuse");
    ASSERT_EQ(log_.size(), told.size()) << "each logged once";
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(told[i].second, log_[i]);
    }
    EXPECT_EQ(log_[3], "Thrower Error === refuse");
}

TEST_F(HostMessages, FailingLogSinkLeavesDeliveryAndOtherSinksGoing) {
    // Added before the recording sink on purpose: if its exception ended the round of sinks, the
    // later one would hear nothing.
    engine_.log().add_sink([](const std::string&) { throw std::runtime_error("sink broken"); });
    std::vector<std::string> later;
    engine_.log().add_sink([&later](const std::string& line) { later.push_back(line); });
    engine_.post_message({"Receiver", "Ping", "explode"});
    engine_.post_message({"Other", "Ping", "after"});
    EXPECT_NO_THROW(EXPECT_EQ(
        delivered(), (std::vector<std::string>{"first:Ping(explode)", "second:Ping(explode)",
                                               "Other:Ping(after)"})));
    // One line only, so the broken sink's own failure does not reach the other sinks as a further
    // message.
    ASSERT_EQ(later.size(), 1u);
    EXPECT_NE(later[0].find("cannot take explode"), std::string::npos) << later[0];
}

TEST_F(HostMessages, MessagePostedWhileDeliveringWaitsForTheNextFrame) {
    engine_.post_message({"Relay", "Ping", "a"});
    engine_.post_message({"Other", "Ping", "b"});
    // Relay's message was posted during this frame and is left for the next, even though "b" was
    // still to come. Objects that answer each other therefore cannot keep a single frame going for
    // ever.
    EXPECT_EQ(delivered(), (std::vector<std::string>{"Other:Ping(b)"}));
    EXPECT_EQ(delivered(), (std::vector<std::string>{"Other:Ping(relayed a)"}));
}

TEST_F(HostMessages, RenamedObjectIsReachedByItsNewName) {
    engine_.find_object("Other")->set_name("Renamed");
    engine_.post_message({"Renamed", "Ping", "new"});
    engine_.post_message({"Other", "Ping", "old"});
    // Names are looked up at delivery with the object's present name, and the old name is treated
    // like any unknown one.
    EXPECT_EQ(delivered(), (std::vector<std::string>{"Renamed:Ping(new)"}));
    EXPECT_EQ(log_lines({"Other", "unknown object"}).size(), 1u);
}

}  // namespace
}  // namespace tavo::test
