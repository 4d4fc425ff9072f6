#!/usr/bin/env bash
# Makes the C library the portable Linux programs are linked against: a folder holding Debian 11's
# C library (libc6, libc6-dev, linux-libc-dev, libcrypt-dev) for one architecture, so that the
# programs ask for no symbol version newer than that C library has (glibc 2.31) and start on every
# distribution from RHEL 8 on. The packages' absolute symbolic links are made relative, so that
# they point inside the folder wherever it is.
# Beside the C library it writes owners.txt, "package version path" for each file (the path inside
# root/), so that the notices of what is linked in can name the package each archive came from and
# take its copyright file (root/usr/share/doc/<package>/copyright), and bin/cc and bin/c++: the cross or native compiler told to read
# headers and libraries from this folder alone. --sysroot by itself is not enough: the compiler
# driver still searches its own folders first, which hold this machine's C library (native) or
# the cross tool chain's (aarch64), and a program linked that way asks for their newer versions
# without a word. The C++ headers and runtime stay the compiler's own (g++ 12, linked in
# statically); cli/portable/glibc_floor.c supplies the few C library symbols that runtime asks for.
# The result is cached outside the clone, keyed by the package versions, the compiler and this
# script, so that it is made once per machine.
# Usage: scripts/portable-sysroot.sh x86_64|aarch64   prints the folder
#   VELNOR_CACHE  cache root (default /var/cache/velnor)
#   VELNOR_REFRESH_SOURCES=1  reads the archive's lists again first, so that a new version (a
#     security fix) is taken; otherwise the lists are read once
set -euo pipefail

arch=${1:?usage: portable-sysroot.sh x86_64|aarch64}
case $arch in
  x86_64) triplet=x86_64-linux-gnu debian_arch=amd64 ;;
  aarch64) triplet=aarch64-linux-gnu debian_arch=arm64 ;;
  *) echo "portable-sysroot: no such architecture: $arch (x86_64 or aarch64)" >&2; exit 1 ;;
esac
# The suite whose C library sets the floor.
suite=bullseye
packages=(libc6 libc6-dev linux-libc-dev libcrypt-dev)
cache_root=${VELNOR_CACHE:-/var/cache/velnor}/portable-sysroot

# The packages are fetched with lists of their own, from the archive this machine uses with the
# suite's name changed, so that the machine's apt state is never touched.
apt_state=$cache_root/apt-$suite-$debian_arch
mkdir -p "$apt_state/lists/partial" "$apt_state/archives/partial"
sed -E "/^Suites:/ s/\b$(. /etc/os-release && echo "$VERSION_CODENAME")\b/$suite/g" \
  /etc/apt/sources.list.d/debian.sources >"$apt_state/sources.sources"
if ! grep -q "^Suites:.*\b$suite\b" "$apt_state/sources.sources"; then
  echo "portable-sysroot: could not name the suite $suite in this machine's debian.sources" >&2
  exit 1
fi
apt_options=(-o "Dir::Etc::sourcelist=$apt_state/sources.sources" -o Dir::Etc::sourceparts=/nonexistent
  -o "Dir::State::Lists=$apt_state/lists" -o "Dir::Cache::Archives=$apt_state/archives"
  -o "Dir::Cache::pkgcache=" -o "Dir::Cache::srcpkgcache=" -o "APT::Architecture=$debian_arch"
  -o "APT::Architectures::=$debian_arch" -o Debug::NoLocking=1 -o APT::Sandbox::User=root)
if ! compgen -G "$apt_state/lists/*_Packages" >/dev/null || [ "${VELNOR_REFRESH_SOURCES:-}" = 1 ]; then
  apt-get "${apt_options[@]}" -qq update >&2
fi

