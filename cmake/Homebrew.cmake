# macOS: the packages velnor needs that Homebrew keeps out of the default search paths.
#
# curl and OpenSSL (openssl@N) are keg-only: linked nowhere the compiler looks, so that the
# system's own libcurl (built on another TLS library) would be found instead. Each is looked for
# where Homebrew put it, unless the person named a place already (CURL_ROOT, OPENSSL_ROOT_DIR on
# the command line or in the environment). Homebrew's prefix is /opt/homebrew on Apple silicon and
# /usr/local on Intel; `brew --prefix` knows a prefix of its own, so it is asked first.
#
# The OpenSSL is the one the found libcurl links: velnor hands libcurl's TLS context OpenSSL
# objects, so both must be the same library (cmake/CheckTlsLibrary.cmake stops the configuration
# otherwise). Homebrew moves curl to a new openssl@N when one comes out; reading the library's load
# commands follows it there. When they cannot be read, the newest openssl@N installed is taken.

find_program(VELNOR_BREW brew PATHS /opt/homebrew/bin /usr/local/bin)
# Part of Xcode's command-line tools, which the build needs anyway.
find_program(VELNOR_OTOOL otool)

# Homebrew's prefixes, the one brew names first.
set(velnor_brew_prefixes /opt/homebrew /usr/local)
if(VELNOR_BREW)
  execute_process(COMMAND ${VELNOR_BREW} --prefix OUTPUT_VARIABLE brew_prefix
                  OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status ERROR_QUIET)
  if(status EQUAL 0 AND IS_DIRECTORY "${brew_prefix}")
    list(PREPEND velnor_brew_prefixes "${brew_prefix}")
    list(REMOVE_DUPLICATES velnor_brew_prefixes)
  endif()
endif()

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
    foreach(brew_prefix ${velnor_brew_prefixes})
      if(IS_DIRECTORY "${brew_prefix}/opt/${formula}")
        set(found "${brew_prefix}/opt/${formula}")
        break()
      endif()
    endforeach()
  endif()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

# An OpenSSL prefix that can be built against: its headers are there.
function(velnor_is_openssl_prefix prefix out)
  if(IS_DIRECTORY "${prefix}" AND EXISTS "${prefix}/include/openssl/ssl.h")
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()

# The prefix of the OpenSSL a libcurl links, read from `otool -L`, which lists the libraries a
# Mach-O file loads, one a line, each by its install name:
#   /opt/homebrew/opt/curl/lib/libcurl.4.dylib:
#   	/opt/homebrew/opt/curl/lib/libcurl.4.dylib (compatibility version 13.0.0, current ...)
#   	/opt/homebrew/opt/openssl@3/lib/libssl.3.dylib (compatibility version 3.0.0, current ...)
# The prefix is the folder above libssl's lib folder. Nothing when the library is not there,
# otool is missing, or libssl is named relative to something (@rpath, @loader_path).
function(velnor_openssl_of_libcurl libcurl out)
  set(found "")
  if(VELNOR_OTOOL AND EXISTS "${libcurl}")
    execute_process(COMMAND ${VELNOR_OTOOL} -L "${libcurl}" OUTPUT_VARIABLE linked
                    RESULT_VARIABLE status ERROR_QUIET)
    if(status EQUAL 0)
      string(REGEX MATCHALL "[^\n]+" lines "${linked}")
      foreach(line IN LISTS lines)
        if(line MATCHES "^[ \t]+(/[^\n]*)/lib/libssl(\\.[0-9]+)*\\.dylib \\(")
          velnor_is_openssl_prefix("${CMAKE_MATCH_1}" usable)
          if(usable)
            set(found "${CMAKE_MATCH_1}")
          endif()
          break()
        endif()
      endforeach()
    endif()
  endif()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

# The newest openssl@N formula installed (by N, compared as numbers: openssl@10 is newer than
# openssl@9), or nothing.
function(velnor_newest_homebrew_openssl out)
  set(candidates "")
  foreach(brew_prefix ${velnor_brew_prefixes})
    file(GLOB formulas LIST_DIRECTORIES true "${brew_prefix}/opt/openssl@*")
    list(APPEND candidates ${formulas})
  endforeach()
  list(SORT candidates COMPARE NATURAL ORDER DESCENDING)
  set(found "")
  foreach(candidate IN LISTS candidates)
    velnor_is_openssl_prefix("${candidate}" usable)
    if(usable)
      set(found "${candidate}")
      break()
    endif()
  endforeach()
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
  set(homebrew_openssl "")
  set(curl_prefix "${CURL_ROOT}")
  if(NOT curl_prefix)
    set(curl_prefix "$ENV{CURL_ROOT}")
  endif()
  if(curl_prefix)
    velnor_openssl_of_libcurl("${curl_prefix}/lib/libcurl.dylib" homebrew_openssl)
    if(homebrew_openssl)
      message(STATUS "Building against the OpenSSL that libcurl links: ${homebrew_openssl}")
    endif()
  endif()
  if(NOT homebrew_openssl)
    velnor_newest_homebrew_openssl(homebrew_openssl)
  endif()
  if(homebrew_openssl)
    set(OPENSSL_ROOT_DIR "${homebrew_openssl}")
  endif()
endif()

# The trusted roots compiled in: Homebrew's copy of Mozilla's list, as Mozilla publishes it
# (share/ca-certificates/cacert.pem of the ca-certificates formula). Not etc/ca-certificates/
# cert.pem: Homebrew makes that file on the building Mac from Mozilla's list and the roots its
# system keychain trusts, so the program would trust what the builder's Mac trusts. The default of
# VELNOR_CA_BUNDLE on macOS, where there is no system file of roots.
set(velnor_homebrew_ca_bundle "")
velnor_homebrew_formula(ca-certificates homebrew_ca_certificates)
set(ca_bundle_places "")
if(homebrew_ca_certificates)
  list(APPEND ca_bundle_places "${homebrew_ca_certificates}/share/ca-certificates/cacert.pem")
endif()
foreach(brew_prefix ${velnor_brew_prefixes})
  list(APPEND ca_bundle_places "${brew_prefix}/share/ca-certificates/cacert.pem")
endforeach()
foreach(place IN LISTS ca_bundle_places)
  if(EXISTS "${place}")
    set(velnor_homebrew_ca_bundle "${place}")
    break()
  endif()
endforeach()
if(NOT velnor_homebrew_ca_bundle)
  # Not installed: name where it would be, so that the check of VELNOR_CA_BUNDLE says what to do.
  if(CMAKE_HOST_SYSTEM_PROCESSOR MATCHES "^(arm64|aarch64)$")
    set(velnor_homebrew_ca_bundle "/opt/homebrew/share/ca-certificates/cacert.pem")
  else()
    set(velnor_homebrew_ca_bundle "/usr/local/share/ca-certificates/cacert.pem")
  endif()
endif()
