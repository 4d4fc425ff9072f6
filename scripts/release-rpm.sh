#!/usr/bin/env bash
# Makes the .rpm of a portable Linux program from its .tar.gz (packaging/rpm/velnor.rpm-recipe): the same
# files, installed under /usr, its licence the expression of velnor's and every built-in library's
# licence from the archive's SBOM. Then installs it into an empty root with rpm --root, as a user's
# rpm would install it, and checks that every file there is the archive's, with its mode, that the
# package asks for nothing but the C library, and that the installed program runs. Prints the
# package's path. Made with SOURCE_DATE_EPOCH (scripts/source-date-epoch.sh) as its build time and
# the ceiling of its files' times, so the same archive makes the same package.
# Needs root (or sudo) for the install check. Debian's rpm (scripts/install-deps.sh) builds it.
# Usage: scripts/release-rpm.sh ARCHIVE.tar.gz x86_64|aarch64 SBOM OUT_FOLDER
set -euo pipefail
cd "$(dirname "$0")/.."
archive=$(realpath "$1") arch=$2 sbom=$3 out=$(realpath "$4")
fail() {
  echo "release-rpm: $*" >&2
  exit 1
}
case $arch in
  x86_64) run=() ;;
  aarch64) run=(qemu-aarch64-static -L /usr/aarch64-linux-gnu) ;;
  *) fail "no such architecture: $arch (x86_64 or aarch64)" ;;
esac
: "${SOURCE_DATE_EPOCH:?set SOURCE_DATE_EPOCH (scripts/source-date-epoch.sh)}"
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"

work=$(mktemp -d)
trap '$SUDO rm -rf "$work"' EXIT
tar -C "$work" -xzf "$archive"
folder=$(basename "$archive" .tar.gz)
[ -d "$work/$folder" ] || fail "$archive does not unpack into $folder"
version=$(sed -n 's/.*product_version = "\([0-9.]*\)".*/\1/p' cli/src/system/product.hpp)
# velnor's own licence first, then those of the libraries in it, each once.
licence=$(node -e '
  const sbom = JSON.parse(require("fs").readFileSync(process.argv[1], "utf8"));
  const seen = [];
  for (const p of sbom.packages) {
    const l = /\s/.test(p.licenseDeclared) ? `(${p.licenseDeclared})` : p.licenseDeclared;
    if (!seen.includes(l)) seen.push(l);
  }
  console.log(seen.join(" AND "));' "$sbom")
[ -n "$licence" ] || fail "$sbom names no licence"

# The package's build time and host, and its files' times, are the same in every build. rpm's own
# steps after the install (stripping, compressing the manual page, build-ID links, a debug package)
# are left out: the files are the archive's, already stripped.
rpm_options=(
  --define "_topdir $work/rpmbuild" --define "_buildhost velnor-release"
  --define "use_source_date_epoch_as_buildtime 1" --define "clamp_mtime_to_source_date_epoch 1"
  --define "source_date_epoch_from_changelog 0" --define "_build_id_links none"
  --define "debug_package %{nil}" --define "__os_install_post %{nil}"
  --define "_binary_payload w6.xzdio" --define "_binary_filedigest_algorithm 8"
  --define "_rpmfilename %%{NAME}-%%{VERSION}-%%{RELEASE}.%%{ARCH}.rpm"
  --define "velnor_version $version" --define "velnor_licence $licence"
  --define "velnor_folder $work/$folder"
)
rpmbuild -bb --quiet --target "$arch-linux" "${rpm_options[@]}" packaging/rpm/velnor.rpm-recipe \
  2> >(grep -v '^Building \(target platforms\|for target\)' >&2) >&2 || fail "rpmbuild failed"
rpm=$work/rpmbuild/RPMS/velnor-$version-1.$arch.rpm
[ -f "$rpm" ] || fail "rpmbuild made no $rpm"

# What it asks of the system: the C library and its loader (and rpm's own format features); a
# library outside the C library would mean the program is not the portable one. Before glibc 2.34
# its threads, loader calls, clocks and maths were libraries of their own, which a program linked
# against an older glibc names.
while read -r needed; do
  case $needed in
    'libc.so.6'* | 'ld-linux-'* | 'rtld(GNU_HASH)' | 'rpmlib('*) ;;
    'libpthread.so.0'* | 'libdl.so.2'* | 'librt.so.1'* | 'libm.so.6'*) ;;
    *) fail "the package requires $needed, which is not the C library" ;;
  esac
done < <(rpm -qp --requires "$rpm" 2>/dev/null)

# Installed into an empty root: nothing there provides the C library, so the dependencies are not
# checked (--nodeps); an aarch64 package would be refused by this machine's architecture
# (--ignorearch). Its database where the distributions keep theirs, not Debian rpm's default.
root=$work/root
mkdir -p "$root"
$SUDO rpm --root "$root" --dbpath /var/lib/rpm --initdb
# Debian's rpm warns at every install that it is not Debian's package manager: that is known here.
$SUDO rpm --root "$root" --dbpath /var/lib/rpm -i --nodeps --ignorearch "$rpm" \
  2> >(grep -v -e '^rpm: RPM should not be used directly' -e '^rpm: However assuming you know' >&2) ||
  fail "rpm could not install $rpm into an empty root"
installed=$(rpm --root "$root" --dbpath /var/lib/rpm -q velnor) || fail "rpm does not list velnor as installed"
[ "$installed" = "velnor-$version-1.$arch" ] || fail "rpm lists $installed, not velnor-$version-1.$arch"
pairs=(
  "velnor usr/bin/velnor 755"
  "velnor.1 usr/share/man/man1/velnor.1 644"
  "completions/velnor.bash usr/share/bash-completion/completions/velnor 644"
  "completions/_velnor usr/share/zsh/site-functions/_velnor 644"
  "completions/velnor.fish usr/share/fish/vendor_completions.d/velnor.fish 644"
  "LICENSE usr/share/licenses/velnor/LICENSE 644"
)
for notice in "$work/$folder"/licences/*; do
  pairs+=("licences/$(basename "$notice") usr/share/licenses/velnor/$(basename "$notice") 644")
done
for pair in "${pairs[@]}"; do
  read -r from to mode <<<"$pair"
  [ -f "$root/$to" ] || fail "the installed package lacks /$to"
  cmp -s "$work/$folder/$from" "$root/$to" || fail "/$to is not the archive's $from"
  [ "$(stat -c '%a %u %g' "$root/$to")" = "$mode 0 0" ] ||
    fail "/$to is $(stat -c '%a %u:%g' "$root/$to"), not $mode root:root"
done
shipped=$(find "$root/usr" -type f | wc -l)
[ "$shipped" -eq "${#pairs[@]}" ] || fail "the package installs $shipped files, not the archive's ${#pairs[@]}"
licences=$(rpm --root "$root" --dbpath /var/lib/rpm -qL velnor 2>/dev/null) || true
grep -qx /usr/share/licenses/velnor/LICENSE <<<"$licences" ||
  fail "the package does not mark LICENSE as its licence: $licences"
shown=$("${run[@]}" "$root/usr/bin/velnor" --version) || true
[ "$shown" = "velnor $version" ] || fail "the installed velnor says '$shown', not 'velnor $version'"

rm -f "$out/velnor-$version-1.$arch.rpm"
cp "$rpm" "$out/"
echo "$out/velnor-$version-1.$arch.rpm"
