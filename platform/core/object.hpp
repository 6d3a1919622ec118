#pragma once
// Everything the scene can point at across frames is an Object registered in the engine's
// object table; Ref<T> is a generational handle into that table. Serials are never reused, so a
// handle to a destroyed object (even one from an earlier engine) reads as absent.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <vector>

namespace tavo {

class MissingReference : public std::runtime_error {
  public:
    explicit MissingReference(const std::string& what) : std::runtime_error(what) {}
};

struct ObjectHandle {
    std::uint32_t index = 0;
    std::uint64_t serial = 0;
    bool operator==(const ObjectHandle&) const = default;
};

class Object {
  public:
    Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    virtual ~Object();

    const std::string& name() const { return name_; }
    virtual void set_name(std::string name) { name_ = std::move(name); }
    ObjectHandle handle() const { return handle_; }
    // False once the object was marked for destruction (it still resolves until the frame ends).
    bool alive() const { return !doomed_; }
    // The object this one stands for where a field wants another kind (a packed picture of an
    // archive standing for the renderer's sprite, say); null when it stands for none.
    virtual Object* as_kind(const std::type_info& wanted) {
        static_cast<void>(wanted);
        return nullptr;
    }

  private:
    friend class Engine;
    friend class ObjectTable;
    std::string name_;
    ObjectHandle handle_;
    bool doomed_ = false;    // marked for destruction
    bool vanished_ = false;  // destroyed at once: handles read absent, memory goes at frame end
};

class ObjectTable {
  public:
    ObjectTable();
    ~ObjectTable();
    ObjectTable(const ObjectTable&) = delete;
    ObjectTable& operator=(const ObjectTable&) = delete;

    ObjectHandle add(Object* object);
    void remove(ObjectHandle handle);
    Object* find(ObjectHandle handle) const {
        Object* object = find_including_vanished(handle);
        return object && !object->vanished_ ? object : nullptr;
    }
    Object* find_including_vanished(ObjectHandle handle) const {
        if (handle.serial == 0 || handle.index >= slots_.size()) {
            return nullptr;
        }
        const Slot& slot = slots_[handle.index];
        return slot.serial == handle.serial ? slot.object : nullptr;
    }

    // The table of the running engine; null when none runs.
    static ObjectTable* current() { return current_; }

  private:
    struct Slot {
        Object* object = nullptr;
        std::uint64_t serial = 0;
    };
    std::vector<Slot> slots_;
    std::vector<std::uint32_t> free_;
    ObjectTable* previous_ = nullptr;
    static ObjectTable* current_;
};

template <class T>
class Ref {
  public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* object) : handle_(object ? object->handle() : ObjectHandle{}) {}
    Ref(T& object) : handle_(object.handle()) {}
    template <class U>
    requires std::is_base_of_v<T, U> Ref(const Ref<U>& other) : Ref(other.get()) {}

    T* get() const {
        ObjectTable* table = ObjectTable::current();
        return table ? static_cast<T*>(table->find(handle_)) : nullptr;
    }
    T& operator*() const { return *checked(); }
    T* operator->() const { return checked(); }
    explicit operator bool() const { return get() != nullptr; }
    bool operator==(const Ref& other) const { return handle_ == other.handle_; }
    ObjectHandle handle() const { return handle_; }
    void reset() { handle_ = {}; }

  private:
    T* checked() const {
        T* object = get();
        if (!object) {
            throw MissingReference("The object you want to use is missing or has been destroyed.");
        }
        return object;
    }
    ObjectHandle handle_;
};

}  // namespace tavo
