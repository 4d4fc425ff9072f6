# scripts/apple-check.sh only: cmake/Homebrew.cmake run against a made-up Homebrew, with stand-ins
# for `brew` and `otool` that answer as the real ones do, for the choices a Mac build makes there:
# the OpenSSL that the found libcurl links, the newest openssl@N when that cannot be read, and
# Mozilla's own bundle of roots rather than the one made from the building Mac's keychain.
# Usage: cmake -DWORK=<empty folder> -P apple/homebrew_lookup_test.cmake
cmake_minimum_required(VERSION 3.25)
set(homebrew_cmake ${CMAKE_CURRENT_LIST_DIR}/../cmake/Homebrew.cmake)
set(failures 0)

function(expect what actual expected)
  if(NOT actual STREQUAL expected)
    message(SEND_ERROR "homebrew lookup: ${what}: got '${actual}', expected '${expected}'")
  endif()
endfunction()

# A Homebrew prefix with the formulas named, each an opt folder with what the build looks for.
function(make_homebrew prefix)
  file(REMOVE_RECURSE "${prefix}")
  foreach(formula ${ARGN})
    if(formula MATCHES "^openssl@")
      file(WRITE "${prefix}/opt/${formula}/include/openssl/ssl.h" "")
    elseif(formula STREQUAL "curl")
      file(WRITE "${prefix}/opt/curl/lib/libcurl.dylib" "")
    elseif(formula STREQUAL "ca-certificates")
      file(WRITE "${prefix}/opt/ca-certificates/share/ca-certificates/cacert.pem" "mozilla")
      file(WRITE "${prefix}/etc/ca-certificates/cert.pem" "mozilla and the building Mac's")
    endif()
  endforeach()
  # brew --prefix [formula]: the prefix, or the formula's opt folder when it is installed.
  file(WRITE "${prefix}/bin/brew"
       "#!/bin/sh\n[ \"$1\" = --prefix ] || exit 1\n[ -z \"$2\" ] && { echo '${prefix}'; exit 0; }\n"
       "[ -d '${prefix}/opt/'\"$2\" ] || exit 1\necho '${prefix}/opt/'\"$2\"\n")
  file(CHMOD "${prefix}/bin/brew" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
endfunction()

# otool -L of a libcurl that loads libssl from `ssl_folder`.
function(make_otool path ssl_folder)
  file(WRITE "${path}"
       "#!/bin/sh\necho \"$2:\"\n"
       "printf '\\t%s (compatibility version 13.0.0, current version 13.0.0)\\n' \"$2\"\n"
       "printf '\\t${ssl_folder}/libssl.4.dylib (compatibility version 4.0.0, current version 4.0.0)\\n'\n"
       "printf '\\t${ssl_folder}/libcrypto.4.dylib (compatibility version 4.0.0, current version 4.0.0)\\n'\n"
       "printf '\\t/usr/lib/libSystem.B.dylib (compatibility version 1.0.0, current version 1345.0.0)\\n'\n")
  file(CHMOD "${path}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
endfunction()

# Runs Homebrew.cmake in a scope of its own, as the top CMakeLists.txt includes it.
function(look_up prefix otool)
  set(VELNOR_BREW "${prefix}/bin/brew")
  set(VELNOR_OTOOL "${otool}")
  unset(CURL_ROOT)
  unset(OPENSSL_ROOT_DIR)
  include(${homebrew_cmake})
  set(found_curl "${CURL_ROOT}" PARENT_SCOPE)
  set(found_openssl "${OPENSSL_ROOT_DIR}" PARENT_SCOPE)
  set(found_bundle "${velnor_homebrew_ca_bundle}" PARENT_SCOPE)
endfunction()

set(brew "${WORK}/homebrew")

# curl links openssl@4 while openssl@3 is installed too: the one curl links.
make_homebrew("${brew}" curl openssl@3 openssl@4 ca-certificates)
make_otool("${WORK}/otool" "${brew}/opt/openssl@4/lib")
look_up("${brew}" "${WORK}/otool")
expect("curl" "${found_curl}" "${brew}/opt/curl")
expect("the OpenSSL curl links" "${found_openssl}" "${brew}/opt/openssl@4")
expect("the roots" "${found_bundle}" "${brew}/opt/ca-certificates/share/ca-certificates/cacert.pem")

# The OpenSSL curl names is not there to build against (no headers): the newest openssl@N, by
# number, not by text.
make_homebrew("${brew}" curl openssl@3 openssl@9 openssl@10)
make_otool("${WORK}/otool" "${brew}/Cellar/openssl@3/3.5.0/lib")
look_up("${brew}" "${WORK}/otool")
expect("the newest OpenSSL" "${found_openssl}" "${brew}/opt/openssl@10")

# No otool: the newest again; and without ca-certificates the bundle is named where it would be.
look_up("${brew}" "${WORK}/no-otool-here")
expect("the newest OpenSSL without otool" "${found_openssl}" "${brew}/opt/openssl@10")
if(found_bundle MATCHES "/etc/" OR NOT found_bundle MATCHES "share/ca-certificates/cacert.pem$")
  message(SEND_ERROR "homebrew lookup: the missing bundle is named as '${found_bundle}'")
endif()
