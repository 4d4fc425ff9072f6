#!/usr/bin/env bash
# Builds the Debian package, checks what it declares, installs it on this machine and checks the
# installed program, manual page and completions; removes it again afterwards.
# Needs root (or sudo) for the install. Usage: scripts/package-tests.sh [BUILD_FOLDER]
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build-package}
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"

fail() {
  echo "package-tests: $*" >&2
  exit 1
}

# Compiled objects come from ccache where it is there (see scripts/test.sh). The build type is the
# test build's, so that every object comes from the cache after a test build: the compiler makes
# the same code with and without debug information, and the package's program is stripped.
launcher=()
command -v ccache >/dev/null 2>&1 && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr -DVELNOR_TESTS=OFF \
  "${launcher[@]}" >/dev/null
cmake --build "$dir" -j "$(nproc)"
rm -f "$dir"/velnor_*.deb "$dir"/velnor_*.spdx.json "$dir/SHA256SUMS"
# The package's times are the commit's, so that every build of it makes the same file. CPack gives
# the members of the .deb the modes its umask leaves, so it runs under the usual one.
SOURCE_DATE_EPOCH=$(bash scripts/source-date-epoch.sh)
export SOURCE_DATE_EPOCH
package() { (cd "$dir" && umask 0022 && cpack >/dev/null); }
package
deb=$(ls "$dir"/velnor_*.deb)
version=$(sed -n 's/.*product_version = "\([0-9.]*\)".*/\1/p' cli/src/system/product.hpp)
[ -n "$version" ] || fail "cannot read the version from cli/src/system/product.hpp"

# Packaged again at another time of day, under another umask: the same file, byte for byte.
first=$(mktemp)
cp "$deb" "$first"
(umask 0027 && TZ=Pacific/Kiritimati package)
if ! cmp -s "$first" "$deb"; then
  cmp -l "$first" "$deb" | head -5 >&2 || true
  rm -f "$first"
  fail "the .deb differs when packaged a second time"
fi
rm -f "$first"
# Beside it, its SBOM (what is built into the program from the linker's map; the shared libraries
# are Debian's own packages) and SHA256SUMS of the two.
linked=$dir/linked-components.txt
bash scripts/linked-components.sh "$dir/cli/velnor.map" "$dir" >"$linked"
sbom=${deb%.deb}.spdx.json
bash scripts/release-sbom.sh write "$(basename "${deb%.deb}")" "$version" "$linked" - "$sbom"
bash scripts/release-sbom.sh check "$sbom" "$linked"
(cd "$dir" && sha256sum "$(basename "$deb")" "$(basename "$sbom")" >SHA256SUMS && sha256sum --check --strict --quiet SHA256SUMS) ||
  fail "SHA256SUMS of the .deb does not verify"

echo "== dpkg -I $deb"
dpkg -I "$deb"
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = velnor ] || fail "the package is not called velnor"
[ "$(field Version)" = "$version" ] || fail "the package version is not $version"
# The package names in Depends, one a line, without versions.
depended=$(field Depends | tr ',|' '\n\n' | sed 's/^ *//; s/ .*//')
# Every shared library the binary needs must come from a package the .deb depends on.
for library in $(readelf -d "$dir/cli/velnor" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
  # Every reader below takes its whole input: a reader that stops early would end the writer with
  # SIGPIPE, which pipefail turns into a failure of the script.
  path=$(ldconfig -p | awk -v lib="$library" '$1 == lib && /x86-64/ && !found { print $NF; found = 1 }')
  [ -n "$path" ] || fail "cannot find $library on this machine"
  owner=$(dpkg -S "$(readlink -f "$path")" 2>/dev/null | awk -F: 'NR == 1 { print $1 }') ||
    owner=$(dpkg -S "$path" | awk -F: 'NR == 1 { print $1 }')
  echo "$library comes from $owner"
  grep -qxF "$owner" <<<"$depended" || fail "Depends lacks $owner (for $library)"
done
contents=$(dpkg -c "$deb")
for file in ./usr/bin/velnor ./usr/share/man/man1/velnor.1 \
  ./usr/share/bash-completion/completions/velnor ./usr/share/zsh/vendor-completions/_velnor \
  ./usr/share/fish/vendor_completions.d/velnor.fish; do
  grep -q " $file\$" <<<"$contents" || fail "the package lacks $file"
done

# The licence and the notices: the copyright file, in Debian's format, has velnor's own licence
# and a stanza for exactly what is built into the program (a static archive by its file name, a
# header-only library by its headers' folder; glibc's libm-2.36.a as libm.a); the shared libraries
# are Debian's own packages.
grep -q " ./usr/share/doc/velnor/copyright\$" <<<"$contents" || fail "the package lacks its copyright file"
copyright=$(dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/doc/velnor/copyright)
grep -qx "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" <<<"$copyright" ||
  fail "the copyright file is not in Debian's machine-readable format"
own=$(awk '/^Files: \*$/ { p = 1 } p && /^$/ { exit } p' <<<"$copyright")
grep -qx "Copyright: 2026 the velnor authors" <<<"$own" && grep -qx "License: Expat" <<<"$own" ||
  fail "the copyright file's first stanza is not velnor's MIT licence"
built_in=$(bash scripts/linked-components.sh "$dir/cli/velnor.map" "$dir" |
  awk '$1 == "archive" { n = split($2, p, "/"); sub(/-[0-9.]+\.a$/, ".a", p[n]); print p[n] }
       $1 == "headers" { print $2 "/*" }' | sort)
noticed=$(sed -n 's/^Files: //p' <<<"$copyright" | tr ' ' '\n' | grep -vx '\*' | sort)
if [ "$built_in" != "$noticed" ]; then
  diff <(echo "$built_in") <(echo "$noticed") >&2 || true
  fail "the copyright file's stanzas (right) are not what velnor is built from (left)"
fi

echo "== installing $deb"
installed_before=$(dpkg-query -W -f='${Status}' velnor 2>/dev/null || true)
[[ $installed_before == *"ok installed"* ]] && fail "velnor is already installed here; remove it first"
trap '$SUDO dpkg -r velnor >/dev/null 2>&1 || true' EXIT
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "$(realpath "$deb")" >/dev/null

[ "$(command -v velnor)" = /usr/bin/velnor ] || fail "velnor is not /usr/bin/velnor on PATH"
[ "$(velnor --version)" = "velnor $version" ] || fail "velnor --version says $(velnor --version)"
[ "$(man -w velnor)" = /usr/share/man/man1/velnor.1 ] || fail "man -w velnor says $(man -w velnor)"
page=$(man velnor 2>/dev/null)
grep -q VELNOR_KEY <<<"$page" || fail "the manual page does not render"
# The installed bash completion is found by bash-completion's own loader, by the command's name.
offer=$(bash -c 'source /usr/share/bash-completion/bash_completion
  _completion_loader velnor
  COMP_WORDS=(velnor ca) COMP_CWORD=1 COMP_LINE="velnor ca" COMP_POINT=9
  _velnor velnor ca velnor; echo "${COMPREPLY[*]}"')
[ "$offer" = call ] || fail "the installed bash completion offers '$offer' for 'velnor ca'"
echo "package-tests: 1 passed, 0 failed"
