# shellcheck shell=bash
# Sourced by scripts/debian11-tests.sh: starts a portable program inside a Debian 11 root
# (scripts/debian11-root.sh) without a chroot, through the root's own loader, so that the program
# gets the root's C library and, at its first keychain use, the root's libsecret and GLib. The
# x86-64 program runs natively: the loader looks in the root's folders before its own and leaves
# this machine's loader cache unread. The aarch64 one runs under qemu-user, whose -L makes every
# file the program or its loader opens the root's first. Either way a library the root lacked
# would come from this machine: debian11_check makes sure none does.
#
#   debian11_launcher ARCH ROOT         prints the words that start a program in the root (the
#                                       program's path goes after them)
#   debian11_check ARCH ROOT PROGRAM    checks that the program starts there and that what runs is
#                                       the root's glibc 2.31: fails, with the loader's words, when
#                                       the program needs a newer C library

debian11_triplet() { echo "$1-linux-gnu"; }

debian11_launcher() {
  local arch=$1 root=$2 triplet
  triplet=$(debian11_triplet "$arch")
  case $arch in
    x86_64)
      echo "$root/lib64/ld-linux-x86-64.so.2 --inhibit-cache --library-path $root/lib/$triplet:$root/usr/lib/$triplet" ;;
    aarch64) echo "$(command -v qemu-aarch64-static) -L $root" ;;
    *) echo "debian11-launch: no such architecture: $arch" >&2; return 1 ;;
  esac
}

# The root's loader itself, started as debian11_launcher starts a program, for its --list.
debian11_loader() {
  local arch=$1 root=$2
  case $arch in
    x86_64) debian11_launcher "$arch" "$root" ;;
    aarch64) echo "$(debian11_launcher "$arch" "$root") $root/lib/ld-linux-aarch64.so.1" ;;
  esac
}

# Fails, naming it, when a library the loader resolves for the file lies outside the root: under
# qemu-user the loader names a library by the path it asked for, which qemu took from the root
# when the root holds it.
debian11_loads_only_the_root() {
  local arch=$1 root=$2 file=$3 loader listed path outside=0
  read -ra loader <<<"$(debian11_loader "$arch" "$root")"
  # What the loader found goes to its output; what it could not (a library missing, or one too
  # old, which the program's start shows in full) to its errors.
  listed=$("${loader[@]}" --list "$file" 2>/dev/null) || true
  if ! grep -q 'libc\.so\.6 => /' <<<"$listed"; then
    echo "debian11-launch: the root's loader cannot load $file:" >&2
    "${loader[@]}" --list "$file" 2>&1 >/dev/null | head -5 >&2
    return 1
  fi
  while read -r path; do
    case $path in
      "$root"/*) ;;
      /*)
        if [ "$arch" = x86_64 ] || [ ! -e "$root$path" ]; then
          echo "debian11-launch: $file loads $path, which is not the root's" >&2
          outside=1
        fi ;;
    esac
  done < <(awk '$2 == "=>" { print $3; next } $1 ~ /^\// { print $1 }' <<<"$listed")
  return "$outside"
}

debian11_check() {
  local arch=$1 root=$2 program=$3 triplet launcher said libc
  triplet=$(debian11_triplet "$arch")
  read -ra launcher <<<"$(debian11_launcher "$arch" "$root")"
  # The C library the root's loader gives the program, and libsecret's whole chain, are the root's.
  debian11_loads_only_the_root "$arch" "$root" "$program" || return 1
  debian11_loads_only_the_root "$arch" "$root" "$root/usr/lib/$triplet/libsecret-1.so.0" || return 1
  # That C library is glibc 2.31 (it says so when run as a program).
  libc=$("${launcher[@]}" "$root/lib/$triplet/libc.so.6" 2>&1 | head -1) || true
  case $libc in
    *"release version 2.31."*) ;;
    *) echo "debian11-launch: the root's C library is not glibc 2.31: $libc" >&2; return 1 ;;
  esac
  # And the program starts on it.
  if ! said=$("${launcher[@]}" "$program" --version 2>&1) || [[ $said != "velnor "* ]]; then
    echo "debian11-launch: $program does not start in the Debian 11 root (glibc 2.31):" >&2
    echo "$said" >&2
    return 1
  fi
}
