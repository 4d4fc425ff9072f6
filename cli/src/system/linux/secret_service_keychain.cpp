#include "system/linux/secret_service_keychain.hpp"

#include "system/linux/secret_library.hpp"
#include "system/product.hpp"

#include <sys/stat.h>

namespace velnor {
namespace {

// How long one D-Bus call to the secret service may take. A healthy service answers in about
// 10 ms; one that is hung must not hold the command for the bus's own 25 seconds.
constexpr int call_timeout_ms = 2000;

// Each owner frees through the loaded library, so it carries the library's functions along.
struct GObjectDeleter {
  const SecretFunctions* api;
  void operator()(gpointer object) const { api->object_unref(object); }
};
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectDeleter>;

struct HashTableDeleter {
  const SecretFunctions* api;
  void operator()(GHashTable* table) const { api->hash_table_unref(table); }
};
using HashTablePtr = std::unique_ptr<GHashTable, HashTableDeleter>;

struct SecretValueDeleter {
  const SecretFunctions* api;
  void operator()(SecretValue* value) const { api->value_unref(value); }
};
using SecretValuePtr = std::unique_ptr<SecretValue, SecretValueDeleter>;

struct VariantDeleter {
  const SecretFunctions* api;
  void operator()(GVariant* value) const { api->variant_unref(value); }
};
using VariantPtr = std::unique_ptr<GVariant, VariantDeleter>;

struct ItemListDeleter {
  const SecretFunctions* api;
  void operator()(GList* list) const { api->list_free_full(list, api->object_unref); }
};
using ItemListPtr = std::unique_ptr<GList, ItemListDeleter>;

// Receives a GError through an out-parameter and frees it, whether or not anything was set.
class ErrorSlot {
 public:
  explicit ErrorSlot(const SecretFunctions& api) : api_(api) {}
  GError** out() { return &error_; }
  ~ErrorSlot() {
    if (error_ != nullptr) api_.error_free(error_);
  }
  ErrorSlot(const ErrorSlot&) = delete;
  ErrorSlot& operator=(const ErrorSlot&) = delete;
  [[nodiscard]] bool failed() const { return error_ != nullptr; }
  // GLib's own words for what went wrong, for the debug lines.
  [[nodiscard]] std::string message() const {
    return error_ != nullptr && error_->message != nullptr ? error_->message : "no reason given";
  }

 private:
  const SecretFunctions& api_;
  GError* error_ = nullptr;
};

// Without a session bus GLib would try to start one (through X11), which can hang or prompt.
bool has_session_bus(const Environment& env) {
  const auto address = env.get("DBUS_SESSION_BUS_ADDRESS");
  if (address && !address->empty()) return true;
  const auto runtime = env.get("XDG_RUNTIME_DIR");
  if (!runtime || runtime->empty()) return false;
  // A plain stat: the standard library's paths would bring its whole locale machinery into the
  // program, and with it a large part of the program's size at every start.
  const std::string bus = *runtime + "/bus";
  struct stat status {};
  return ::stat(bus.c_str(), &status) == 0 && S_ISSOCK(status.st_mode);
}

HashTablePtr entry_attributes(const SecretFunctions& api, const std::string& account) {
  HashTablePtr table(api.hash_table_new_full(api.str_hash, api.str_equal, api.free, api.free),
                     {&api});
  api.hash_table_insert(table.get(), api.strdup("service"),
                        api.strdup(std::string(client_name).c_str()));
  api.hash_table_insert(table.get(), api.strdup("username"), api.strdup(account.c_str()));
  return table;
}

// A GVariant type from its type string; the header's macro for this calls a checking function that
// the library is not asked for.
const GVariantType* variant_type(const char* text) {
  return reinterpret_cast<const GVariantType*>(text);
}

// How long connecting to the session bus may take, the authentication handshake included. A bus
// daemon that is stopped, or a socket at the bus address that accepts and never speaks, would
// otherwise hold the command for as long as the socket stays open: GLib's own connect has no limit.
constexpr guint connect_timeout_ms = 2000;

// A private main context, the calling thread's default while this lives: the asynchronous connect
// reports to it, and nothing else is ever dispatched from it.
class PrivateMainContext {
 public:
  explicit PrivateMainContext(const SecretFunctions& api)
      : api_(api), context_(api.main_context_new()) {
    api_.main_context_push_thread_default(context_);
  }
  ~PrivateMainContext() {
    api_.main_context_pop_thread_default(context_);
    // A connect still running holds its own reference, and reports into a context nobody turns.
    api_.main_context_unref(context_);
  }
  PrivateMainContext(const PrivateMainContext&) = delete;
  PrivateMainContext& operator=(const PrivateMainContext&) = delete;
  [[nodiscard]] GMainContext* get() const { return context_; }

