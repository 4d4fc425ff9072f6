#!/usr/bin/env bash
# Builds a Debian 11 root (bullseye, glibc 2.31) for one architecture, for running the portable
# programs where the oldest systems they promise to run on are: Debian 11's C library and its
# loader, and libsecret with everything it needs (GLib, libgcrypt and the rest), each unpacked from
# Debian 11's own packages as the archive serves them. Nothing is run inside it to make it (no
# maintainer scripts, no chroot): the programs run through the root's own loader
# (scripts/debian11-run.sh).
# The root is cached outside the clone, keyed by the packages' versions and this script, so that it
# is fetched once per machine.
# Usage: scripts/debian11-root.sh x86_64|aarch64   prints the root's folder
#   VELNOR_CACHE  cache root (default /var/cache/velnor)
#   VELNOR_REFRESH_SOURCES=1  reads the archive's lists again first, so that a new version of a
#     package (a security fix) is taken; otherwise the lists are read once
set -euo pipefail
cd "$(dirname "$0")/.."

arch=${1:?usage: debian11-root.sh x86_64|aarch64}
case $arch in
  x86_64) debian_arch=amd64 ;;
  aarch64) debian_arch=arm64 ;;
  *) echo "debian11-root: no such architecture: $arch (x86_64 or aarch64)" >&2; exit 1 ;;
esac
suite=bullseye
cache_root=${VELNOR_CACHE:-/var/cache/velnor}/debian11-roots

# The packages come through apt with lists and a package database of its own, so the machine's apt
# state is never touched. The archive is the one this machine's sources name, with Debian 11's
# suites in place of this machine's (its codename's updates and security suites become Debian
# 11's).
apt_state=$cache_root/apt-$debian_arch
mkdir -p "$apt_state/lists/partial" "$apt_state/archives/partial"
sources=/etc/apt/sources.list.d/debian.sources
codename=$(awk '$1 == "Suites:" { print $2; exit }' "$sources")
codename=${codename%%-*}
[ -n "$codename" ] || { echo "debian11-root: $sources names no suite" >&2; exit 1; }
awk -v from="$codename" -v to="$suite" '
  $1 == "Suites:" { for (i = 2; i <= NF; i++) if (index($i, from) == 1) $i = to substr($i, length(from) + 1) }
  { print }' "$sources" >"$apt_state/sources.sources"
# An empty package database: apt then takes every dependency from the archive, none from this
# machine.
: >"$apt_state/status"
apt_options=(-o "Dir::Etc::sourcelist=$apt_state/sources.sources" -o Dir::Etc::sourceparts=/nonexistent
  -o "Dir::State=$apt_state" -o "Dir::State::Lists=$apt_state/lists" -o "Dir::State::status=$apt_state/status"
  -o "Dir::Cache::Archives=$apt_state/archives" -o "Dir::Cache::pkgcache=$apt_state/pkgcache.bin"
  -o "Dir::Cache::srcpkgcache=$apt_state/srcpkgcache.bin"
  -o "APT::Architecture=$debian_arch" -o "APT::Architectures::=$debian_arch"
  -o Debug::NoLocking=1 -o APT::Sandbox::User=root)
if [ -z "$(apt-cache "${apt_options[@]}" policy libc6 2>/dev/null | awk '/Candidate:/ { print $2 }')" ] ||
  [ "${VELNOR_REFRESH_SOURCES:-}" = 1 ]; then
  apt-get "${apt_options[@]}" -qq update >&2
fi

