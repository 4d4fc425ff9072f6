#include "system/debug_log.hpp"

#include <string>

namespace velnor {

DebugLog::DebugLog(const Environment& env, Console& console) {
  const auto value = env.get("VELNOR_DEBUG");
  if (value && !value->empty() && *value != "0") console_ = &console;
}

void DebugLog::line(std::string_view text) const {
  if (console_ == nullptr) return;
  std::string whole = "velnor: debug: ";
  whole += text;
  whole += '\n';
  console_->err(whole);
}

}  // namespace velnor
