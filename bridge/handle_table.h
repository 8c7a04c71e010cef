// The live native objects behind Java's 32-bit `_nativeObjectPtr`. Java holds a number, never
// an address: a number that is zero, stale (its object is gone) or was never handed out finds
// nothing, so nothing is ever dereferenced on Java's word alone. Numbers come from a counter
// passed through a fixed 32-bit permutation, so one is not handed out again until the
// counter has gone round, and live ones are scattered over the whole range.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tarvex {

// The default source of candidate handles: a permuted counter. Never gives the same number
// twice in its life (after 2^32 - 1 numbers it gives only 0), so a handle once released is
// never another object's; may give 0, which the table skips.
class PermutedCounter {
 public:
  PermutedCounter();
  uint32_t operator()();

 private:
  uint32_t count_ = 0;
  uint32_t key_;
};

template <typename T>
class HandleTable {
 public:
  using Candidates = std::function<uint32_t()>;

  HandleTable() : candidates_(PermutedCounter()) {}
  // For tests: a scripted sequence of candidates.
  explicit HandleTable(Candidates candidates) : candidates_(std::move(candidates)) {}

  HandleTable(const HandleTable&) = delete;
  HandleTable& operator=(const HandleTable&) = delete;

  // A new non-zero handle for `object`, or 0 when it cannot be stored (no memory, or no
  // free candidate after many tries).
  [[nodiscard]] uint32_t Insert(std::shared_ptr<T> object) {
    if (!object) return 0;
    std::lock_guard<std::mutex> lock(mutex_);
    try {
      for (int tries = 0; tries < kMaxTries; ++tries) {
        const uint32_t candidate = candidates_();
        if (candidate == 0 || objects_.count(candidate) != 0) continue;
        objects_.emplace(candidate, std::move(object));
        return candidate;
      }
    } catch (const std::bad_alloc&) {
    }
    return 0;
  }

  // The object behind `handle`, shared so that it outlives this call even if another thread
  // removes it; null for 0 and for any handle not live in this table.
  [[nodiscard]] std::shared_ptr<T> Find(uint32_t handle) const {
    if (handle == 0) return nullptr;
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = objects_.find(handle);
    return it == objects_.end() ? nullptr : it->second;
  }

  // Takes the object out and hands it over; null when `handle` is not live. Of two threads
  // removing the same handle exactly one gets the object.
  [[nodiscard]] std::shared_ptr<T> Remove(uint32_t handle) {
    if (handle == 0) return nullptr;
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = objects_.find(handle);
    if (it == objects_.end()) return nullptr;
    std::shared_ptr<T> object = std::move(it->second);
    objects_.erase(it);
    return object;
  }

  // Takes every object out.
  [[nodiscard]] std::vector<std::shared_ptr<T>> RemoveAll() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::shared_ptr<T>> all;
    try {
      all.reserve(objects_.size());
    } catch (const std::bad_alloc&) {
      return all;
    }
    for (auto& entry : objects_) all.push_back(std::move(entry.second));
    objects_.clear();
    return all;
  }

  [[nodiscard]] size_t Size() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return objects_.size();
  }

 private:
  static constexpr int kMaxTries = 64;

  mutable std::mutex mutex_;
  Candidates candidates_;
  std::unordered_map<uint32_t, std::shared_ptr<T>> objects_;
};

}  // namespace tarvex
