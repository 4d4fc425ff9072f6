#include "output/print_json.hpp"

#include "output/json_text.hpp"

namespace velnor {

void print_json(Console& console, const Json& value) {
  std::string rest = write_pretty_json(value, [&console](std::string_view piece) {
    if (!piece.empty()) console.out(piece);
  });
  rest += '\n';
  console.out(rest);
}

}  // namespace velnor
