#!/usr/bin/env bash
# Builds the two libraries the Windows program needs and Debian does not package for mingw-w64:
# libcurl (Schannel for TLS, zlib, HTTP and HTTPS only) and utf8proc, both static, from Debian's
# own source packages. The results are cached outside the clone, keyed by the source versions, the
# compiler and this script, so that they are built once per machine.
# Usage: scripts/windows-deps.sh   prints the folder holding include/ and lib/
#   VELNOR_CACHE  cache root (default /var/cache/velnor)
set -euo pipefail
cd "$(dirname "$0")/.."

triplet=x86_64-w64-mingw32
cc=$triplet-gcc-posix
ar=$triplet-ar
cache_root=${VELNOR_CACHE:-/var/cache/velnor}/windows-deps

# Debian's sources are fetched with lists of their own, so the machine's apt state is never touched.
apt_state=$cache_root/apt
mkdir -p "$apt_state/lists/partial"
sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources >"$apt_state/sources.sources"
apt_options=(-o "Dir::Etc::sourcelist=$apt_state/sources.sources" -o Dir::Etc::sourceparts=/nonexistent
  -o "Dir::State::Lists=$apt_state/lists" -o Debug::NoLocking=1 -o APT::Sandbox::User=root)
source_version() {
  apt-cache "${apt_options[@]}" showsrc "$1" 2>/dev/null | awk '/^Version:/ { print $2; exit }'
}
if [ -z "$(source_version curl)" ] || [ -z "$(source_version utf8proc)" ]; then
  apt-get "${apt_options[@]}" -qq update >&2
fi
curl_version=$(source_version curl)
utf8proc_version=$(source_version utf8proc)
compiler_version=$($cc -dumpfullversion)
script_hash=$(sha256sum "$0" | cut -c1-16)
key=curl-$curl_version-utf8proc-$utf8proc_version-gcc-$compiler_version-$script_hash
out=$cache_root/$key

if [ -f "$out/done" ]; then
  echo "$out"
  exit 0
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$work" && apt-get "${apt_options[@]}" -qq source --download-only curl="$curl_version" \
  utf8proc="$utf8proc_version" >&2 && for dsc in *.dsc; do dpkg-source -q --no-check -x "$dsc" >&2; done)
curl_src=$(echo "$work"/curl-*/)
utf8proc_src=$(echo "$work"/utf8proc-*/)
staging=$work/out
mkdir -p "$staging/include/curl" "$staging/lib" "$staging/licences"

# utf8proc: one C file.
$cc -O2 -DUTF8PROC_STATIC -c "$utf8proc_src/utf8proc.c" -o "$work/utf8proc.o"
$ar rcs "$staging/lib/libutf8proc.a" "$work/utf8proc.o"
cp "$utf8proc_src/utf8proc.h" "$staging/include/"
cp "$utf8proc_src/LICENSE.md" "$staging/licences/utf8proc.txt"

# libcurl with curl's own makefile for mingw (no configure step).
# Its makefile puts CROSSPREFIX before CC. Everything but plain HTTP(S)
# and what the program uses is left out: less code that untrusted answers can reach.
disabled=(COOKIES ALTSVC HSTS DOH MIME NETRC NTLM CRYPTO_AUTH PROGRESS_METER GETOPTIONS)
curl_flags="-O2 -DHTTP_ONLY -DCURL_STATICLIB"
for d in "${disabled[@]}"; do curl_flags+=" -DCURL_DISABLE_$d"; done
mkdir -p "$curl_src/lib/$triplet" # the makefile races to make it at -j2
(cd "$curl_src/lib" && CC=gcc-posix CFLAGS="$curl_flags" CPPFLAGS="-DCURL_STATICLIB" \
  make -f Makefile.mk -j "$(nproc)" CROSSPREFIX=$triplet- TRIPLET=$triplet \
  CFG=-schannel-zlib-ipv6-sspi ZLIB_PATH=/usr/$triplet libcurl.a >&2)
cp "$curl_src/lib/libcurl.a" "$staging/lib/"
cp "$curl_src"/include/curl/*.h "$staging/include/curl/"
cp "$curl_src/COPYING" "$staging/licences/curl.txt"
cp /usr/share/doc/libz-mingw-w64-dev/copyright "$staging/licences/zlib.txt"
echo "curl $curl_version, utf8proc $utf8proc_version, $cc $compiler_version" >"$staging/versions.txt"

mkdir -p "$cache_root"
rm -rf "$out"
cp -r "$staging" "$out.partial"
mv "$out.partial" "$out"
touch "$out/done"
echo "$out"
