#pragma once
// The desktop's stand-in for Java: a table of classes with their static fields, calls by class
// name and signature, and the UI thread with its queue of routines. One per engine, owned by the
// caller. Calls may come from the main thread and the UI thread at once.
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "platform/bridge/java_class.hpp"
#include "platform/bridge/java_value.hpp"

namespace tavo::bridge {

class JavaBridge {
  public:
    // `log` receives failures of UI-thread routines; it is called on the UI thread.
    explicit JavaBridge(std::function<void(const std::string&)> log = {});
    // Runs the routines still queued, then joins the UI thread.
    ~JavaBridge();
    JavaBridge(const JavaBridge&) = delete;
    JavaBridge& operator=(const JavaBridge&) = delete;

    // Adds or replaces a class; its static fields start at their initial values.
    void register_class(JavaClass java_class);
    // By dotted or slashed name; a missing class throws ClassNotFoundException.
    std::shared_ptr<const JavaClass> find_class(std::string_view name) const;
    bool has_class(std::string_view name) const;

    JavaValue call_static_method(std::string_view class_name, std::string_view method,
                                 std::string_view signature, const JavaArguments& arguments = {});
    // The one static method of that name that fits the arguments.
    JavaValue call_static(std::string_view class_name, std::string_view method,
                          const JavaArguments& arguments = {});
    // A missing field throws NoSuchFieldError; setting a value of another type throws
    // IllegalArgumentException.
    JavaValue get_static_field(std::string_view class_name, std::string_view field) const;
    void set_static_field(std::string_view class_name, std::string_view field, JavaValue value);

    JavaObjectHandle new_object(std::string_view class_name, std::string_view signature,
                                const JavaArguments& arguments = {});
    // Looks the method up on the object's class; a null object throws NullPointerException.
    JavaValue call_method(const JavaObjectHandle& object, std::string_view method,
                          std::string_view signature, const JavaArguments& arguments = {});

    // Queues a routine for the UI thread; routines run one at a time, in order. A routine's
    // exception goes to the log and the next routine still runs.
    void run_on_ui_thread(std::function<void()> routine);
    // Blocks until every queued routine has run. Called on the UI thread it throws
    // std::logic_error (it would wait for itself).
    void wait_ui_idle();
    bool on_ui_thread() const { return std::this_thread::get_id() == ui_thread_.get_id(); }

  private:
    struct Entry {
        std::shared_ptr<const JavaClass> java_class;
        std::map<std::string, JavaValue, std::less<>> fields;
    };
    void run_ui_thread();

    std::function<void(const std::string&)> log_;

    mutable std::mutex table_mutex_;
    std::map<std::string, Entry, std::less<>> classes_;

    std::mutex queue_mutex_;
    std::condition_variable queue_changed_;
    std::deque<std::function<void()>> queue_;
    bool routine_running_ = false;
    bool stopping_ = false;
    std::thread ui_thread_;  // last: starts after everything it uses exists
};

}  // namespace tavo::bridge
