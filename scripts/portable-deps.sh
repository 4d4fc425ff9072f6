#!/usr/bin/env bash
# Builds the libraries the portable Linux programs carry inside, all static, from Debian's own
# source packages: OpenSSL and libcurl (HTTP and HTTPS only, on that OpenSSL) from Debian 13's
# sources, for OpenSSL's long-term line, and zlib (the answers' gzip) and utf8proc from this
# machine's Debian release. Everything is compiled against the older C library the programs are
# linked against (scripts/portable-sysroot.sh), so that no library asks for a newer symbol. For aarch64 it also takes GLib's one architecture-dependent header
# (glibconfig.h) from Debian's arm64 package, so that the keychain code, which loads libsecret at
# run time and needs only its headers, compiles for that architecture too.
# The results are cached outside the clone, keyed by the source versions, the C library's folder
# (its versions and compiler) and this script, so that they are built once per machine.
# Usage: scripts/portable-deps.sh x86_64|aarch64   prints the folder holding include/ and lib/
#   VELNOR_CACHE  cache root (default /var/cache/velnor)
#   VELNOR_REFRESH_SOURCES=1  reads the archive's lists again first, so that a new version of a
#     source package (a security fix) is taken and built; otherwise the lists are read once
set -euo pipefail
cd "$(dirname "$0")/.."

arch=${1:?usage: portable-deps.sh x86_64|aarch64}
case $arch in
  x86_64) triplet=x86_64-linux-gnu openssl_target=linux-x86_64 debian_arch=amd64 ;;
  aarch64) triplet=aarch64-linux-gnu openssl_target=linux-aarch64 debian_arch=arm64 ;;
  *) echo "portable-deps: no such architecture: $arch (x86_64 or aarch64)" >&2; exit 1 ;;
esac
sysroot=$(bash scripts/portable-sysroot.sh "$arch")
cc=$sysroot/bin/cc
ar=$triplet-ar
ranlib=$triplet-ranlib
cache_root=${VELNOR_CACHE:-/var/cache/velnor}/portable-deps