 private:
  const SecretFunctions& api_;
  GMainContext* context_;
};

struct BusConnect {
  const SecretFunctions* api;
  GDBusConnection* bus = nullptr;
  bool finished = false;
  bool timed_out = false;
};

void bus_connected(GObject*, GAsyncResult* result, gpointer data) {
  auto& connect = *static_cast<BusConnect*>(data);
  connect.bus = connect.api->bus_get_finish(result, nullptr);
  connect.finished = true;
}

gboolean connect_timed_out(gpointer data) {
  static_cast<BusConnect*>(data)->timed_out = true;
  return G_SOURCE_REMOVE;
}

// The session bus, connected on GLib's worker thread while this thread waits at most the connect
// time-out for it. The connection is GLib's shared one, the same that libsecret then uses. Nothing
// when the bus cannot be reached in time: the connect left running is cancelled and forgotten (its
// report is never dispatched, since only this function turns the context it reports to).
GObjectPtr<GDBusConnection> connect_session_bus(const SecretFunctions& api) {
  const PrivateMainContext context(api);
  GObjectPtr<GCancellable> cancellable(api.cancellable_new(), {&api});
  BusConnect connect{&api};
  api.bus_get(G_BUS_TYPE_SESSION, cancellable.get(), bus_connected, &connect);
  GSource* timer = api.timeout_source_new(connect_timeout_ms);
  api.source_set_callback(timer, connect_timed_out, &connect, nullptr);
  api.source_attach(timer, context.get());
  while (!connect.finished && !connect.timed_out)
    api.main_context_iteration(context.get(), TRUE);
  api.source_destroy(timer);
  api.source_unref(timer);
  if (!connect.finished) api.cancellable_cancel(cancellable.get());
  return GObjectPtr<GDBusConnection>(connect.bus, {&api});
}

// Services, collections and items are all D-Bus proxies underneath.
void shorten_timeout(const SecretFunctions& api, gpointer proxy) {
  api.dbus_proxy_set_default_timeout(static_cast<GDBusProxy*>(proxy), call_timeout_ms);
}

}  // namespace

struct SecretServiceKeychain::Connection {
  std::unique_ptr<SecretLibrary> library;
  const SecretFunctions& api;
  GObjectPtr<SecretService> service;

