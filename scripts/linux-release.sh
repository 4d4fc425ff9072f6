#!/usr/bin/env bash
# Builds the portable Linux programs and makes their archives, velnor-<version>-linux-<arch>.tar.gz,
# each unpacking into one folder: velnor, its manual page, the shell completions, LICENSE and
# licences/ with the notice of exactly what is linked into the program. Each program carries
# OpenSSL, libcurl, zlib, utf8proc and the C++ runtime inside (scripts/portable-deps.sh builds
# them); only the C library comes from the system, and libsecret is loaded at the first keychain
# use, as by the .deb's program. The programs are linked against an older C library
# (scripts/portable-sysroot.sh), so that they start on every distribution whose C library is
# glibc 2.28 or later; this script fails when a program asks for more. Checks each archive as a
# user gets it and prints its path. Beside each archive: its .rpm (scripts/release-rpm.sh), its
# SBOM (scripts/release-sbom.sh) and SHA256SUMS, all the same files whenever the same commit is
# built.
# Usage: scripts/linux-release.sh [x86_64|aarch64 ...]   (both when none is named)
#   build folders build-portable-<arch>; VELNOR_TEST_CA_PEM=<the Linux test build's
#   cli/tests/test-ca.pem> also builds the two programs the trusted-roots tests start beside
#   velnor (scripts/portable-tests.sh)
set -euo pipefail
cd "$(dirname "$0")/.."
architectures=("$@")
[ ${#architectures[@]} -gt 0 ] || architectures=(x86_64 aarch64)
version=$(sed -n 's/.*product_version = "\([0-9.]*\)".*/\1/p' cli/src/system/product.hpp)
# The oldest C library the programs promise to start on (RHEL 8 and its rebuilds).
glibc_floor=2.28
status=0
check() { echo "linux-release: $*" >&2; status=1; }

# shellcheck source=scripts/cache-report.sh
source scripts/cache-report.sh
launcher=()
command -v ccache >/dev/null 2>&1 && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
# The time the archives record: the commit's, so that every build of it makes the same files.
SOURCE_DATE_EPOCH=$(bash scripts/source-date-epoch.sh)
export SOURCE_DATE_EPOCH
for arch in "${architectures[@]}"; do
  case $arch in
    # The native program is built as the test build is, so that it takes that build's objects from
    # the compiler cache; the cross-built one has nothing to share and needs no debug information.
    # Both programs are stripped for the archive.
    x86_64) triplet=x86_64-linux-gnu toolchain=() build_type=RelWithDebInfo ;;
    aarch64)
      triplet=aarch64-linux-gnu build_type=Release
      toolchain=(-DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake) ;;
    *) echo "linux-release: no such architecture: $arch (x86_64 or aarch64)" >&2; exit 1 ;;
  esac
  sysroot=$(cached_folder "portable $arch C library" bash scripts/portable-sysroot.sh "$arch")
  deps=$(cached_folder "portable $arch libraries" bash scripts/portable-deps.sh "$arch")
  dir=build-portable-$arch
  # A build folder made with other compilers (an older C library's) is made anew: CMake cannot
  # change the compilers of a configured folder.
  if [ -f "$dir/CMakeCache.txt" ] && ! grep -qxF "CMAKE_CXX_COMPILER:FILEPATH=$sysroot/bin/c++" "$dir/CMakeCache.txt"; then
    rm -rf "$dir/CMakeCache.txt" "$dir/CMakeFiles"
  fi
  cmake -S . -B "$dir" "${toolchain[@]}" -DCMAKE_BUILD_TYPE="$build_type" -DVELNOR_PORTABLE=ON \
    -DCMAKE_C_COMPILER="$sysroot/bin/cc" -DCMAKE_CXX_COMPILER="$sysroot/bin/c++" \
    -DVELNOR_PORTABLE_DEPS="$deps" -DVELNOR_TEST_CA_PEM="${VELNOR_TEST_CA_PEM:-}" \
    "${launcher[@]}" >/dev/null
  cmake --build "$dir" -j "$(nproc)"
  program=$dir/cli/velnor

  # Nothing but the C library from the system: libc.so.6 and its dynamic loader, and the parts
  # that a C library before glibc 2.34 keeps in libraries of their own (threads, dlopen).
  for library in $($triplet-objdump -p "$program" | awk '$1 == "NEEDED" { print $2 }'); do
    case $library in
      libc.so.6 | libpthread.so.0 | libdl.so.2 | librt.so.1 | libm.so.6 | ld-linux-*.so.*) ;;
      *) check "$arch: velnor needs $library, which is not the C library" ;;
    esac
  done
  glibc=$($triplet-objdump -T "$program" | grep -o 'GLIBC_[0-9.]*' | sort -Vu | tail -1)
  newest=$(printf '%s\n' "${glibc#GLIBC_}" "$glibc_floor" | sort -V | tail -1)
  if [ -z "$glibc" ] || [ "$newest" != "$glibc_floor" ]; then
    check "$arch: velnor asks for ${glibc:-no versioned symbol of the C library}, newer than the promised GLIBC_$glibc_floor:"
    $triplet-objdump -T "$program" | awk -v floor="$glibc_floor" '
      match($0, /GLIBC_[0-9.]+/) { v = substr($0, RSTART + 6, RLENGTH - 6)
        split(v, a, "."); split(floor, f, ".")
        if (a[1] > f[1] || (a[1] == f[1] && a[2] + 0 > f[2] + 0)) print "  " $NF " (GLIBC_" v ")" }' >&2
  fi
  echo "== $arch: velnor needs only the C library, $glibc or later (promised: GLIBC_$glibc_floor)"

  # The archive's folder.
  folder=velnor-$version-linux-$arch
  staging=$(mktemp -d)
  trap 'rm -rf "$staging"' EXIT
  top=$staging/$folder
  mkdir -p "$top/completions" "$top/licences"
  $triplet-strip -o "$top/velnor" "$program"
  bash scripts/stable-build-id.sh "$top/velnor" "$triplet-objcopy"
  cp "$dir/man/velnor.1" "$top/"
  cp completions/velnor.bash completions/_velnor completions/velnor.fish "$top/completions/"
  cp LICENSE "$top/"
  # The notice of each archive and header library linked in, by where it came from: the static
  # builds of portable-deps.sh, the older C library's packages (its static parts: the two
  # rounding-mode calls of its maths library, and libc_nonshared.a), or this machine's packages
  # (the JSON headers and the GCC runtime).
  while read -r kind what; do
    case "$kind $(basename "$what")" in
      "archive libssl.a" | "archive libcrypto.a") cp "$deps/licences/openssl.txt" "$top/licences/" ;;
      "archive libcurl.a") cp "$deps/licences/curl.txt" "$top/licences/" ;;
      "archive libz.a") cp "$deps/licences/zlib.txt" "$top/licences/" ;;
      "archive libutf8proc.a") cp "$deps/licences/utf8proc.txt" "$top/licences/" ;;
      "headers nlohmann") cp /usr/share/doc/nlohmann-json3-dev/copyright "$top/licences/nlohmann-json.txt" ;;
      "headers rapidjson") cp /usr/share/doc/rapidjson-dev/copyright "$top/licences/rapidjson.txt" ;;
      "archive libstdc++.a" | "archive libgcc.a" | "archive libgcc_eh.a" | "archive libm"*.a | "archive libc_nonshared.a")
        case $(basename "$what") in libm* | libc_*) notice=glibc.txt ;; *) notice=gcc-runtime.txt ;; esac
        if [[ $what == "$sysroot/root/"* ]]; then
          owner=$(awk -v path="${what#"$sysroot/root/"}" '$3 == path { print $1; exit }' "$sysroot/owners.txt")
          copyright=$sysroot/root/usr/share/doc/$owner/copyright
        else
          owner=$(dpkg -S "$(realpath "$what")" | awk -F: 'NR == 1 { print $1 }')
          copyright=/usr/share/doc/$owner/copyright
        fi
        if [ -n "$owner" ] && [ -f "$copyright" ]; then
          cp "$copyright" "$top/licences/$notice"
        else
          check "$arch: no package's copyright file is known for $what"
        fi ;;
      *) check "$arch: no notice is known for $kind $what" ;;
    esac
  done < <(bash scripts/linked-components.sh "$dir/cli/velnor.map" "$dir")

  # The archive is the same file whenever and wherever this commit is built: its files in name
  # order, owned by root, with fixed modes and the commit's time; gzip records no name or time.
  archive=$dir/$folder.tar.gz
  find "$top" -type d -exec chmod 0755 {} + -o -type f -exec chmod 0644 {} +
  chmod 0755 "$top/velnor"
  tar -C "$staging" --format=gnu --sort=name --owner=0 --group=0 --numeric-owner \
    --mtime="@$SOURCE_DATE_EPOCH" -cf - "$folder" | gzip -9n >"$archive"
  rm -rf "$staging"
  trap - EXIT

  # The archive as a user gets it: one folder, and the program in it runs.
  unpacked=$(mktemp -d)
  tar -C "$unpacked" -xzf "$archive"
  [ "$(ls -A "$unpacked")" = "$folder" ] || check "$arch: the archive holds more than the folder $folder"
  for file in velnor velnor.1 LICENSE completions/velnor.bash completions/_velnor completions/velnor.fish; do
    [ -s "$unpacked/$folder/$file" ] || check "$arch: the archive lacks $folder/$file"
  done
  run=()
  [ "$arch" = x86_64 ] || run=(qemu-$arch-static -L /usr/$triplet)
  shown=$("${run[@]}" "$unpacked/$folder/velnor" --version) || true
  [ "$shown" = "velnor $version" ] || check "$arch: velnor from the archive says '$shown', not 'velnor $version'"
  # The libcurl and OpenSSL inside are those portable-deps.sh built, as velnor reports them.
  expected=$(sed -n 's/.*openssl \([^-,]*\)-.*curl \([^-,]*\)-.*/libcurl \2, TLS OpenSSL\/\1,/p' "$deps/versions.txt")
  inside=$(VELNOR_DEBUG=1 "${run[@]}" "$unpacked/$folder/velnor" --version 2>&1 >/dev/null |
    sed -n 's/^velnor: debug: libraries: //p') || true
  [ -n "$expected" ] && [[ $inside == "$expected"* ]] ||
    check "$arch: velnor says it has '$inside' inside, not '$expected' (portable-deps.sh's versions.txt)"
  echo "== $arch: $inside"
  rm -rf "$unpacked"

  # Beside the archive: its SBOM, made from the linker map's list of what is built in, the .rpm of
  # the same files, and SHA256SUMS of the three, checked where a user would check them: in a
  # folder of their own.
  rm -f "$dir"/velnor-*.rpm "$dir"/*.spdx.json "$dir/SHA256SUMS"
  linked=$dir/linked-components.txt
  bash scripts/linked-components.sh "$dir/cli/velnor.map" "$dir" >"$linked"
  sbom=$dir/$folder.spdx.json
  if bash scripts/release-sbom.sh write "$folder" "$version" "$linked" "$deps/versions.txt" "$sbom" &&
    bash scripts/release-sbom.sh check "$sbom" "$linked" &&
    rpm=$(bash scripts/release-rpm.sh "$archive" "$arch" "$sbom" "$dir"); then
    (cd "$dir" && sha256sum "$folder.tar.gz" "$(basename "$rpm")" "$folder.spdx.json" >SHA256SUMS)
    downloaded=$(mktemp -d)
    cp "$archive" "$rpm" "$sbom" "$dir/SHA256SUMS" "$downloaded/"
    (cd "$downloaded" && sha256sum --check --strict --quiet SHA256SUMS) || check "$arch: SHA256SUMS does not verify"
    rm -rf "$downloaded"
    echo "== made $(realpath "$rpm") and $(realpath "$sbom")"
  else
    check "$arch: no SBOM or .rpm for $archive"
  fi
  echo "== made $(realpath "$archive") ($(du -k "$archive" | cut -f1) kB)"
done
exit "$status"
