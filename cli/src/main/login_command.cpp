#include "main/login_command.hpp"

#include "client/oauth.hpp"
#include "client/saved_sign_in.hpp"
#include "client/shown_address.hpp"
#include "json/json_members.hpp"
#include "lib/loopback_listener.hpp"
#include "main/authorize_address.hpp"
#include "main/keychain_unreachable.hpp"
#include "main/paste_prompt.hpp"
#include "system/product.hpp"

#include <atomic>

namespace velnor {
namespace {

constexpr std::string_view not_registered_message =
    "Velnor did not register this computer. Try again in a moment.";
constexpr std::string_view not_kept_message =
    "You signed in, but this computer's keychain would not keep it. Set VELNOR_KEY instead.";

// The listener speaks of a button; here the way to try again is the command.
std::string for_the_command_line(std::string message) {
  constexpr std::string_view button = "Press Sign in to try again.";
  constexpr std::string_view command = "Run velnor login to try again.";
  for (auto at = message.find(button); at != std::string::npos;
       at = message.find(button, at + command.size())) {
    message.replace(at, button.size(), command);
  }
  return message;
}

std::expected<std::string, std::string> register_client(Transport& transport,
                                                        const std::string& redirect) {
  const Json body = {{"client_name", std::string(client_name)},
                     {"redirect_uris", Json::array({redirect})}};
  auto answer = oauth_post(transport, register_path, body);
  if (!answer) return std::unexpected(std::move(answer.error()));
  const auto client_id = string_member(answer->root(), "client_id");
  if (!client_id) return std::unexpected(std::string(not_registered_message));
  return std::string(*client_id);
}

void show_address(CommandContext& context, const std::string& address) {
  if (context.options.no_browser) {
    context.system.console.err("Go to this address on this computer to sign in to Velnor:\n\n  " +
                               address + "\n\n");
    return;
  }
  context.system.console.err(
      "Opening your browser to sign in to Velnor.\nIf it does not open, go to this address:\n\n  " +
      address + "\n\n");
  // Whether the browser opened makes no difference: the address is on the screen.
  context.system.browser.open(address);
}

}  // namespace

Outcome login_command(CommandContext& context) {
  // What must hold before anything is sent (the TLS library, the roots a person added) is checked
  // before the listener opens, so that a bad roots file is named and no browser is started.
  if (auto prepared = context.transport.prepare(); !prepared) {
    return std::unexpected(std::move(prepared.error()));
  }
  // A keychain that cannot be reached could not keep the sign-in: said now, with what is missing,
  // rather than after the person has been through the browser for nothing.
  if (const auto reached = context.system.keychain.reachable(); !reached) {
    return std::unexpected(cannot_keep_sign_in_message(reached.error()));
  }
  // The listener is owned here until the wait takes it over, so every way out closes it.
  auto listener = desktopauth::start_listener();
  if (!listener) return std::unexpected(std::move(listener.error()));
  const auto challenge = desktopauth::make_challenge();
  if (!challenge) return std::unexpected(challenge.error());

  Transport& transport = context.transport;
  const std::string& server = transport.server();
  // A user and password in the server address are this computer's own, for reaching the
  // address; the browser and the screen never get them.
  const std::string public_server = address_without_user_info(server);
  const std::string redirect = redirect_address(listener->port());

  const auto client_id = register_client(transport, redirect);
  if (!client_id) return std::unexpected(client_id.error());

  show_address(context, authorize_address(public_server, *client_id, redirect, *challenge,
                                          context.options.full));

  // At a terminal the person may also paste the address the browser ended on; a script's input is
  // left alone.
  PastePrompt paste(context.system.input, context.system.console, redirect);
  const bool at_terminal = context.system.input.is_terminal();
  if (at_terminal) paste.show();

  // Nothing in this program stops the wait early; the flag is there for callers that run it
  // on a thread of their own.
  const std::atomic<bool> stop{false};
  auto code = desktopauth::wait_for_code(std::move(*listener), challenge->state, stop, {},
                                         at_terminal ? &paste : nullptr);
  if (!code) {
    if (code.error().empty()) return std::unexpected(std::string("Signing in was stopped."));
    return std::unexpected(for_the_command_line(std::move(code.error())));
  }

  const Json exchange = {{"grant_type", "authorization_code"},
                         {"code", *code},
                         {"client_id", *client_id},
                         {"redirect_uri", redirect},
                         {"code_verifier", challenge->verifier},
                         {"resource", sign_in_resource(server)}};
  const auto answer = oauth_post(transport, token_path, exchange);
  if (!answer) return std::unexpected(answer.error());
  auto saved = saved_from_answer(answer->root(), *client_id, std::nullopt, context.system.clock);
  if (!saved) return std::unexpected(saved.error());

  // A new sign-in keeps the company chosen for this server address before.
  if (const auto previous = read_sign_in_or_none(context.system.keychain, server)) {
    saved->company = previous->company;
  }
  if (!write_saved(context.system.keychain, server, *saved)) {
    return std::unexpected(std::string(not_kept_message));
  }
  context.system.console.out("Signed in to Velnor. Try: velnor whoami\n");
  return 0;
}

}  // namespace velnor