# Debian's sources (and, for aarch64, one binary package) are fetched with lists of their own, so
# the machine's apt state is never touched: one set for this machine's release and one for the
# newer release whose OpenSSL and libcurl are built, from the same archive with the suite's name
# changed.
release=$(. /etc/os-release && echo "$VERSION_CODENAME")
newer=trixie
declare -A suite=([openssl]=$newer [curl]=$newer [zlib]=$release [utf8proc]=$release)
apt_options_for() {
  local -n options=$1
  local from=$2 state=$cache_root/apt-$debian_arch
  [ "$from" = "$release" ] || state=$cache_root/apt-$from-src
  options=(-o "Dir::Etc::sourcelist=$state/sources.sources" -o Dir::Etc::sourceparts=/nonexistent
    -o "Dir::State::Lists=$state/lists" -o "Dir::Cache::Archives=$state/archives"
    -o "Dir::Cache::pkgcache=" -o "Dir::Cache::srcpkgcache=" -o "APT::Architecture=$debian_arch"
    -o "APT::Architectures::=$debian_arch" -o Debug::NoLocking=1 -o APT::Sandbox::User=root)
  [ -f "$state/sources.sources" ] && return 0
  mkdir -p "$state/lists/partial" "$state/archives/partial"
  {
    # Binary lists only where a binary package is taken (glibconfig.h for aarch64).
    if [ "$from" = "$release" ] && [ "$arch" != x86_64 ]; then
      cat /etc/apt/sources.list.d/debian.sources
      echo
    fi
    sed -E -e 's/^Types: deb$/Types: deb-src/' -e "/^Suites:/ s/\b$release\b/$from/g" \
      /etc/apt/sources.list.d/debian.sources
  } >"$state/sources.sources"
}
# The sources are kept in the cache once fetched. The newest version the lists name is taken, or,
# when the archive does not hold its files (yet), the newest one it does.
source_cache=$cache_root/sources
source_versions() {
  local apt_options
  apt_options_for apt_options "${suite[$1]}"
  apt-cache "${apt_options[@]}" showsrc "$1" 2>/dev/null | awk '/^Version:/ { print $2 }' | sort -Vru
}
fetched_version() {
  local package=$1 candidate folder apt_options
  apt_options_for apt_options "${suite[$package]}"
  for candidate in $(source_versions "$package"); do
    folder=$source_cache/$package-${candidate//:/%}
    if [ ! -f "$folder/done" ]; then
      rm -rf "$folder" && mkdir -p "$folder"
      if ! (cd "$folder" && apt-get "${apt_options[@]}" -qq source --download-only \
        "$package=$candidate" >/dev/null 2>&1); then
        echo "portable-deps: the archive lacks $package $candidate's sources, trying an older one" >&2
        rm -rf "$folder"
        continue
      fi
      touch "$folder/done"
    fi
    echo "$candidate"
    return 0
  done
  echo "portable-deps: no sources of $package could be fetched" >&2
  return 1
}
packages=(openssl curl zlib utf8proc)
for p in utf8proc openssl; do
  if [ -z "$(source_versions "$p")" ] || [ "${VELNOR_REFRESH_SOURCES:-}" = 1 ]; then
    apt_options_for apt_options "${suite[$p]}"
    apt-get "${apt_options[@]}" -qq update >&2
  fi
done
apt_options_for apt_options "$release"
declare -A version
for p in "${packages[@]}"; do version[$p]=$(fetched_version "$p"); done
glib_version=$(apt-cache "${apt_options[@]}" policy libglib2.0-dev:$debian_arch 2>/dev/null |
  awk '/Candidate:/ { print $2 }')
compiler_version=$($cc -dumpfullversion)
script_hash=$(sha256sum "$0" | cut -c1-16)
key=$arch-openssl-${version[openssl]}-curl-${version[curl]}-zlib-${version[zlib]}
key+=-utf8proc-${version[utf8proc]}-glib-$glib_version-gcc-$compiler_version-$script_hash
key+=-libc-$(basename "$sysroot" | sha256sum | cut -c1-16)
out=$cache_root/${key//:/%}

if [ -f "$out/done" ]; then
  echo "$out"
  exit 0
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for p in "${packages[@]}"; do
  (cd "$work" && dpkg-source -q --no-check -x "$source_cache/$p-${version[$p]//:/%}"/*.dsc >&2)
done
staging=$work/out
mkdir -p "$staging/include" "$staging/lib" "$staging/licences"
jobs=$(nproc)
# Every object in a section of its own, as velnor's are, so that the program's linker leaves out
# what it never reaches.
cflags="-O2 -fPIC -ffunction-sections -fdata-sections"

# zlib: its own configure, the static library only.
zlib_src=$(echo "$work"/zlib-*/)
(cd "$zlib_src" && CC=$cc CHOST=$triplet CFLAGS="$cflags" ./configure --static >&2 &&
  make -j "$jobs" libz.a >&2 && cp libz.a "$staging/lib/" && cp zlib.h zconf.h "$staging/include/")
# Debian's copyright file, which holds zlib's licence text.
cp "$zlib_src/debian/copyright" "$staging/licences/zlib.txt"

# utf8proc: one C file.
utf8proc_src=$(echo "$work"/utf8proc-*/)
$cc $cflags -DUTF8PROC_STATIC -c "$utf8proc_src/utf8proc.c" -o "$work/utf8proc.o"
$ar rcs "$staging/lib/libutf8proc.a" "$work/utf8proc.o"
cp "$utf8proc_src/utf8proc.h" "$staging/include/"
cp "$utf8proc_src/LICENSE.md" "$staging/licences/utf8proc.txt"

# OpenSSL, lean: no shared libraries or tests, and only its libraries are built (not its programs
# or manuals); no loadable modules or engines, so that it never loads code from a folder named at
# build time; and none of the old protocols, ciphers and message formats that neither libcurl nor
# velnor uses (SSL 3, DTLS, SRP, NPN, CMS, CMP, time stamps, certificate transparency, and ciphers
# and digests no TLS suite or certificate of the web uses), nor the newer parts nothing here calls
# (QUIC, the Argon2 password hash and its thread pool, the post-quantum signatures ML-DSA and
# SLH-DSA that no certificate of the web carries yet), nor SSLKEYLOGFILE, which would write the
# session keys to a file a variable names. Every algorithm and check that TLS verification uses
# stays, and so does ML-KEM, part of the key exchange TLS 1.3 offers first. Its default locations are those of the systems' own OpenSSL on Debian
# and its derivatives, Arch and openSUSE (/etc/ssl: openssl.cnf, cert.pem, certs/), so that
# VELNOR_USE_SYSTEM_CA reads the system's roots there; SSL_CERT_FILE and SSL_CERT_DIR name others
# (Fedora's /etc/pki/tls/cert.pem).
openssl_src=$(echo "$work"/openssl-*/)
(cd "$openssl_src" && CC=$cc AR=$ar RANLIB=$ranlib ./Configure "$openssl_target" \
  --prefix=/nonexistent/velnor-openssl --libdir=lib --openssldir=/etc/ssl \
  no-shared no-tests no-module no-engine no-dso no-comp no-ssl3 no-srp no-dtls no-sctp \
  no-nextprotoneg no-srtp no-cms no-cmp no-ts no-ct no-idea no-seed no-camellia no-aria no-sm2 \
  no-sm3 no-sm4 no-whirlpool no-mdc2 no-md4 no-rc2 no-rc4 no-rc5 no-bf no-cast no-siphash \
  no-scrypt no-quic no-argon2 no-thread-pool no-ml-dsa no-slh-dsa no-sslkeylog no-apps no-docs \
  $cflags >&2 && make -j "$jobs" build_libs >&2 && make install_dev DESTDIR="$work/openssl-dest" >&2)
mv "$work/openssl-dest/nonexistent/velnor-openssl" "$work/openssl"
cp "$work/openssl/lib/libssl.a" "$work/openssl/lib/libcrypto.a" "$staging/lib/"
cp -r "$work/openssl/include/openssl" "$staging/include/"
cp "$openssl_src/LICENSE.txt" "$staging/licences/openssl.txt"

# libcurl on that OpenSSL and zlib, HTTP and HTTPS only. Everything else is left out: less code
# that untrusted answers can reach, and nothing that reads files or settings of its own (velnor
# gives the TLS context its roots itself; IPFS gateways are read from a file in the home folder).
curl_src=$(echo "$work"/curl-*/)
host=()
[ "$arch" = x86_64 ] || host=(--host="$triplet")
(cd "$curl_src" && CC=$cc AR=$ar RANLIB=$ranlib CFLAGS="$cflags" \
  CPPFLAGS="-I$staging/include" LDFLAGS="-L$staging/lib" LIBS="-ldl -lpthread" \
  ./configure "${host[@]}" --prefix="$work/curl" --disable-shared --enable-static \
  --disable-dependency-tracking --with-openssl="$work/openssl" --with-zlib="$staging" \
  --without-ca-bundle --without-ca-path --without-ca-fallback \
  --without-libpsl --without-brotli --without-zstd --without-libidn2 --without-nghttp2 \
  --without-nghttp3 --without-ngtcp2 --without-libssh2 --without-libssh --without-librtmp \
  --without-libgsasl --without-gssapi --disable-ldap --disable-ldaps --disable-rtsp \
  --disable-dict --disable-telnet --disable-tftp --disable-pop3 --disable-imap --disable-smb \
  --disable-smtp --disable-gopher --disable-mqtt --disable-ftp --disable-file --disable-manual \
  --disable-cookies --disable-alt-svc --disable-hsts --disable-doh --disable-mime \
  --disable-netrc --disable-ntlm --disable-digest-auth --disable-kerberos-auth \
  --disable-negotiate-auth --disable-aws --disable-progress-meter --disable-get-easy-options \
  --disable-tls-srp --disable-websockets --disable-ipfs --disable-form-api --disable-docs \
  --disable-ech --disable-httpsrr --disable-ssls-export --without-openssl-quic --without-quiche \
  --without-msh3 --without-libuv --enable-threaded-resolver >&2 &&
  make -C lib -j "$jobs" >&2 && make -C lib install >&2 && make -C include install >&2)
cp "$work/curl/lib/libcurl.a" "$staging/lib/"
cp -r "$work/curl/include/curl" "$staging/include/"
cp "$curl_src/COPYING" "$staging/licences/curl.txt"

# GLib's glibconfig.h for this architecture (the keychain's headers include it); the rest of
# libsecret's and GLib's headers are the same on every architecture and come from this machine.
if [ "$arch" != x86_64 ]; then
  (cd "$work" && apt-get "${apt_options[@]}" -qq download "libglib2.0-dev:$debian_arch=$glib_version" >&2)
  dpkg-deb -x "$work"/libglib2.0-dev_*.deb "$work/glib"
  mkdir -p "$staging/glib/include"
  cp "$work/glib/usr/lib/$triplet/glib-2.0/include/glibconfig.h" "$staging/glib/include/"
fi

{
  echo "$arch: openssl ${version[openssl]}, curl ${version[curl]}, zlib ${version[zlib]},"
  echo "utf8proc ${version[utf8proc]}, glib headers $glib_version, $triplet-gcc $compiler_version,"
  echo "against $(sed -n 1p "$sysroot/versions.txt") C library ($(sed -n 's/^libc6 //p' "$sysroot/versions.txt"))"
} >"$staging/versions.txt"

mkdir -p "$cache_root"
rm -rf "$out" "$out.partial"
cp -r "$staging" "$out.partial"
mv "$out.partial" "$out"
touch "$out/done"
echo "$out"
