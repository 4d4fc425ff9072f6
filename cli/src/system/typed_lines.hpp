#pragma once

#include "system/terminal_input.hpp"

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

namespace velnor {

// Gathers the bytes read from a terminal, which may come in any pieces, into whole lines. A line
// ends at a line feed; a carriage return just before it is left out too. Nothing more than the
// limit is ever held of a line that is too long.
class TypedLines {
 public:
  explicit TypedLines(std::size_t max_length) : max_length_(max_length) {}

  void add(std::string_view bytes);
  // The oldest whole line not yet taken.
  std::optional<TypedLine> take();

 private:
  std::size_t max_length_;
  std::deque<TypedLine> whole_;
  std::string partial_;
  bool partial_too_long_ = false;
};

}  // namespace velnor
