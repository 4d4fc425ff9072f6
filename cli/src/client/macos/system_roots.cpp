// Written to Apple's documented Security framework API (SecTrustSettings.h, SecPolicy.h,
// SecCertificate.h); it cannot be built or run on the machines this project is built on.
#include "client/macos/system_roots.hpp"
#include "client/openssl/system_roots.hpp"

#include <CoreFoundation/CoreFoundation.h>
#include <Security/Security.h>

#include <array>
#include <memory>
#include <type_traits>

namespace velnor {
namespace {

struct CfReleaser {
  void operator()(const void* object) const {
    if (object != nullptr) CFRelease(object);
  }
};
template <typename Ref>
using Owned = std::unique_ptr<std::remove_pointer_t<Ref>, CfReleaser>;

// Whether one entry of a certificate's trust settings applies to TLS servers: it names no policy
// (every policy) or the SSL policy.
bool applies_to_tls(CFDictionaryRef entry) {
  const void* policy = CFDictionaryGetValue(entry, kSecTrustSettingsPolicy);
  if (policy == nullptr) return true;
  if (CFGetTypeID(policy) != SecPolicyGetTypeID()) return false;
  const Owned<CFDictionaryRef> properties(
      SecPolicyCopyProperties(static_cast<SecPolicyRef>(const_cast<void*>(policy))));
  if (!properties) return false;
  const void* oid = CFDictionaryGetValue(properties.get(), kSecPolicyOid);
  return oid != nullptr && CFEqual(oid, kSecPolicyAppleSSL);
}

// Whether the trust settings make the certificate a trusted root for TLS servers. An empty list
// means "always trust as a root"; an entry without a result means the same.
bool trusted_as_root(CFArrayRef settings) {
  const CFIndex count = CFArrayGetCount(settings);
  if (count == 0) return true;
  for (CFIndex i = 0; i < count; ++i) {
    const void* value = CFArrayGetValueAtIndex(settings, i);
    if (value == nullptr || CFGetTypeID(value) != CFDictionaryGetTypeID()) continue;
    const auto entry = static_cast<CFDictionaryRef>(value);
    if (!applies_to_tls(entry)) continue;
    SInt32 result = kSecTrustSettingsResultTrustRoot;
    const void* number = CFDictionaryGetValue(entry, kSecTrustSettingsResult);
    if (number != nullptr && CFGetTypeID(number) == CFNumberGetTypeID()) {
      CFNumberGetValue(static_cast<CFNumberRef>(number), kCFNumberSInt32Type, &result);
    }
    if (result == kSecTrustSettingsResultTrustRoot ||
        result == kSecTrustSettingsResultTrustAsRoot) {
      return true;
    }
    if (result == kSecTrustSettingsResultDeny) return false;
    // kSecTrustSettingsResultUnspecified: the next entry decides.
  }
  return false;
}

}  // namespace

std::vector<std::string> system_root_certificates_der() {
  std::vector<std::string> roots;
  constexpr std::array<SecTrustSettingsDomain, 3> domains = {
      kSecTrustSettingsDomainSystem, kSecTrustSettingsDomainAdmin, kSecTrustSettingsDomainUser};
  for (const SecTrustSettingsDomain domain : domains) {
    CFArrayRef found = nullptr;
    if (SecTrustSettingsCopyCertificates(domain, &found) != errSecSuccess || found == nullptr) {
      continue;  // errSecNoTrustSettings: the domain holds none
    }
    const Owned<CFArrayRef> certificates(found);
    for (CFIndex i = 0; i < CFArrayGetCount(certificates.get()); ++i) {
      auto certificate = static_cast<SecCertificateRef>(
          const_cast<void*>(CFArrayGetValueAtIndex(certificates.get(), i)));
      CFArrayRef settings = nullptr;
      if (SecTrustSettingsCopyTrustSettings(certificate, domain, &settings) != errSecSuccess ||
          settings == nullptr) {
        continue;
      }
      const Owned<CFArrayRef> owned_settings(settings);
      if (!trusted_as_root(settings)) continue;
      const Owned<CFDataRef> der(SecCertificateCopyData(certificate));
      if (!der) continue;
      roots.emplace_back(reinterpret_cast<const char*>(CFDataGetBytePtr(der.get())),
                         static_cast<std::size_t>(CFDataGetLength(der.get())));
    }
  }
  return roots;
}

// The system's roots on macOS are those its trust settings accept, not OpenSSL's default file
// (which would be the bundle of whichever OpenSSL was installed).
void add_system_roots(RootBundle& added, RootsToTrust& /*roots*/) {
  added.add_der(system_root_certificates_der());
}

}  // namespace velnor
