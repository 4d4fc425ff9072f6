// Written to Apple's documented Security framework API (SecTrustSettings.h, SecPolicy.h,
// SecCertificate.h); it cannot be built or run on the machines this project is built on.
#include "client/macos/system_roots.hpp"
#include "client/openssl/system_roots.hpp"

#include <CoreFoundation/CoreFoundation.h>
#include <Security/Security.h>

#include <array>
#include <map>
#include <memory>
#include <string>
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

// What one domain's trust settings say of a certificate for velnor's TLS connections.
enum class Verdict { unspecified, trusted, denied };

// Whether one entry of a certificate's trust settings speaks of TLS servers: it names no policy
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

// Whether an entry holds only for some connections: one host name (the SSL policy's string) or
// one application. Such trust is not trust for every server velnor reaches.
bool is_limited(CFDictionaryRef entry) {
  return CFDictionaryGetValue(entry, kSecTrustSettingsPolicyString) != nullptr ||
         CFDictionaryGetValue(entry, kSecTrustSettingsApplication) != nullptr;
}

// The verdict of one domain's trust settings. An empty list means "always trust as a root"; an
// entry without a result means the same. The entries are read in order, and the first that
// applies and decides, decides, as the system reads them. A Deny counts whatever it is limited to
// (leaving the root out is the safe side); a trust limited to one host or application is passed
// over, since velnor cannot tell the system which host it is for.
Verdict verdict_of(CFArrayRef settings) {
  const CFIndex count = CFArrayGetCount(settings);
  if (count == 0) return Verdict::trusted;
  for (CFIndex i = 0; i < count; ++i) {
    const void* value = CFArrayGetValueAtIndex(settings, i);
    if (value == nullptr || CFGetTypeID(value) != CFDictionaryGetTypeID()) continue;
    const auto entry = static_cast<CFDictionaryRef>(value);
    if (!applies_to_tls(entry)) continue;
    SInt32 stored = kSecTrustSettingsResultTrustRoot;
    const void* number = CFDictionaryGetValue(entry, kSecTrustSettingsResult);
    if (number != nullptr && CFGetTypeID(number) == CFNumberGetTypeID()) {
      CFNumberGetValue(static_cast<CFNumberRef>(number), kCFNumberSInt32Type, &stored);
    }
    const auto result = static_cast<SecTrustSettingsResult>(stored);
    if (result == kSecTrustSettingsResultDeny) return Verdict::denied;
    if (is_limited(entry)) continue;
    if (result == kSecTrustSettingsResultTrustRoot ||
        result == kSecTrustSettingsResultTrustAsRoot) {
      return Verdict::trusted;
    }
    // kSecTrustSettingsResultUnspecified (or an unknown result): the next entry decides.
  }
  return Verdict::unspecified;
}

std::string der_of(SecCertificateRef certificate) {
  const Owned<CFDataRef> der(SecCertificateCopyData(certificate));
  if (!der) return {};
  return {reinterpret_cast<const char*>(CFDataGetBytePtr(der.get())),
          static_cast<std::size_t>(CFDataGetLength(der.get()))};
}

}  // namespace

// A root is taken when some domain (the system's, the administrator's, the user's) trusts it for
// TLS servers and none denies it: a person's or an administrator's Deny of a root that macOS ships
// keeps it out, as it does for the system's own connections.
std::vector<std::string> system_root_certificates_der() {
  std::map<std::string, Verdict> verdicts;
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
      const Verdict verdict = verdict_of(settings);
      if (verdict == Verdict::unspecified) continue;
      std::string der = der_of(certificate);
      if (der.empty()) continue;
      Verdict& kept = verdicts[std::move(der)];
      if (kept != Verdict::denied) kept = verdict;
    }
  }
  std::vector<std::string> roots;
  for (auto& [der, verdict] : verdicts) {
    if (verdict == Verdict::trusted) roots.push_back(der);
  }
  return roots;
}

// The system's roots on macOS are those its trust settings accept, not OpenSSL's default file
// (which would be the bundle of whichever OpenSSL was installed).
void add_system_roots(OwnedRootSet& added, VerificationRoots& /*roots*/) {
  added.add_der(system_root_certificates_der());
}

}  // namespace velnor
