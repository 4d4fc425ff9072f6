#pragma once

#include "system/console.hpp"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace velnor::test_support {

// A console that keeps each write apart, to see how a text left: in how many pieces, and how large
// the largest was.
class WriteRecorder : public Console {
 public:
  void out(std::string_view text) override { outs.emplace_back(text); }
  void err(std::string_view text) override { errs.emplace_back(text); }
  std::vector<std::string> outs;
  std::vector<std::string> errs;
};

inline std::string joined(const std::vector<std::string>& pieces) {
  std::string all;
  for (const auto& piece : pieces)
    all += piece;
  return all;
}

inline std::size_t largest(const std::vector<std::string>& pieces) {
  std::size_t size = 0;
  for (const auto& piece : pieces)
    size = std::max(size, piece.size());
  return size;
}

}  // namespace velnor::test_support
