#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace velnor {

// The process's environment variables, behind an interface so that tests choose them.
class Environment {
 public:
  virtual ~Environment() = default;
  // The variable's value, or nothing when it is not set (an empty value is set).
  [[nodiscard]] virtual std::optional<std::string> get(std::string_view name) const = 0;
};

class ProcessEnvironment final : public Environment {
 public:
  [[nodiscard]] std::optional<std::string> get(std::string_view name) const override;
};

// A fixed set of variables, for tests and for tools that run velnor in-process.
class MapEnvironment final : public Environment {
 public:
  MapEnvironment() = default;
  explicit MapEnvironment(std::map<std::string, std::string, std::less<>> variables)
      : variables_(std::move(variables)) {}
  void set(std::string name, std::string value) { variables_[std::move(name)] = std::move(value); }
  [[nodiscard]] std::optional<std::string> get(std::string_view name) const override;

 private:
  std::map<std::string, std::string, std::less<>> variables_;
};

// The value of a variable when it is set, is valid UTF-8 and is not empty: the rule every
// velnor-specific variable follows.
std::optional<std::string> nonempty_text_variable(const Environment& env, std::string_view name);

}  // namespace velnor
