#include "client/saved_sign_in.hpp"

#include "json/json_members.hpp"
#include "json/json_writer.hpp"
#include "json/owned_json.hpp"

#include <new>

namespace velnor {

std::string saved_json(const Saved& saved) {
  std::string text = "{\"client_id\":" + to_compact_json(Json(saved.client_id));
  text += ",\"access_token\":" + to_compact_json(Json(saved.access_token));
  text += ",\"refresh_token\":" + to_compact_json(Json(saved.refresh_token));
  text += ",\"expires_at\":" + std::to_string(saved.expires_at);
  if (saved.company) text += ",\"company\":" + to_compact_json(Json(*saved.company));
  text += '}';
  return text;
}

std::optional<Saved> parse_saved(std::string_view text) {
  const auto document = read_json_document(std::string(text));
  // An entry that could not be held is not a damaged one: no memory is no memory.
  if (!document && document.error() == JsonReadFailure::out_of_memory) throw std::bad_alloc();
  if (!document || !document->root().is_object()) return std::nullopt;
  const JsonValue& value = document->root();
  // The reader keeps the later value of a repeated key, which would let a damaged entry pass as a
  // different sign-in than the one that was written.
  if (value.repeats_a_key()) return std::nullopt;

  const auto client_id = string_member(value, "client_id");
  const auto access_token = string_member(value, "access_token");
  const auto refresh_token = string_member(value, "refresh_token");
  if (!client_id || !access_token || !refresh_token) return std::nullopt;
  const JsonValue* expires_member = value.find("expires_at");
  if (expires_member == nullptr) return std::nullopt;
  const auto expires_at = non_negative_integer(*expires_member);
  if (!expires_at) return std::nullopt;

  std::optional<std::string> company;
  if (const JsonValue* found = value.find("company")) {
    if (found->is_string()) {
      company = std::string(found->text());
    } else if (!found->is_null()) {
      return std::nullopt;
    }
  }
  return Saved{std::string(*client_id), std::string(*access_token), std::string(*refresh_token),
               *expires_at, std::move(company)};
}

std::optional<Saved> read_sign_in_or_none(Keychain& keychain, std::string_view server) {
  const auto text = keychain.read(server);
  if (!text || !*text) return std::nullopt;
  return parse_saved(**text);
}

std::expected<std::optional<Saved>, KeychainFailure> look_up_sign_in(Keychain& keychain,
                                                                     std::string_view server) {
  const auto text = keychain.read(server);
  if (!text) return std::unexpected(text.error());
  if (!*text) return std::nullopt;
  auto saved = parse_saved(**text);
  if (!saved) return std::unexpected(KeychainFailure{});
  return saved;
}

bool write_saved(Keychain& keychain, std::string_view server, const Saved& saved) {
  return keychain.write(server, saved_json(saved));
}

KeychainRemoval delete_saved(Keychain& keychain, std::string_view server) {
  return keychain.remove(server);
}

}  // namespace velnor
