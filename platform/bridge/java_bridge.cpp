/*
 * Keeps two separate pieces of state, each under its own mutex: the class table with its static
 * field values, and the queue of the UI thread. A call takes a shared_ptr to its class under the
 * table lock and then runs the body unlocked. Routines enter a deque and are run by the thread the
 * constructor starts. One condition variable announces new work, finished work and stopping.
 */
#include "platform/bridge/java_bridge.hpp"

#include <optional>
#include <stdexcept>

namespace tavo::bridge {

JavaBridge::JavaBridge(std::function<void(const std::string&)> log)
    : log_(std::move(log)), ui_thread_([this] { run_ui_thread(); }) {}

JavaBridge::~JavaBridge() {
    {
        // The flag is set under the mutex so that the UI thread cannot test its wait condition,
        // miss the notification and sleep on, which would leave join() blocked for good.
        std::lock_guard lock(queue_mutex_);
        stopping_ = true;
    }
    queue_changed_.notify_all();
    ui_thread_.join();
}

// Replacing a class also resets its static fields to their initial values. Calls already running
// on the old class finish on it, since they hold their own shared_ptr.
void JavaBridge::register_class(JavaClass java_class) {
    Entry added;
    for (const auto& field : java_class.static_fields()) {
        added.fields[field.name] = field.initial;
    }
    // The name is copied out before java_class is moved from on the next line.
    const std::string name = java_class.name();
    added.java_class = std::make_shared<const JavaClass>(std::move(java_class));
    std::lock_guard lock(table_mutex_);
    classes_[name] = std::move(added);
}

namespace {

// A template so that const and non-const callers share it. The caller must hold table_mutex_ for
// as long as it uses the returned reference. Both spellings reach the same entry:
// "java.lang.String" is looked up as "java/lang/String".
template <typename Classes>
auto& find_entry(Classes& classes, std::string_view name) {
    const auto found = classes.find(slashed_name(name));
    if (found == classes.end()) {
        throw JavaException("java.lang.ClassNotFoundException", dotted_name(name));
    }
    return found->second;
}

}  // namespace

std::shared_ptr<const JavaClass> JavaBridge::find_class(std::string_view name) const {
    std::lock_guard lock(table_mutex_);
    return find_entry(classes_, name).java_class;
}

bool JavaBridge::has_class(std::string_view name) const {
    std::lock_guard lock(table_mutex_);
    return classes_.find(slashed_name(name)) != classes_.end();
}

// Calls run without the table lock: a method may call back into the bridge.
JavaValue JavaBridge::call_static_method(std::string_view class_name, std::string_view method,
                                         std::string_view signature,
                                         const JavaArguments& arguments) {
    // The id is looked up and used on the same class object. A second find_class could return a
    // replacement class, for which the id would not be valid.
    const auto java_class = find_class(class_name);
    return java_class->call_static(java_class->get_static_method_id(method, signature), arguments);
}

JavaValue JavaBridge::call_static(std::string_view class_name, std::string_view method,
                                  const JavaArguments& arguments) {
    return find_class(class_name)->call_static(method, arguments);
}

JavaValue JavaBridge::get_static_field(std::string_view class_name, std::string_view field) const {
    std::lock_guard lock(table_mutex_);
    const auto& found = find_entry(classes_, class_name);
    const auto value = found.fields.find(field);
    if (value == found.fields.end()) {
        throw JavaException("java.lang.NoSuchFieldError", std::string(field));
    }
    return value->second;
}

void JavaBridge::set_static_field(std::string_view class_name, std::string_view field,
                                  JavaValue value) {
    std::lock_guard lock(table_mutex_);
    auto& found = find_entry(classes_, class_name);
    const auto slot = found.fields.find(field);
    if (slot == found.fields.end()) {
        throw JavaException("java.lang.NoSuchFieldError", std::string(field));
    }
    // The entry's map holds values only, so the type comes from the class's declarations. A
    // mismatch throws before the assignment, leaving the old value in place.
    for (const auto& declared : found.java_class->static_fields()) {
        if (declared.name == field && !declared.type.accepts(value)) {
            throw JavaException("java.lang.IllegalArgumentException",
                                "field " + std::string(field) + " is " + declared.type.describe() +
                                    ", not " + describe_value(value));
        }
    }
    slot->second = std::move(value);
}

JavaObjectHandle JavaBridge::new_object(std::string_view class_name, std::string_view signature,
                                        const JavaArguments& arguments) {
    const auto java_class = find_class(class_name);
    return java_class->construct(java_class->get_constructor_id(signature), arguments);
}

JavaValue JavaBridge::call_method(const JavaObjectHandle& object, std::string_view method,
                                  std::string_view signature, const JavaArguments& arguments) {
    if (!object) {
        throw JavaException("java.lang.NullPointerException",
                            "calling " + std::string(method) + " on null");
    }
    // Only the class named by the object itself is searched, not its superclasses, so that class
    // must be registered and must declare the method.
    const auto java_class = find_class(object->class_name());
    return java_class->call(java_class->get_method_id(method, signature), *object, arguments);
}

void JavaBridge::run_on_ui_thread(std::function<void()> routine) {
    {
        std::lock_guard lock(queue_mutex_);
        queue_.push_back(std::move(routine));
    }
    // Waiters in wait_ui_idle share this condition variable. notify_one could wake one of them
    // instead of the UI thread and leave the routine unrun.
    queue_changed_.notify_all();
}

void JavaBridge::wait_ui_idle() {
    if (on_ui_thread()) {
        throw std::logic_error("wait_ui_idle on the UI thread would wait for itself");
    }
    std::unique_lock lock(queue_mutex_);
    // An empty queue is not enough: a routine is popped before it runs, so the last one may still
    // be running.
    queue_changed_.wait(lock, [this] { return queue_.empty() && !routine_running_; });
}

void JavaBridge::run_ui_thread() {
    std::unique_lock lock(queue_mutex_);
    while (true) {
        queue_changed_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        // Stopping alone does not end the loop. With three routines queued when stopping_ is set,
        // all three run, as do any they queue themselves, before the thread returns.
        if (queue_.empty()) {
            return;  // stopping, and nothing is left to run
        }
        auto routine = std::move(queue_.front());
        queue_.pop_front();
        // Set under the same lock as the pop, so no waiter sees an empty queue with nothing
        // running while this routine is still to come.
        routine_running_ = true;
        // The routine and the log run unlocked, so either may queue more work without deadlocking.
        lock.unlock();
        std::optional<std::string> failure;
        try {
            if (routine) {
                routine();
            }
        } catch (const std::exception& error) {
            failure = error.what();
        } catch (...) {
            failure = "unknown exception";
        }
        if (failure && log_) {
            try {
                log_("UI thread routine failed: " + *failure);
            } catch (...) {
                // The log's own failure must not end the UI thread.
            }
        }
        lock.lock();
        // Cleared only after any failure was logged, so when wait_ui_idle returns, the log has
        // already received it.
        routine_running_ = false;
        queue_changed_.notify_all();
    }
}

}  // namespace tavo::bridge
