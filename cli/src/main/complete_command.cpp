#include "main/complete_command.hpp"

#include "client/catalogue.hpp"
#include "main/completion.hpp"
#include "main/server_choice.hpp"

#include <optional>

namespace velnor {
namespace {

// Standard output as it is; standard error dropped. A completion script shows whatever a command
// writes on standard error in the middle of the person's line.
class OutputOnlyConsole final : public Console {
 public:
  explicit OutputOnlyConsole(Console& console) : console_(console) {}
  void out(std::string_view text) override { console_.out(text); }
  void err(std::string_view) override {}

 private:
  Console& console_;
};

constexpr std::chrono::seconds completion_time_limit{10};

}  // namespace

Outcome complete_command(std::span<const std::string> typed, System& system) {
  OutputOnlyConsole console(system.console);
  const DebugLog silent;
  System quiet{system.env,     console, system.clock, system.keychain,
               system.browser, silent,  system.input, system.files};

  // The catalogue comes from the server the typed line names, as the command itself would use.
  // Both are kept here because the candidates point into the catalogue.
  std::optional<Transport> transport;
  std::optional<Catalogue> catalogue;
  const ToolSource tools = [&](const GlobalOptions& options) -> std::span<const JsonValue> {
    transport.emplace(choose_server(options, quiet.env), quiet.env);
    // A Tab press that waits minutes for a silent service is worse than no tool offered.
    transport->set_time_limit(completion_time_limit);
    transport->set_input_files(quiet.files);
    auto client = open_service_client(*transport, quiet);
    if (!client) return {};
    auto listed = list_tools(*client);
    if (!listed) return {};
    catalogue = std::move(*listed);
    return catalogue->tools();
  };

  std::string lines;
  for (const std::string& candidate : completion_candidates(typed, tools)) {
    lines += candidate;
    lines += '\n';
  }
  console.out(lines);
  return 0;
}

}  // namespace velnor