  // The service's owner frees through the library's own functions, which live as long as it.
  Connection(std::unique_ptr<SecretLibrary> loaded, GObjectPtr<SecretService> opened)
      : library(std::move(loaded)), api(library->functions()), service(std::move(opened)) {}
  ~Connection() {
    service.reset();
    // libsecret keeps the service it opened for the whole process; let it go with us.
    api.service_disconnect();
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Every item of the entry, locked ones included (they are never unlocked: that would prompt);
  // nothing when the search itself failed.
  std::optional<ItemListPtr> find_items(const std::string& account, bool load_secrets,
                                        const DebugLog& debug) const {
    const auto attributes = entry_attributes(api, account);
    int flags = SECRET_SEARCH_ALL;
    if (load_secrets) flags |= SECRET_SEARCH_LOAD_SECRETS;
    ErrorSlot error(api);
    ItemListPtr items(
        api.service_search_sync(service.get(), nullptr, attributes.get(),
                                static_cast<SecretSearchFlags>(flags), nullptr, error.out()),
        {&api});
    if (error.failed()) {
      debug.line("keychain: the search failed: " + error.message());
      return std::nullopt;
    }
    for (GList* at = items.get(); at != nullptr; at = at->next)
      shorten_timeout(api, at->data);
    return items;
  }
};

SecretServiceKeychain::SecretServiceKeychain(const Environment& env, const DebugLog& debug)
    : env_(env), debug_(debug) {}

SecretServiceKeychain::~SecretServiceKeychain() = default;

SecretServiceKeychain::Connection* SecretServiceKeychain::connection() {
  if (tried_) return connection_.get();
  tried_ = true;
  if (!has_session_bus(env_)) {
    debug_.line(
        "keychain: Secret Service not used: no session bus (DBUS_SESSION_BUS_ADDRESS is not set "
        "and $XDG_RUNTIME_DIR/bus is not there)");
    unreachable_ = KeychainUnreachable::no_session_bus;
    return nullptr;
  }
  auto library = SecretLibrary::load();
  if (!library) {
    debug_.line("keychain: Secret Service not used: libsecret could not be loaded");
    unreachable_ = KeychainUnreachable::no_client_library;
    return nullptr;
  }
  const SecretFunctions& api = library->functions();

  const auto bus = connect_session_bus(api);
  if (!bus) {
    debug_.line("keychain: could not connect to the session bus in time");
    unreachable_ = KeychainUnreachable::no_session_bus;
    return nullptr;
  }
  // Asked first with a short time-out, because opening the service waits the bus's full time-out
  // (25 s) for a daemon that owns the name but does not answer. The question is one that the
  // service itself must answer: a daemon whose own work is stuck can still answer a ping from the
  // D-Bus library's thread.
  ErrorSlot probe_error(api);
  VariantPtr collections(
      api.dbus_connection_call_sync(
          bus.get(), "org.freedesktop.secrets", "/org/freedesktop/secrets",
          "org.freedesktop.DBus.Properties", "Get",
          api.variant_new("(ss)", "org.freedesktop.Secret.Service", "Collections"), nullptr,
          G_DBUS_CALL_FLAGS_NONE, call_timeout_ms, nullptr, probe_error.out()),
      {&api});
  if (!collections) {
    debug_.line("keychain: the secret service did not answer: " + probe_error.message());
    unreachable_ = KeychainUnreachable::no_service;
    return nullptr;
  }

  ErrorSlot open_error(api);
  GObjectPtr<SecretService> service(
      api.service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, open_error.out()), {&api});
  if (!service) {
    debug_.line("keychain: could not open the secret service: " + open_error.message());
    unreachable_ = KeychainUnreachable::no_service;
    return nullptr;
  }
  debug_.line("keychain: Secret Service opened");
  shorten_timeout(api, service.get());
  connection_ = std::make_unique<Connection>(std::move(library), std::move(service));
  return connection_.get();
}

KeychainRead SecretServiceKeychain::read(std::string_view account) {
  Connection* open = connection();
  if (open == nullptr) return std::unexpected(KeychainFailure{});
  const SecretFunctions& api = open->api;
  const auto items = open->find_items(std::string(account), true, debug_);
  if (!items) return std::unexpected(KeychainFailure{});
  if (!*items) {
    debug_.line("keychain: read: not there");
    return std::nullopt;
  }
  // Items were found but none would hand out its secret (locked, or refused): the entry is there
  // and could not be read, which is not the same as no entry.
  bool locked_seen = false;
  for (GList* at = items->get(); at != nullptr; at = at->next) {
    auto* item = static_cast<SecretItem*>(at->data);
    if (api.item_get_locked(item)) {
      locked_seen = true;
      continue;
    }
    SecretValuePtr value(api.item_get_secret(item), {&api});
    if (!value) continue;
    gsize length = 0;
    const gchar* bytes = api.value_get(value.get(), &length);
    if (bytes == nullptr) continue;
    if (length > max_keychain_entry) {
      debug_.line("keychain: read failed: the entry holds " + std::to_string(length) +
                  " bytes, more than a sign-in ever takes");
      return std::unexpected(KeychainFailure{});
    }
    debug_.line("keychain: read: found");
    return std::string(bytes, length);
  }
  debug_.line(locked_seen ? "keychain: read failed: the entry is locked, and is left locked"
                          : "keychain: read failed: the service would not hand out the secret");
  return std::unexpected(KeychainFailure{});
}

bool SecretServiceKeychain::write(std::string_view account, std::string_view secret) {
  Connection* open = connection();
  if (open == nullptr) return false;
  const SecretFunctions& api = open->api;

  // Only an existing, unlocked default collection: creating or unlocking one would prompt.
  ErrorSlot alias_error(api);
  GObjectPtr<SecretCollection> collection(
      api.collection_for_alias_sync(open->service.get(), SECRET_COLLECTION_DEFAULT,
                                    SECRET_COLLECTION_NONE, nullptr, alias_error.out()),
      {&api});
  if (!collection) {
    debug_.line("keychain: write refused: no default collection" +
                std::string(alias_error.failed() ? ": " + alias_error.message() : ""));
    return false;
  }
  if (api.collection_get_locked(collection.get())) {
    debug_.line("keychain: write refused: the default collection is locked");
    return false;
  }
  shorten_timeout(api, collection.get());

  const std::string account_text(account);
  const std::string label = std::string(client_name) + " sign in for " + account_text;
  SecretValuePtr value(
      api.value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain"), {&api});

  // The item's properties: its label, and exactly the two attributes, with no schema, so that it
  // replaces an item that another tool stored under them instead of standing beside it.
  GVariantBuilder attributes;
  api.variant_builder_init(&attributes, variant_type("a{ss}"));
  api.variant_builder_add(&attributes, "{ss}", "service", std::string(client_name).c_str());
  api.variant_builder_add(&attributes, "{ss}", "username", account_text.c_str());
  GVariantBuilder properties;
  api.variant_builder_init(&properties, variant_type("a{sv}"));
  api.variant_builder_add(&properties, "{sv}", "org.freedesktop.Secret.Item.Label",
                          api.variant_new_string(label.c_str()));
  api.variant_builder_add(&properties, "{sv}", "org.freedesktop.Secret.Item.Attributes",
                          api.variant_builder_end(&attributes));
  GVariant* encoded = api.service_encode_dbus_secret(open->service.get(), value.get());
  if (encoded == nullptr) {
    api.variant_unref(api.variant_builder_end(&properties));
    debug_.line("keychain: write failed: the secret could not be encoded for the service");
    return false;
  }

  // Called directly rather than through libsecret's create, which would show any prompt the
  // service asks for and wait for the person without a time limit; a prompt here means the
  // service will not keep the item without the person, and the write has failed.
  ErrorSlot create_error(api);
  VariantPtr reply(api.dbus_proxy_call_sync(
                       reinterpret_cast<GDBusProxy*>(collection.get()), "CreateItem",
                       api.variant_new("(@a{sv}@(oayays)b)", api.variant_builder_end(&properties),
                                       encoded, TRUE),
                       G_DBUS_CALL_FLAGS_NONE, call_timeout_ms, nullptr, create_error.out()),
                   {&api});
  if (!reply) {
    debug_.line("keychain: write failed: " + create_error.message());
    return false;
  }
  const gchar* item = nullptr;
  const gchar* prompt = nullptr;
  api.variant_get(reply.get(), "(&o&o)", &item, &prompt);
  const bool stored = prompt != nullptr && std::string_view(prompt) == "/" && item != nullptr &&
                      std::string_view(item) != "/";
  debug_.line(stored ? "keychain: write: stored"
                     : "keychain: write refused: the service wanted to ask the person first");
  return stored;
}

std::expected<void, KeychainUnreachable> SecretServiceKeychain::reachable() {
  if (connection() == nullptr) return std::unexpected(unreachable_);
  return {};
}

KeychainRemoval SecretServiceKeychain::remove(std::string_view account) {
  // A store that cannot be asked may still hold the entry: the person must not be told it is gone.
  Connection* open = connection();
  if (open == nullptr) return KeychainRemoval::failed;
  const SecretFunctions& api = open->api;
  const auto items = open->find_items(std::string(account), false, debug_);
  if (!items) return KeychainRemoval::failed;
  if (!*items) {
    debug_.line("keychain: remove: not there");
    return KeychainRemoval::absent;
  }

  bool all_removed = true;
  for (GList* at = items->get(); at != nullptr; at = at->next) {
    auto* item = static_cast<SecretItem*>(at->data);
    if (api.item_get_locked(item)) {
      all_removed = false;
      continue;
    }
    // Called directly rather than through libsecret's delete, which would show any prompt the
    // service asks for; a prompt here means the service will not delete it without the person.
    ErrorSlot error(api);
    VariantPtr reply(
        api.dbus_proxy_call_sync(static_cast<GDBusProxy*>(at->data), "Delete", nullptr,
                                 G_DBUS_CALL_FLAGS_NONE, call_timeout_ms, nullptr, error.out()),
        {&api});
    if (!reply) {
      debug_.line("keychain: remove failed: " + error.message());
      all_removed = false;
      continue;
    }
    const gchar* prompt = nullptr;
    api.variant_get(reply.get(), "(&o)", &prompt);
    if (prompt == nullptr || std::string_view(prompt) != "/") all_removed = false;
  }
  debug_.line(all_removed ? "keychain: remove: removed"
                          : "keychain: remove failed: an entry is locked or the service would "
                            "not delete it without asking");
  return all_removed ? KeychainRemoval::removed : KeychainRemoval::failed;
}

}  // namespace velnor
