#pragma once

#include <string_view>

namespace velnor {

// Opens an address in the user's browser. Whether that worked is not reported: the address is
// always shown as well, so the person can open it by hand.
class BrowserLauncher {
 public:
  virtual ~BrowserLauncher() = default;
  virtual void open(std::string_view address) = 0;
};

}  // namespace velnor
