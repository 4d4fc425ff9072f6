# macOS: the packages velnor needs that Homebrew keeps out of the default search paths.
#
# curl and openssl@3 are keg-only: linked nowhere the compiler looks, so that the system's own
# libcurl (built on another TLS library) would be found instead. Each is looked for where Homebrew
# put it, unless the person named a place already (CURL_ROOT, OPENSSL_ROOT_DIR on the command line).
# Homebrew's prefix is /opt/homebrew on Apple silicon and /usr/local on Intel; `brew --prefix
# <formula>` knows a prefix of its own, so it is asked first.

find_program(VELNOR_BREW brew PATHS /opt/homebrew/bin /usr/local/bin)

# The folder of a Homebrew formula (its "opt" link), or nothing when it is not installed.
function(velnor_homebrew_formula formula out)
  set(found "")
  if(VELNOR_BREW)
    execute_process(COMMAND ${VELNOR_BREW} --prefix ${formula} OUTPUT_VARIABLE prefix
                    OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status ERROR_QUIET)
    if(status EQUAL 0 AND IS_DIRECTORY "${prefix}")
      set(found "${prefix}")
    endif()
  endif()
  if(NOT found)
    foreach(brew_prefix /opt/homebrew /usr/local)
      if(IS_DIRECTORY "${brew_prefix}/opt/${formula}")
        set(found "${brew_prefix}/opt/${formula}")
        break()
      endif()
    endforeach()
  endif()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

if(NOT CURL_ROOT AND NOT DEFINED ENV{CURL_ROOT})
  velnor_homebrew_formula(curl homebrew_curl)
  if(homebrew_curl)
    set(CURL_ROOT "${homebrew_curl}")
  else()
    message(WARNING "Homebrew's curl was not found (brew install curl). The system's libcurl is "
                    "built on another TLS library than OpenSSL, which velnor cannot use.")
  endif()
endif()
if(NOT OPENSSL_ROOT_DIR AND NOT DEFINED ENV{OPENSSL_ROOT_DIR})
  velnor_homebrew_formula(openssl@3 homebrew_openssl)
  if(homebrew_openssl)
    set(OPENSSL_ROOT_DIR "${homebrew_openssl}")
  endif()
endif()

# Homebrew's bundle of trusted roots, from its ca-certificates formula: the default of
# VELNOR_CA_BUNDLE on macOS, where there is no system file of them.
set(velnor_homebrew_ca_bundle "")
foreach(brew_prefix /opt/homebrew /usr/local)
  if(EXISTS "${brew_prefix}/etc/ca-certificates/cert.pem")
    set(velnor_homebrew_ca_bundle "${brew_prefix}/etc/ca-certificates/cert.pem")
    break()
  endif()
endforeach()
if(NOT velnor_homebrew_ca_bundle)
  # Not installed: name where it would be, so that the check of VELNOR_CA_BUNDLE says what to do.
  if(CMAKE_HOST_SYSTEM_PROCESSOR MATCHES "^(arm64|aarch64)$")
    set(velnor_homebrew_ca_bundle "/opt/homebrew/etc/ca-certificates/cert.pem")
  else()
    set(velnor_homebrew_ca_bundle "/usr/local/etc/ca-certificates/cert.pem")
  endif()
endif()
