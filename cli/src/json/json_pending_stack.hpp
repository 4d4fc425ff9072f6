#pragma once

#include "json/json_arena.hpp"

#include <algorithm>
#include <cstddef>
#include <memory>

namespace velnor {

// Values waiting for the container they belong to. The storage grows in steps, never beyond what
// the text can hold at all, so that a document takes a small multiple of its text in every shape.
// A long run is handed to the arena, when it closes, together with the storage it lies in, so that
// a flat array of millions of values is never copied nor held twice; the stack then goes on in
// fresh storage. Shorter runs are copied, and the storage they passed through stays in use.
template <typename T>
class PendingStack {
 public:
  // A run this long is adopted rather than copied: copying it would touch as many fresh pages
  // again as it lies on.
  static constexpr std::size_t long_run = 16 * 1024;

  // `most` is the most values the text being read can hold.
  explicit PendingStack(std::size_t most) : most_(most) {}

  [[nodiscard]] std::size_t size() const { return size_; }

  // False only when `most` values already wait, which a text that bounds them never reaches.
  bool push(const T& value) {
    if (size_ == capacity_) {
      if (size_ == most_) return false;
      grow();
    }
    std::construct_at(values() + size_, value);
    ++size_;
    return true;
  }

  // The run from `first` to the top, placed in the arena and removed from the stack.
  T* move_to(Arena<T>& arena, std::size_t first) {
    const std::size_t count = size_ - first;
    // What lies below an adopted run stays in its storage unused, so a run is adopted only when
    // that is a small part of it.
    if (count < long_run || first > count / 4) {
      T* placed = arena.place(values() + first, count);
      size_ = first;
      return placed;
    }
    // The storage goes to the arena with the run in it, given back what lies beyond the run; what
    // lies below the run is copied into fresh storage that the stack goes on with.
    RawStorage full = std::move(storage_);
    resize_storage<T>(full, size_);
    capacity_ = 0;
    size_ = 0;
    if (first > 0) {
      reserve(std::min(std::max(first + first / 2, first_capacity), most_));
      std::uninitialized_copy_n(values_in<T>(full.get()), first, values());
      size_ = first;
    }
    T* run = values_in<T>(full.get()) + first;
    arena.adopt(std::move(full));
    return run;
  }

 private:
  static constexpr std::size_t first_capacity = 256;

  T* values() { return values_in<T>(storage_.get()); }

  // Twice the room, or all the text can hold if that is less.
  void grow() { reserve(std::min(std::max(capacity_ * 2, first_capacity), most_)); }

  void reserve(std::size_t capacity) {
    if (storage_) {
      resize_storage<T>(storage_, capacity);
    } else {
      storage_ = raw_storage<T>(capacity);
    }
    capacity_ = capacity;
  }

  std::size_t most_;
  RawStorage storage_;
  std::size_t capacity_ = 0;
  std::size_t size_ = 0;
};

}  // namespace velnor
