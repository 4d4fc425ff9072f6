#pragma once

#include <utility>

namespace handle {

// Owns one handle the system gave (a file descriptor, a socket, a Windows handle) and gives it
// back when it goes away, so that no path out of the code that holds it can leave it open.
// `Traits` names the handle's type (`Native`), the value that holds nothing (`invalid`), and how
// it is given back (`close`).
template <typename Traits>
class Owned {
 public:
  using Native = typename Traits::Native;

  Owned() = default;
  explicit Owned(Native native) : native_(native) {}
  ~Owned() { reset(); }
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;
  Owned(Owned&& other) noexcept : native_(other.release()) {}
  Owned& operator=(Owned&& other) noexcept {
    if (this != &other) {
      reset();
      native_ = other.release();
    }
    return *this;
  }

  [[nodiscard]] Native get() const { return native_; }
  [[nodiscard]] bool is_open() const { return native_ != Traits::invalid; }
  // Gives the handle up without closing it.
  [[nodiscard]] Native release() { return std::exchange(native_, Traits::invalid); }
  void reset() {
    if (is_open()) Traits::close(native_);
    native_ = Traits::invalid;
  }

 private:
  Native native_ = Traits::invalid;
};

}  // namespace handle