# Each package's file, kept in the cache once fetched (apt checks it against the archive's signed
# lists). The newest version the lists name is taken, or, when the archive does not hold its file
# (the lists may name a version before its files are served), the newest one it does; a version
# the archive answered it does not have is not asked for again until the lists are read again.
debs=$cache_root/debs-$debian_arch
mkdir -p "$debs"
[ "${VELNOR_REFRESH_SOURCES:-}" != 1 ] || rm -f "$debs"/*.missing
# Prints the version whose file is now in the cache. VERSIONS: the versions the lists name.
fetched_version() {
  local package=$1 versions=$2 candidate candidates file attempt said
  mapfile -t candidates < <(awk -v p="$package" '$1 == p { print $2 }' <<<"$versions" | sort -Vru)
  for candidate in "${candidates[@]}"; do
    file=$debs/$package=${candidate//:/%}
    if [ ! -f "$file.deb" ] && [ ! -f "$file.missing" ]; then
      attempt=$(mktemp -d "$debs/partial.XXXXXX")
      if said=$(cd "$attempt" && apt-get "${apt_options[@]}" -qq download "$package=$candidate" 2>&1); then
        mv "$attempt"/*.deb "$file.deb"
      elif grep -q ' 404 ' <<<"$said"; then
        echo "debian11-root: the archive lacks $package $candidate's file, trying an older one" >&2
        touch "$file.missing"
      else
        # Any other failure (the network, a file that does not match the lists) ends the run
        # rather than quietly taking an older version.
        echo "debian11-root: $package $candidate could not be fetched: $said" >&2
        rm -rf "$attempt"
        return 1
      fi
      rm -rf "$attempt"
    fi
    if [ -f "$file.deb" ]; then
      echo "$candidate"
      return 0
    fi
  done
  echo "debian11-root: no file of $package could be fetched" >&2
  return 1
}

# The C library (with its loader) and libsecret, which velnor loads at its first keychain use, with
# every package they depend on, as apt would install them on an empty Debian 11 machine. Prints
# each as name=version once its file is in the cache.
fetch_packages() {
  local wanted=(libc6 libsecret-1-0) packages versions package version
  packages=$(apt-get "${apt_options[@]}" -s install --no-install-recommends "${wanted[@]}" 2>/dev/null |
    awk '$1 == "Inst" { print $2 }' | sort)
  if [ -z "$packages" ]; then
    echo "debian11-root: the archive's $suite lists do not hold ${wanted[*]}" >&2
    return 1
  fi
  # shellcheck disable=SC2086 # one word per package
  versions=$(apt-cache "${apt_options[@]}" madison $packages 2>/dev/null |
    awk -F'|' '{ gsub(/ /, ""); print $1, $2 }')
  for package in $packages; do
    version=$(fetched_version "$package" "$versions")
    echo "$package=$version"
  done
}

# Which packages, and which of their files, is worked out once for each reading of the lists.
script_hash=$(sha256sum "$0" | cut -c1-16)
lists_hash=$(cat "$apt_state"/lists/*Release | sha256sum | cut -c1-16)
resolved=$apt_state/packages-$lists_hash-$script_hash
fetched=()
[ ! -f "$resolved" ] || mapfile -t fetched <"$resolved"
for package in "${fetched[@]}"; do [ -f "$debs/${package//:/%}.deb" ] || fetched=(); done
if [ ${#fetched[@]} -eq 0 ]; then
  partial=$(mktemp "$resolved.XXXXXX")
  fetch_packages >"$partial"
  mv "$partial" "$resolved"
  mapfile -t fetched <"$resolved"
fi
libc_version=$(printf '%s\n' "${fetched[@]}" | sed -n 's/^libc6=//p')
packages_hash=$(printf '%s\n' "${fetched[@]}" | sha256sum | cut -c1-16)
out=$cache_root/$arch-libc6-${libc_version//:/%}-packages-$packages_hash-$script_hash

if [ -f "$out/done" ]; then
  echo "$out"
  exit 0
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
root=$work/root
mkdir -p "$root"
for package in "${fetched[@]}"; do dpkg-deb -x "$debs/${package//:/%}.deb" "$root"; done
# The packages' links that name an absolute path (the loader's, in the first place) would lead out
# of the root into this machine's own files: they are made relative, so that they stay inside it
# wherever it lies.
while IFS= read -r -d '' link; do
  target=$(readlink "$link")
  case $target in
    /*) ln -sfn "$(realpath -m -s --relative-to="$(dirname "$link")" "$root$target")" "$link" ;;
  esac
done < <(find "$root" -type l -print0)
# No loader cache, as on a machine whose libraries all lie in the loader's own folders: an empty
# one, so that a loader run under qemu-user, which looks for the root's files first and this
# machine's after, does not read this machine's cache.
mkdir -p "$root/etc"
: >"$root/etc/ld.so.cache"
printf '%s\n' "${fetched[@]}" >"$root/velnor-root-packages.txt"

mkdir -p "$cache_root"
rm -rf "$out" "$out.partial"
mv "$root" "$out.partial"
mv "$out.partial" "$out"
touch "$out/done"
echo "$out"
