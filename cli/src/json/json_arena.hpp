#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

namespace velnor {

// Untyped storage from malloc, so that it can grow and shrink with realloc: a large block then
// moves by remapping its pages rather than by copying them, and gives back what it no longer needs.
struct FreeStorage {
  void operator()(std::byte* bytes) const { std::free(bytes); }
};
using RawStorage = std::unique_ptr<std::byte, FreeStorage>;

// Storage of that many bytes. Running out of memory throws, as `new` would; the reader turns that
// into its failure.
RawStorage raw_bytes(std::size_t size);
// Gives the storage exactly that many bytes, keeping those it holds (it may move). Left as it was,
// and throws, when there is no memory for it.
void resize_bytes(RawStorage& storage, std::size_t size);

template <typename T>
constexpr void check_storable() {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);
  static_assert(alignof(T) <= alignof(std::max_align_t));
}

// Storage for `count` values of type T, made as they are placed.
template <typename T>
RawStorage raw_storage(std::size_t count) {
  check_storable<T>();
  return raw_bytes(count * sizeof(T));
}

// Room for exactly `count` values, keeping those the storage holds.
template <typename T>
void resize_storage(RawStorage& storage, std::size_t count) {
  check_storable<T>();
  resize_bytes(storage, count * sizeof(T));
}

template <typename T>
T* values_in(std::byte* storage) {
  return std::launder(reinterpret_cast<T*>(storage));
}

// Blocks of values of one kind that are never moved once made: a run of elements or members is
// placed whole in one block, so a value can point at it for the document's life.
template <typename T>
class Arena {
 public:
  // Copies the run into the arena; gives where it now lies.
  T* place(const T* run, std::size_t count) {
    if (count == 0) return nullptr;
    if (count > free_) {
      // A long run gets a block of its own, so that no block is left mostly empty behind it.
      if (count > next_block_ / 4) {
        blocks_.push_back(raw_storage<T>(count));
        return std::uninitialized_copy_n(run, count, values_in<T>(blocks_.back().get())) - count;
      }
      blocks_.push_back(raw_storage<T>(next_block_));
      next_free_ = values_in<T>(blocks_.back().get());
      free_ = next_block_;
      next_block_ = std::min(next_block_ * 2, largest_block);
    }
    T* at = next_free_;
    next_free_ += count;
    free_ -= count;
    return std::uninitialized_copy_n(run, count, at) - count;
  }

  // Takes over storage in which a run already lies, so that a long run is never copied.
  void adopt(RawStorage storage) { blocks_.push_back(std::move(storage)); }

  // How many blocks the arena holds, made or adopted.
  [[nodiscard]] std::size_t blocks() const { return blocks_.size(); }

 private:
  // A small answer takes small blocks; a large one soon takes blocks of a few hundred kilobytes.
  static constexpr std::size_t largest_block = 16 * 1024;
  std::vector<RawStorage> blocks_;
  std::size_t next_block_ = 32;
  std::size_t free_ = 0;
  T* next_free_ = nullptr;
};

}  // namespace velnor
