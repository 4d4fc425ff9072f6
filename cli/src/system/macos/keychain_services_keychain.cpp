#include "system/macos/keychain_services_keychain.hpp"

#include "system/product.hpp"

#include <CoreFoundation/CoreFoundation.h>
#include <Security/Security.h>

#include <cstring>
#include <memory>
#include <string>
#include <type_traits>

namespace velnor {

namespace {

struct CfRelease {
  void operator()(CFTypeRef object) const {
    if (object != nullptr) CFRelease(object);
  }
};
template <typename Ref>
using CfHandle = std::unique_ptr<std::remove_pointer_t<Ref>, CfRelease>;

CfHandle<CFStringRef> cf_string(std::string_view utf8) {
  return CfHandle<CFStringRef>(
      CFStringCreateWithBytes(kCFAllocatorDefault, reinterpret_cast<const UInt8*>(utf8.data()),
                              static_cast<CFIndex>(utf8.size()), kCFStringEncodingUTF8, false));
}

CfHandle<CFDataRef> cf_data(std::string_view bytes) {
  return CfHandle<CFDataRef>(CFDataCreate(kCFAllocatorDefault,
                                          reinterpret_cast<const UInt8*>(bytes.data()),
                                          static_cast<CFIndex>(bytes.size())));
}

CfHandle<CFMutableDictionaryRef> new_dictionary() {
  return CfHandle<CFMutableDictionaryRef>(CFDictionaryCreateMutable(
      kCFAllocatorDefault, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks));
}

// The attributes that name the account's item: class, service and account.
CfHandle<CFMutableDictionaryRef> item_query(std::string_view account) {
  const auto service = cf_string(client_name);
  const auto name = cf_string(account);
  if (!service || !name) return nullptr;
  auto query = new_dictionary();
  if (!query) return nullptr;
  CFDictionarySetValue(query.get(), kSecClass, kSecClassGenericPassword);
  CFDictionarySetValue(query.get(), kSecAttrService, service.get());
  CFDictionarySetValue(query.get(), kSecAttrAccount, name.get());
  return query;
}

// A lookup whose item would ask fails. Kept beside the process-wide setting, which is the one that
// covers the file-based login keychain. The constant is deprecated in favour of an authentication
// context from LocalAuthentication, which would pull in a further framework for the same effect.
void refuse_dialogs(CFMutableDictionaryRef query) {
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wdeprecated-declarations"
  CFDictionarySetValue(query, kSecUseAuthenticationUI, kSecUseAuthenticationUIFail);
#pragma clang diagnostic pop
}

std::string utf8_text(CFStringRef text) {
  if (const char* direct = CFStringGetCStringPtr(text, kCFStringEncodingUTF8)) return direct;
  const CFIndex size =
      CFStringGetMaximumSizeForEncoding(CFStringGetLength(text), kCFStringEncodingUTF8) + 1;
  std::string buffer(static_cast<std::size_t>(size), '\0');
  if (!CFStringGetCString(text, buffer.data(), size, kCFStringEncodingUTF8)) return {};
  buffer.resize(std::strlen(buffer.c_str()));
  return buffer;
}

// The Security framework's own words for a status, with its number, for the debug lines.
std::string status_words(OSStatus status) {
  std::string words = "status " + std::to_string(status);
  const CfHandle<CFStringRef> message(SecCopyErrorMessageString(status, nullptr));
  if (message) {
    const std::string text = utf8_text(message.get());
    if (!text.empty()) words += " (" + text + ")";
  }
  return words;
}

// A locked keychain, or an item that would have asked the person (its access list does not trust
// this program): the keychain refused, as a locked secret service does. Keychain Services gives an
// item's access to the build of the program that made it, so an ad-hoc or linker-signed velnor
// that was rebuilt or upgraded is refused its own items exactly as if the keychain were locked;
// the two cannot be told apart from here.
bool is_refusal(OSStatus status) {
  return status == errSecInteractionNotAllowed || status == errSecAuthFailed;
}

std::string failure_words(OSStatus status) {
  return is_refusal(status) ? "velnor was updated or the keychain is locked: run `velnor login` (" +
                                  status_words(status) + ")"
                            : status_words(status);
}

}  // namespace

KeychainServicesKeychain::KeychainServicesKeychain(const DebugLog& debug) : debug_(debug) {}

// The keychain calls of the SecKeychain family are deprecated as a whole, yet this one is the only
// switch that keeps writes and removals from showing a dialog.
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wdeprecated-declarations"
KeychainServicesKeychain::~KeychainServicesKeychain() {
  if (restore_interaction_) SecKeychainSetUserInteractionAllowed(true);
}

void KeychainServicesKeychain::turn_dialogs_off() {
  if (dialogs_off_) return;
  dialogs_off_ = true;
  Boolean allowed = false;
  if (SecKeychainGetUserInteractionAllowed(&allowed) == errSecSuccess && allowed) {
    restore_interaction_ = true;
  }
  const OSStatus status = SecKeychainSetUserInteractionAllowed(false);
  if (status != errSecSuccess) {
    debug_.line("keychain: could not turn the keychain's dialogs off: " + status_words(status));
  } else {
    debug_.line("keychain: opened, with its dialogs off");
  }
}
#pragma clang diagnostic pop

KeychainRead KeychainServicesKeychain::read(std::string_view account) {
  turn_dialogs_off();
  const auto query = item_query(account);
  if (!query) return std::unexpected(KeychainFailure{});
  CFDictionarySetValue(query.get(), kSecReturnData, kCFBooleanTrue);
  CFDictionarySetValue(query.get(), kSecMatchLimit, kSecMatchLimitOne);
  refuse_dialogs(query.get());
  CFTypeRef found = nullptr;
  const OSStatus status = SecItemCopyMatching(query.get(), &found);
  const CfHandle<CFTypeRef> result(found);
  if (status == errSecItemNotFound) {
    debug_.line("keychain: read: not there");
    return std::nullopt;
  }
  if (status != errSecSuccess) {
    debug_.line((is_refusal(status) ? "keychain: read refused: " : "keychain: read failed: ") +
                failure_words(status));
    return std::unexpected(KeychainFailure{});
  }
  if (result == nullptr || CFGetTypeID(result.get()) != CFDataGetTypeID()) {
    debug_.line("keychain: read failed: the item held no password data");
    return std::unexpected(KeychainFailure{});
  }
  const auto data = static_cast<CFDataRef>(result.get());
  const auto length = static_cast<std::size_t>(CFDataGetLength(data));
  // Another program may have written anything under our name: an entry no sign-in could fill is
  // not read into memory as one.
  if (length > max_keychain_entry) {
    debug_.line("keychain: read failed: the entry holds " + std::to_string(length) +
                " bytes, more than a sign-in ever takes");
    return std::unexpected(KeychainFailure{});
  }
  debug_.line("keychain: read: found");
  return std::string(reinterpret_cast<const char*>(CFDataGetBytePtr(data)), length);
}

bool KeychainServicesKeychain::write(std::string_view account, std::string_view secret) {
  turn_dialogs_off();
  const auto query = item_query(account);
  const auto data = cf_data(secret);
  const auto change = new_dictionary();
  if (!query || !data || !change) return false;
  CFDictionarySetValue(change.get(), kSecValueData, data.get());

  OSStatus status = SecItemUpdate(query.get(), change.get());
  if (is_refusal(status)) {
    // Most often an item that an earlier build of velnor made: its access list trusts that build
    // alone, so this one may not change it, but removing an item asks for no such trust. Removed
    // and added anew, the item belongs to this build. A locked keychain refuses the removal too,
    // and then nothing has changed.
    debug_.line("keychain: write: the entry would not be changed (" + status_words(status) +
                "); removing it and adding it again");
    const OSStatus removed = SecItemDelete(query.get());
    status = removed == errSecSuccess ? errSecItemNotFound : removed;
  }
  if (status == errSecItemNotFound) {
    // A query of its own with the data: the first one stays fit for a second update.
    const auto item = item_query(account);
    if (!item) return false;
    CFDictionarySetValue(item.get(), kSecValueData, data.get());
    status = SecItemAdd(item.get(), nullptr);
    // Another velnor added the item between our update and our add (two first sign-ins, or two
    // renewals, at once): it is there now, so this one updates it.
    if (status == errSecDuplicateItem) {
      debug_.line("keychain: write: the entry appeared meanwhile; updating it");
      status = SecItemUpdate(query.get(), change.get());
    }
  }
  if (status == errSecSuccess) {
    debug_.line("keychain: write: stored");
    return true;
  }
  debug_.line((is_refusal(status) ? "keychain: write refused: " : "keychain: write failed: ") +
              failure_words(status));
  return false;
}

KeychainRemoval KeychainServicesKeychain::remove(std::string_view account) {
  turn_dialogs_off();
  const auto query = item_query(account);
  if (!query) return KeychainRemoval::failed;
  const OSStatus status = SecItemDelete(query.get());
  if (status == errSecSuccess) {
    debug_.line("keychain: remove: removed");
    return KeychainRemoval::removed;
  }
  if (status == errSecItemNotFound) {
    debug_.line("keychain: remove: not there");
    return KeychainRemoval::absent;
  }
  debug_.line((is_refusal(status) ? "keychain: remove refused: " : "keychain: remove failed: ") +
              failure_words(status));
  return KeychainRemoval::failed;
}

}  // namespace velnor
