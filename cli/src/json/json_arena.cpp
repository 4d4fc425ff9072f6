/*
 * Gets and resizes malloc storage, with a null result thrown as std::bad_alloc.
 */
#include "json/json_arena.hpp"

#include <cstdlib>

namespace velnor {

RawStorage raw_bytes(std::size_t size) {
  void* bytes = std::malloc(size);
  if (bytes == nullptr) throw std::bad_alloc();
  return RawStorage(static_cast<std::byte*>(bytes));
}

void resize_bytes(RawStorage& storage, std::size_t size) {
  void* bytes = std::realloc(storage.get(), size);
  // A failed realloc leaves the old block intact, and storage still owns it.
  if (bytes == nullptr) throw std::bad_alloc();
  (void)storage.release();
  storage.reset(static_cast<std::byte*>(bytes));
}

}  // namespace velnor
