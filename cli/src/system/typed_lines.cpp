/*
 * Bytes gather in partial_ until a line feed moves the line into whole_, from which take hands
 * lines out oldest first.
 */
#include "system/typed_lines.hpp"

namespace velnor {

void TypedLines::add(std::string_view bytes) {
  while (!bytes.empty()) {
    const auto feed = bytes.find('\n');
    const std::string_view piece = bytes.substr(0, feed);
    if (!partial_too_long_) {
      if (partial_.size() + piece.size() > max_length_ + 1) {
        // One byte more than the limit may be a carriage return that the line feed then drops.
        partial_too_long_ = true;
        // The flag outlives the text: later pieces are skipped until the line feed ends this line.
        partial_.clear();
      } else {
        partial_.append(piece);
      }
    }
    if (feed == std::string_view::npos) return;
    if (!partial_too_long_ && partial_.ends_with('\r')) partial_.pop_back();
    // Catches the one extra byte let through above when it was no carriage return.
    if (partial_.size() > max_length_) partial_too_long_ = true;
    whole_.push_back(partial_too_long_ ? TypedLine{{}, true} : TypedLine{std::move(partial_)});
    partial_.clear();
    partial_too_long_ = false;
    bytes.remove_prefix(feed + 1);
  }
}

std::optional<TypedLine> TypedLines::take() {
  if (whole_.empty()) return std::nullopt;
  TypedLine line = std::move(whole_.front());
  whole_.pop_front();
  return line;
}

}  // namespace velnor
