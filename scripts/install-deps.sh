#!/usr/bin/env bash
# Installs every Debian package that building, testing and the demo need.
# Safe to run again: apt-get skips what is already there.
set -euo pipefail

packages=(
  # build
  g++ cmake make pkg-config clang-format ccache
  libcurl4-openssl-dev libssl-dev nlohmann-json3-dev rapidjson-dev libsecret-1-dev libutf8proc-dev
  ca-certificates
  # tests
  googletest libgtest-dev libgmock-dev libcpp-httplib-dev zlib1g-dev
  openssl  # the command makes the test build's CA
  gnome-keyring libsecret-tools dbus dbus-user-session libglib2.0-bin
  chromium
  # fuzzing: clang 16 (the first that builds libstdc++ 12's std::expected) with libFuzzer and its
  # sanitizer runtimes (scripts/fuzz.sh)
  clang-16 libclang-rt-16-dev libfuzzer-16-dev
  # the macOS check: clang 16 with LLVM's C++ library, as Apple's is (scripts/apple-check.sh)
  libc++-16-dev libc++abi-16-dev
  # packaging and the other systems: completions in their shells, the .deb, the Windows cross-build
  # (the .deb's library dependencies are found with the file program)
  zsh fish bash-completion dpkg-dev file man-db g++-mingw-w64-x86-64-posix libz-mingw-w64-dev wine64 zip unzip
  # the portable Linux programs: the arm64 cross tool chain, and qemu-user to run that program;
  # rpm builds their .rpm and installs it into an empty root to check it; the Debian 11 roots
  # they are tested in are checked against Debian's archive keys
  crossbuild-essential-arm64 qemu-user-static rpm debian-archive-keyring
  # demo service
  nodejs
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

# npm may come with a Node.js of another origin; Debian's own is installed only where none is.
command -v npm >/dev/null 2>&1 || missing+=(npm)

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: every package is already installed"
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
echo "install-deps: done"