# The newest version the lists name whose package the archive serves, kept in the cache once
# fetched.
debs=$cache_root/debs
mkdir -p "$debs"
fetched_version() {
  local package=$1 candidate
  for candidate in $(apt-cache "${apt_options[@]}" madison "$package" 2>/dev/null |
    awk -F'|' '{ gsub(/ /, "", $2); print $2 }' | sort -Vru); do
    if compgen -G "$debs/${package}_${candidate//:/%3a}_$debian_arch.deb" >/dev/null ||
      (cd "$debs" && apt-get "${apt_options[@]}" -qq download "$package:$debian_arch=$candidate" >/dev/null 2>&1); then
      echo "$candidate"
      return 0
    fi
    echo "portable-sysroot: the archive lacks $package $candidate, trying an older one" >&2
  done
  echo "portable-sysroot: no $package for $debian_arch could be fetched" >&2
  return 1
}
declare -A version
for p in "${packages[@]}"; do version[$p]=$(fetched_version "$p"); done
cc=$triplet-gcc
cxx=$triplet-g++
compiler_version=$($cc -dumpfullversion)
key=$arch-$suite
for p in "${packages[@]}"; do key+=-$p-${version[$p]}; done
key+=-gcc-$compiler_version-$(sha256sum "$0" | cut -c1-16)
out=$cache_root/${key//:/%}
if [ -f "$out/done" ]; then
  echo "$out"
  exit 0
fi

staging=$out.partial
rm -rf "$staging"
mkdir -p "$staging/root" "$staging/bin"
for p in "${packages[@]}"; do
  deb=$debs/${p}_${version[$p]//:/%3a}_$debian_arch.deb
  dpkg-deb -x "$deb" "$staging/root"
  dpkg-deb --fsys-tarfile "$deb" | tar -t | sed -n "s|^\./\(.*[^/]\)\$|$p ${version[$p]} \1|p" >>"$staging/owners.txt"
done
root=$staging/root
# Links such as lib64/ld-linux-x86-64.so.2 -> /lib/x86_64-linux-gnu/ld-2.31.so point at this
# machine's files until made relative.
while IFS= read -r -d '' link; do
  target=$(readlink "$link")
  [[ $target == /* ]] || continue
  ln -sfn "$(realpath -s -m --relative-to="$(dirname "$link")" "$root$target")" "$link"
done < <(find "$root" -type l -print0)
# Of the documentation only the copyright files are kept.
find "$root/usr/share" -mindepth 1 -not -path "$root/usr/share/doc" -not -path "$root/usr/share/doc/*" -delete
find "$root/usr/share/doc" \( -type f -o -type l \) -not -name copyright -delete

# The compilers, with every header and library folder named: the compiler's own headers (C++ and
# its built-in ones), then the C library's; the C library's start files (-B) and libraries (-L)
# before the driver's own folders.
final_root=$out/root
c_headers=(-isystem "$($cc -print-file-name=include)" -isystem "$final_root/usr/include/$triplet"
  -isystem "$final_root/usr/include")
cxx_headers=()
while read -r folder; do cxx_headers+=(-isystem "$(realpath "$folder")"); done < <(
  echo | $cxx -E -v -x c++ - 2>&1 | sed -n '/search starts here:/,/End of search/ s/^ \(.*\/c++\/.*\)$/\1/p')
[ ${#cxx_headers[@]} -gt 0 ] || { echo "portable-sysroot: $cxx names no C++ header folder" >&2; exit 1; }
libraries=(-B "$final_root/usr/lib/$triplet/" -L "$final_root/lib/$triplet" -L "$final_root/usr/lib/$triplet")
write_compiler() {
  local name=$1 program=$2
  shift 2
  {
    echo '#!/bin/sh'
    echo "# $program against the C library of $suite in $final_root (scripts/portable-sysroot.sh)"
    printf 'exec %s' "$program"
    printf ' %q' --sysroot="$final_root" -nostdinc "$@" "${libraries[@]}"
    printf ' "$@"\n'
  } >"$staging/bin/$name"
  chmod +x "$staging/bin/$name"
}
write_compiler cc "$cc" "${c_headers[@]}"
write_compiler c++ "$cxx" "${cxx_headers[@]}" "${c_headers[@]}"
{
  echo "$arch: $suite's"
  for p in "${packages[@]}"; do echo "$p ${version[$p]}"; done
  echo "$cc $compiler_version"
} >"$staging/versions.txt"

rm -rf "$out"
mv "$staging" "$out"
touch "$out/done"
echo "$out"
