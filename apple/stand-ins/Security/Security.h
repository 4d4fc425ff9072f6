// A stand-in for the part of Apple's Security framework that velnor uses, for
// scripts/apple-check.sh only: the functions and constants with the signatures and values Apple
// documents, and Apple's deprecations, so that a deprecated call without its pragma fails too.
#pragma once

#include <CoreFoundation/CoreFoundation.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef SInt32 OSStatus;
typedef struct __SecCertificate* SecCertificateRef;
typedef struct __SecPolicy* SecPolicyRef;

// With one argument CF_ENUM picks its unnamed form, so these constants have the type OSStatus
// itself and compare with a returned status without a cast.
CF_ENUM(OSStatus){
  errSecSuccess = 0,
  errSecAuthFailed = -25293,
  errSecDuplicateItem = -25299,
  errSecItemNotFound = -25300,
  errSecInteractionNotAllowed = -25308,
  errSecNoTrustSettings = -25263,
};

extern const CFStringRef kSecClass;
extern const CFStringRef kSecClassGenericPassword;
extern const CFStringRef kSecAttrService;
extern const CFStringRef kSecAttrAccount;
extern const CFStringRef kSecValueData;
extern const CFStringRef kSecReturnData;
extern const CFStringRef kSecMatchLimit;
extern const CFStringRef kSecMatchLimitOne;
extern const CFStringRef kSecUseAuthenticationUI
    __attribute__((deprecated("Use kSecUseAuthenticationContext")));
extern const CFStringRef kSecUseAuthenticationUIFail
    __attribute__((deprecated("Use kSecUseAuthenticationContext")));

// By CoreFoundation's naming rule a Copy function hands over ownership: on success the caller
// releases `*result` with CFRelease.
OSStatus SecItemCopyMatching(CFDictionaryRef query, CFTypeRef* result);
// An item that is already stored gives errSecDuplicateItem and stays as it was, so replacing its
// value takes SecItemUpdate.
OSStatus SecItemAdd(CFDictionaryRef attributes, CFTypeRef* result);
OSStatus SecItemUpdate(CFDictionaryRef query, CFDictionaryRef attributesToUpdate);
OSStatus SecItemDelete(CFDictionaryRef query);
CFStringRef SecCopyErrorMessageString(OSStatus status, void* reserved);

// The setting holds for the whole process, so a caller that turns prompts off for one call has to
// read the old state first and put it back after.
OSStatus SecKeychainSetUserInteractionAllowed(Boolean state)
    __attribute__((deprecated("SecKeychain is deprecated")));
OSStatus SecKeychainGetUserInteractionAllowed(Boolean* state)
    __attribute__((deprecated("SecKeychain is deprecated")));

CFDataRef SecCertificateCopyData(SecCertificateRef certificate);

CFTypeID SecPolicyGetTypeID(void);
// The caller owns the dictionary; values got from it with CFDictionaryGetValue are borrowed, and
// must not be used after its release unless they are retained.
CFDictionaryRef SecPolicyCopyProperties(SecPolicyRef policyRef);
extern const CFStringRef kSecPolicyOid;
extern const CFStringRef kSecPolicyAppleSSL;

// SecTrustSettings.h. Apple defines the keys as CFSTR macros; constants stand in for them.
typedef CF_ENUM(uint32_t, SecTrustSettingsDomain){
  kSecTrustSettingsDomainUser = 0,
  kSecTrustSettingsDomainAdmin = 1,
  kSecTrustSettingsDomainSystem = 2,
};
typedef CF_ENUM(uint32_t, SecTrustSettingsResult){
  // A settings dictionary holds this as a CFNumber, so it is read as an integer and compared by
  // value. Where the entry is absent, Apple's rule is TrustRoot.
  kSecTrustSettingsResultInvalid = 0,
  kSecTrustSettingsResultTrustRoot = 1,
  kSecTrustSettingsResultTrustAsRoot = 2,
  kSecTrustSettingsResultDeny = 3,
  kSecTrustSettingsResultUnspecified = 4,
};
extern const CFStringRef kSecTrustSettingsPolicy;
extern const CFStringRef kSecTrustSettingsResult;
extern const CFStringRef kSecTrustSettingsPolicyString;
extern const CFStringRef kSecTrustSettingsApplication;
OSStatus SecTrustSettingsCopyCertificates(SecTrustSettingsDomain domain, CFArrayRef* certArray);
// An empty array is not the same as errSecNoTrustSettings: it means the certificate is trusted as
// a root without limits.
OSStatus SecTrustSettingsCopyTrustSettings(SecCertificateRef certRef,
                                           SecTrustSettingsDomain domain,
                                           CFArrayRef* trustSettings);

#ifdef __cplusplus
}
#endif
