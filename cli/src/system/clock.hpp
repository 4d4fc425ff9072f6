#pragma once

#include <cstdint>

namespace velnor {

// Wall-clock time in whole seconds since 1970-01-01 00:00:00 UTC; a clock set earlier reads 0.
class Clock {
 public:
  virtual ~Clock() = default;
  [[nodiscard]] virtual std::uint64_t now_seconds() const = 0;
};

class SystemClock final : public Clock {
 public:
  [[nodiscard]] std::uint64_t now_seconds() const override;
};

class FixedClock final : public Clock {
 public:
  explicit FixedClock(std::uint64_t now) : now_(now) {}
  [[nodiscard]] std::uint64_t now_seconds() const override { return now_; }

 private:
  const std::uint64_t now_;
};

}  // namespace velnor
