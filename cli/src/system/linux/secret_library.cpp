/*
 * Opens libsecret at run time and fills a table of function pointers from it, through which the
 * keychain then makes its calls. load() opens the library, has bind_all look up each function by
 * its exported name, and passes handle and table together to a new SecretLibrary. The result is
 * all or nothing: a single missing name gives null instead of a half-filled table.
 */
#include "system/linux/secret_library.hpp"

#include <dlfcn.h>

namespace velnor {
namespace {

// The library's stable name; GLib, GObject and GIO come in as its own dependencies, so their
// functions are found through the same handle.
constexpr const char* library_name = "libsecret-1.so.0";

// The slot's declared type decides the cast, so the compiler cannot tell whether the name belongs
// to that slot; each pair has to be matched by hand.
template <typename Function>
bool bind(void* handle, const char* name, Function& slot) {
  slot = reinterpret_cast<Function>(dlsym(handle, name));
  return slot != nullptr;
}

// Stops at the first name not found, leaving the later slots null, so the table is fit for use
// only when this returns true. A member added to SecretFunctions needs its line here too: without
// one, load() still succeeds and the first call through that slot jumps to null.
bool bind_all(void* handle, SecretFunctions& f) {
  return bind(handle, "g_free", f.free) && bind(handle, "g_strdup", f.strdup) &&
         bind(handle, "g_str_hash", f.str_hash) && bind(handle, "g_str_equal", f.str_equal) &&
         bind(handle, "g_hash_table_new_full", f.hash_table_new_full) &&
         bind(handle, "g_hash_table_insert", f.hash_table_insert) &&
         bind(handle, "g_hash_table_unref", f.hash_table_unref) &&
         bind(handle, "g_list_free_full", f.list_free_full) &&
         bind(handle, "g_error_free", f.error_free) &&
         bind(handle, "g_variant_unref", f.variant_unref) &&
         bind(handle, "g_variant_get", f.variant_get) &&
         bind(handle, "g_variant_new", f.variant_new) &&
         bind(handle, "g_variant_new_string", f.variant_new_string) &&
         bind(handle, "g_variant_builder_init", f.variant_builder_init) &&
         bind(handle, "g_variant_builder_add", f.variant_builder_add) &&
         bind(handle, "g_variant_builder_end", f.variant_builder_end) &&
         bind(handle, "g_main_context_new", f.main_context_new) &&
         bind(handle, "g_main_context_unref", f.main_context_unref) &&
         bind(handle, "g_main_context_push_thread_default", f.main_context_push_thread_default) &&
         bind(handle, "g_main_context_pop_thread_default", f.main_context_pop_thread_default) &&
         bind(handle, "g_main_context_iteration", f.main_context_iteration) &&
         bind(handle, "g_timeout_source_new", f.timeout_source_new) &&
         bind(handle, "g_source_set_callback", f.source_set_callback) &&
         bind(handle, "g_source_attach", f.source_attach) &&
         bind(handle, "g_source_destroy", f.source_destroy) &&
         bind(handle, "g_source_unref", f.source_unref) &&
         bind(handle, "g_object_unref", f.object_unref) &&
         bind(handle, "g_cancellable_new", f.cancellable_new) &&
         bind(handle, "g_cancellable_cancel", f.cancellable_cancel) &&
         bind(handle, "g_bus_get", f.bus_get) &&
         bind(handle, "g_bus_get_finish", f.bus_get_finish) &&
         bind(handle, "g_dbus_connection_call_sync", f.dbus_connection_call_sync) &&
         bind(handle, "g_dbus_proxy_set_default_timeout", f.dbus_proxy_set_default_timeout) &&
         bind(handle, "g_dbus_proxy_call_sync", f.dbus_proxy_call_sync) &&
         bind(handle, "secret_service_get_sync", f.service_get_sync) &&
         bind(handle, "secret_service_disconnect", f.service_disconnect) &&
         bind(handle, "secret_service_search_sync", f.service_search_sync) &&
         bind(handle, "secret_collection_for_alias_sync", f.collection_for_alias_sync) &&
         bind(handle, "secret_collection_get_locked", f.collection_get_locked) &&
         bind(handle, "secret_service_encode_dbus_secret", f.service_encode_dbus_secret) &&
         bind(handle, "secret_item_get_locked", f.item_get_locked) &&
         bind(handle, "secret_item_get_secret", f.item_get_secret) &&
         bind(handle, "secret_value_new", f.value_new) &&
         bind(handle, "secret_value_get", f.value_get) &&
         bind(handle, "secret_value_unref", f.value_unref);
}

}  // namespace

std::unique_ptr<SecretLibrary> SecretLibrary::load() {
  // Kept mapped past dlclose (RTLD_NODELETE): unloading GLib under its own running thread would
  // crash the process on its way out.
  void* handle = dlopen(library_name, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (handle == nullptr) return nullptr;
  SecretFunctions functions{};
  if (!bind_all(handle, functions)) {
    // No SecretLibrary owns the handle yet, so it has to be given back here.
    dlclose(handle);
    return nullptr;
  }
  // From here the object owns the handle. The constructor is public so that make_unique can reach
  // it, and the private Key keeps others from calling it.
  return std::make_unique<SecretLibrary>(Key{}, handle, functions);
}

// The table goes with this object, though the library's code stays mapped: whatever holds a
// pointer or reference to functions() must be destroyed first.
SecretLibrary::~SecretLibrary() {
  dlclose(handle_);
}

}  // namespace velnor
