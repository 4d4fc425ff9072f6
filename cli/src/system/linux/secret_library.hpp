#pragma once

#include <libsecret/secret.h>

#include <memory>

namespace velnor {

// The Secret Service client library (libsecret with GLib and GIO under it), loaded when a command
// first needs the keychain rather than when the program starts. Loading it at start made every run
// pay for its symbol binding and GLib set-up, a large share of what --version or a tool call with
// VELNOR_KEY otherwise costs (see bench/README.md), for a library that only the keychain commands
// use.
//
// Each member is the library's own function, with the type its header declares. The names drop
// GLib's prefixes so that they never meet a function-like macro of the same name.
struct SecretFunctions {
  // GLib
  decltype(&::g_free) free;
  decltype(&::g_strdup) strdup;
  decltype(&::g_str_hash) str_hash;
  decltype(&::g_str_equal) str_equal;
  decltype(&::g_hash_table_new_full) hash_table_new_full;
  decltype(&::g_hash_table_insert) hash_table_insert;
  decltype(&::g_hash_table_unref) hash_table_unref;
  decltype(&::g_list_free_full) list_free_full;
  decltype(&::g_error_free) error_free;
  decltype(&::g_variant_unref) variant_unref;
  decltype(&::g_variant_get) variant_get;
  decltype(&::g_variant_new) variant_new;
  decltype(&::g_variant_new_string) variant_new_string;
  decltype(&::g_variant_builder_init) variant_builder_init;
  decltype(&::g_variant_builder_add) variant_builder_add;
  decltype(&::g_variant_builder_end) variant_builder_end;
  decltype(&::g_main_context_new) main_context_new;
  decltype(&::g_main_context_unref) main_context_unref;
  decltype(&::g_main_context_push_thread_default) main_context_push_thread_default;
  decltype(&::g_main_context_pop_thread_default) main_context_pop_thread_default;
  decltype(&::g_main_context_iteration) main_context_iteration;
  decltype(&::g_timeout_source_new) timeout_source_new;
  decltype(&::g_source_set_callback) source_set_callback;
  decltype(&::g_source_attach) source_attach;
  decltype(&::g_source_destroy) source_destroy;
  decltype(&::g_source_unref) source_unref;
  // GObject
  decltype(&::g_object_unref) object_unref;
  // GIO
  decltype(&::g_cancellable_new) cancellable_new;
  decltype(&::g_cancellable_cancel) cancellable_cancel;
  decltype(&::g_bus_get) bus_get;
  decltype(&::g_bus_get_finish) bus_get_finish;
  decltype(&::g_dbus_connection_call_sync) dbus_connection_call_sync;
  decltype(&::g_dbus_proxy_set_default_timeout) dbus_proxy_set_default_timeout;
  decltype(&::g_dbus_proxy_call_sync) dbus_proxy_call_sync;
  // libsecret
  decltype(&::secret_service_get_sync) service_get_sync;
  decltype(&::secret_service_disconnect) service_disconnect;
  decltype(&::secret_service_search_sync) service_search_sync;
  decltype(&::secret_collection_for_alias_sync) collection_for_alias_sync;
  decltype(&::secret_collection_get_locked) collection_get_locked;
  // The secret in the form the service's D-Bus methods take it, for the session that is open.
  // The library exports it among the functions it keeps outside its main header.
  GVariant* (*service_encode_dbus_secret)(SecretService* service, SecretValue* value);
  decltype(&::secret_item_get_locked) item_get_locked;
  decltype(&::secret_item_get_secret) item_get_secret;
  decltype(&::secret_value_new) value_new;
  decltype(&::secret_value_get) value_get;
  decltype(&::secret_value_unref) value_unref;
};

// The loaded library. It stays mapped until the process ends even after this is gone: GLib keeps
// a D-Bus worker thread running inside it once a bus has been opened.
class SecretLibrary {
  // Only load() can name this, so only load() makes a SecretLibrary.
  struct Key {
    explicit Key() = default;
  };

 public:
  // Nothing when the library is not installed or lacks a function; the keychain then reads as
  // having no secret service.
  static std::unique_ptr<SecretLibrary> load();

  SecretLibrary(Key, void* handle, const SecretFunctions& functions)
      : handle_(handle), functions_(functions) {}
  ~SecretLibrary();
  SecretLibrary(const SecretLibrary&) = delete;
  SecretLibrary& operator=(const SecretLibrary&) = delete;

  [[nodiscard]] const SecretFunctions& functions() const { return functions_; }

 private:
  void* handle_;
  SecretFunctions functions_;
};

}  // namespace velnor
