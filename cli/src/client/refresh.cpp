#include "client/refresh.hpp"

#include "client/oauth.hpp"
#include "system/renewal_lock.hpp"

namespace velnor {

std::expected<void, std::string> refresh_sign_in(ServiceClient& client) {
  auto* saved = std::get_if<Saved>(&client.credential);
  if (saved == nullptr) return {};

  const std::string& server = client.transport.server();
  // Scripts run several commands at once, and a refresh token works once: of several commands that
  // renew together, the service honours one and refuses the rest. Only one velnor renews a server
  // address's sign-in at a time; the others wait here and then find what it stored. When no lock
  // can be had (no private folder, or the wait ran out) the renewal goes ahead unguarded, with the
  // refusal path below as the second safety net.
  const RenewalLock lock = take_renewal_lock(client.system.env, server, renewal_lock_wait);
  if (auto stored = look_up_sign_in(client.system.keychain, server);
      stored && *stored && (*stored)->refresh_token != saved->refresh_token) {
    *saved = std::move(**stored);
    return {};
  }

  const Json request = {{"grant_type", "refresh_token"},
                        {"refresh_token", saved->refresh_token},
                        {"client_id", saved->client_id},
                        {"resource", sign_in_resource(server)}};
  const auto answer = oauth_post(client.transport, token_path, request);
  if (!answer) {
    // A velnor that renewed without the lock (or past its wait) may have stored a sign-in a moment
    // ago: the service then refuses the refresh token it has already replaced, while the keychain
    // holds the one that the other command stored.
    if (auto stored = read_sign_in_or_none(client.system.keychain, server);
        stored && stored->refresh_token != saved->refresh_token) {
      client.system.debug.line(
          "renewal: refused, but the keychain holds a sign-in renewed meanwhile; using that one");
      *saved = std::move(*stored);
      return {};
    }
    // Whatever else went wrong at the token endpoint, the person's next step is the same: sign in
    // again.
    client.system.debug.line("renewal: the token endpoint did not renew the sign-in");
    return std::unexpected(std::string(sign_in_ended_message));
  }

  auto renewed =
      saved_from_answer(answer->root(), saved->client_id, saved->company, client.system.clock);
  if (!renewed) return std::unexpected(std::move(renewed.error()));

  // The keychain may have changed while the token request was out: another velnor signed out,
  // signed in anew (which registers a new client), or chose another company. The renewed sign-in
  // replaces only a sign-in of the same client, keeping the company stored now, so that a sign-out
  // stays a sign-out and a newer sign-in is not undone; this command goes on with it either way.
  // Looked at just before the write, the window left is a moment, not a round trip to the service.
  // When the keychain cannot be read at all, nothing says the sign-in was replaced, while the
  // service has most likely rotated the refresh token already: the renewal is written, and a
  // keychain that will not keep it either is reported as for any refused write.
  const auto stored = look_up_sign_in(client.system.keychain, server);
  const bool replaces_own = stored && *stored && (*stored)->client_id == saved->client_id;
  if (replaces_own) renewed->company = (*stored)->company;
  client.system.debug.line(replaces_own || !stored
                               ? "renewal: renewed; storing the new sign-in in the keychain"
                               : "renewal: renewed; the keychain no longer holds this sign-in, so "
                                 "it is not stored");
  if ((replaces_own || !stored) && !write_saved(client.system.keychain, server, *renewed)) {
    client.system.console.err(
        "This computer's keychain would not keep your sign in, so the next command will ask you "
        "to sign in again.\n");
  }
  *saved = std::move(*renewed);
  return {};
}

}  // namespace velnor
