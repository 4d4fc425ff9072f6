// Compiled only on macOS: the build adds this folder on that system alone.
#if defined(__APPLE__)

#include "system/macos/keychain_services_keychain.hpp"

#include "system/product.hpp"

#include <CoreFoundation/CoreFoundation.h>
#include <Security/Security.h>

#include <memory>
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

// The attributes that name the account's item: class, service and account.
CfHandle<CFMutableDictionaryRef> item_query(std::string_view account) {
  const auto service = cf_string(client_name);
  const auto name = cf_string(account);
  if (!service || !name) return nullptr;
  CfHandle<CFMutableDictionaryRef> query(CFDictionaryCreateMutable(
      kCFAllocatorDefault, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks));
  if (!query) return nullptr;
  CFDictionarySetValue(query.get(), kSecClass, kSecClassGenericPassword);
  CFDictionarySetValue(query.get(), kSecAttrService, service.get());
  CFDictionarySetValue(query.get(), kSecAttrAccount, name.get());
  return query;
}

// A command-line program must never stop at a keychain dialog; a lookup whose item would ask
// fails. (Apple documents the setting for lookups; writes leave it out.) The constant
// is deprecated in favour of an authentication context from LocalAuthentication, which would pull
// in a further framework for the same effect.
void refuse_dialogs(CFMutableDictionaryRef query) {
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wdeprecated-declarations"
  CFDictionarySetValue(query, kSecUseAuthenticationUI, kSecUseAuthenticationUIFail);
#pragma clang diagnostic pop
}

}  // namespace

KeychainRead KeychainServicesKeychain::read(std::string_view account) {
  const auto query = item_query(account);
  if (!query) return std::unexpected(KeychainFailure{});
  CFDictionarySetValue(query.get(), kSecReturnData, kCFBooleanTrue);
  CFDictionarySetValue(query.get(), kSecMatchLimit, kSecMatchLimitOne);
  refuse_dialogs(query.get());
  CFTypeRef found = nullptr;
  const OSStatus status = SecItemCopyMatching(query.get(), &found);
  if (status == errSecItemNotFound) return std::nullopt;
  if (status != errSecSuccess) return std::unexpected(KeychainFailure{});
  const CfHandle<CFTypeRef> result(found);
  if (result == nullptr || CFGetTypeID(result.get()) != CFDataGetTypeID()) {
    return std::unexpected(KeychainFailure{});
  }
  const auto data = static_cast<CFDataRef>(result.get());
  return std::string(reinterpret_cast<const char*>(CFDataGetBytePtr(data)),
                     static_cast<std::size_t>(CFDataGetLength(data)));
}

bool KeychainServicesKeychain::write(std::string_view account, std::string_view secret) {
  const auto query = item_query(account);
  const auto data = cf_data(secret);
  if (!query || !data) return false;

  CfHandle<CFMutableDictionaryRef> change(CFDictionaryCreateMutable(
      kCFAllocatorDefault, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks));
  if (!change) return false;
  CFDictionarySetValue(change.get(), kSecValueData, data.get());
  const OSStatus updated = SecItemUpdate(query.get(), change.get());
  if (updated == errSecSuccess) return true;
  if (updated != errSecItemNotFound) return false;

  CFDictionarySetValue(query.get(), kSecValueData, data.get());
  return SecItemAdd(query.get(), nullptr) == errSecSuccess;
}

KeychainRemoval KeychainServicesKeychain::remove(std::string_view account) {
  const auto query = item_query(account);
  if (!query) return KeychainRemoval::failed;
  const OSStatus status = SecItemDelete(query.get());
  if (status == errSecSuccess) return KeychainRemoval::removed;
  return status == errSecItemNotFound ? KeychainRemoval::absent : KeychainRemoval::failed;
}

}  // namespace velnor

#endif  // __APPLE__
