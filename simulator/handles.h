// Opaque handles (contexts, files) handed to the client: numbers, never addresses, that are
// not reused while the library is loaded. An ended object stays in the table as a tombstone,
// so a call on an ended context is told apart from a foreign one and never touches freed
// memory.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace tarvex::sim {

template <class T>
class HandleTable {
 public:
  // `tag` keeps the handles of different tables (and libraries) apart.
  explicit HandleTable(uintptr_t tag) : next_(tag << 20) {}

  void* Add(std::shared_ptr<T> object) {
    std::lock_guard<std::mutex> lock(mutex_);
    uintptr_t value = next_;
    next_ += 16;
    objects_.emplace(value, std::move(object));
    return reinterpret_cast<void*>(value);
  }

  // The object (ended or not), or null for a handle this table never handed out.
  std::shared_ptr<T> Find(const void* handle) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = objects_.find(reinterpret_cast<uintptr_t>(handle));
    return it == objects_.end() ? nullptr : it->second;
  }

  // Drops an object whose handle the client can no longer hold (file handles of an ended
  // conversation are kept as tombstones by the caller's choice).
  void Erase(const void* handle) {
    std::lock_guard<std::mutex> lock(mutex_);
    objects_.erase(reinterpret_cast<uintptr_t>(handle));
  }

 private:
  mutable std::mutex mutex_;
  std::unordered_map<uintptr_t, std::shared_ptr<T>> objects_;
  uintptr_t next_;
};

}  // namespace tarvex::sim
