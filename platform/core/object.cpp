/*
 * Registers objects in the current table on construction and clears their slots on destruction.
 * Slots are reused but each registration takes a new serial, so an old handle to a reused slot
 * fails the serial comparison.
 */
#include "platform/core/object.hpp"

#include <atomic>

namespace tavo {

namespace {
// Shared by all tables, so handles from different tables never carry the same serial; it starts at
// 1 because 0 marks an empty handle.
std::atomic<std::uint64_t> next_serial{1};
}

ObjectTable* ObjectTable::current_ = nullptr;

Object::Object() {
    if (ObjectTable* table = ObjectTable::current()) {
        handle_ = table->add(this);
    }
}

Object::~Object() {
    if (ObjectTable* table = ObjectTable::current()) {
        table->remove(handle_);
    }
}

ObjectTable::ObjectTable() : previous_(current_) {
    slots_.emplace_back();  // index 0 stays empty
    current_ = this;
}

ObjectTable::~ObjectTable() {
    if (current_ == this) {
        current_ = previous_;
    }
}

ObjectHandle ObjectTable::add(Object* object) {
    std::uint32_t index;
    if (!free_.empty()) {
        index = free_.back();
        free_.pop_back();
    } else {
        index = static_cast<std::uint32_t>(slots_.size());
        slots_.emplace_back();
    }
    std::uint64_t serial = next_serial.fetch_add(1, std::memory_order_relaxed);
    slots_[index] = {object, serial};
    return {index, serial};
}

void ObjectTable::remove(ObjectHandle handle) {
    // Serial 0 belongs to an object built while no table was current.
    if (handle.serial == 0 || handle.index >= slots_.size()) {
        return;
    }
    Slot& slot = slots_[handle.index];
    if (slot.serial != handle.serial) {
        return;
    }
    slot = {};
    free_.push_back(handle.index);
}

}  // namespace tavo
