#!/usr/bin/env bash
# Cross-builds velnor.exe and the Windows tests with mingw-w64, runs them under Wine in a fresh
# prefix of their own (removed afterwards; no display needed), runs the Linux end-to-end tests a
# second time against velnor.exe, and makes the zip.
# Usage: scripts/windows-tests.sh [LINUX_BUILD_FOLDER] [WINDOWS_BUILD_FOLDER]
#   (defaults build and build-windows; the Linux folder must hold the built velnor_e2e_tests)
set -euo pipefail
cd "$(dirname "$0")/.."
linux_dir=${1:-build}
dir=${2:-build-windows}

# shellcheck source=scripts/cache-report.sh
source scripts/cache-report.sh
deps=$(cached_folder "Windows libraries" bash scripts/windows-deps.sh)
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
# The test CA of the Linux test build goes into the Windows test programs too: the tests issue
# their servers' certificates from it.
cmake -S . -B "$dir" -DCMAKE_TOOLCHAIN_FILE=windows/mingw-w64.cmake -DCMAKE_BUILD_TYPE=Release \
  -DVELNOR_WINDOWS_DEPS="$deps" -DVELNOR_TEST_CA_PEM="$PWD/$linux_dir/cli/tests/test-ca.pem" \
  "${launcher[@]}" >/dev/null
cmake --build "$dir" -j "$(nproc)"
# The zip's times are the commit's, so that every build of it makes the same file. A zip records
# them in local time, so it is made in UTC. Packaged a second time, at another time of day and in
# another time zone and umask, it must be that file, byte for byte.
SOURCE_DATE_EPOCH=$(bash scripts/source-date-epoch.sh)
export SOURCE_DATE_EPOCH
package_zip() { (cd "$dir" && TZ=UTC cpack -G ZIP >/dev/null); }
package_zip && echo "== made $(ls "$PWD/$dir"/velnor-*-windows-x64.zip)"
first_zip=$(mktemp)
cp "$dir"/velnor-*-windows-x64.zip "$first_zip"
(umask 0027 && TZ=Pacific/Kiritimati package_zip)
if ! cmp -s "$first_zip" "$dir"/velnor-*-windows-x64.zip; then
  echo "the zip differs when packaged a second time" >&2
  rm -f "$first_zip"
  exit 1
fi
rm -f "$first_zip"
(cd "$dir" && sha256sum velnor-*-windows-x64.zip >SHA256SUMS && sha256sum --check --strict --quiet SHA256SUMS)

# Nothing but Windows' own DLLs: the program must run from the zip alone.
imports=$(x86_64-w64-mingw32-objdump -p "$dir/cli/velnor.exe" | awk '/DLL Name:/ { print $3 }')
for dll in $imports; do
  case "${dll,,}" in
    kernel32.dll | advapi32.dll | crypt32.dll | shell32.dll | ws2_32.dll | bcrypt.dll | msvcrt.dll | ole32.dll | secur32.dll) ;;
    *) echo "velnor.exe imports $dll, which is not part of Windows" >&2; exit 1 ;;
  esac
done

# shellcheck source=scripts/wine-session.sh
source scripts/wine-session.sh
# shellcheck source=scripts/shards.sh
source scripts/shards.sh

status=0
# The zip as a user gets it: unpacked elsewhere, it is one folder, velnor.exe runs from it alone,
# its version resource and manifest are there, and it carries the licence and exactly the notices
# of what is linked into the program.
unpacked=$(mktemp -d)
zip=$(ls "$dir"/velnor-*-windows-x64.zip)
unzip -q "$zip" -d "$unpacked"
version=$(sed -n 's/.*product_version = "\(.*\)".*/\1/p' cli/src/system/product.hpp)
folder=velnor-$version-windows-x64
zip_check() { echo "zip check: $*" >&2; status=1; }
[ "$(ls -A "$unpacked")" = "$folder" ] || zip_check "the zip holds $(ls -A "$unpacked" | tr '\n' ' ')rather than the one folder $folder"
for file in velnor.exe LICENSE README.txt velnor.ps1; do
  [ -s "$unpacked/$folder/$file" ] || zip_check "the zip lacks $folder/$file"
done
grep -q "^Copyright (c) 2026 the velnor authors" "$unpacked/$folder/LICENSE" || zip_check "LICENSE is not velnor's"
# README.txt is for Notepad: every line ends in CR LF.
[ "$(grep -c $'\r$' "$unpacked/$folder/README.txt")" = "$(wc -l <"$unpacked/$folder/README.txt")" ] ||
  zip_check "README.txt has lines that do not end in CR LF"
# The notice each linked archive and compiled-in header library needs, and nothing more.
expected_notices=$(bash scripts/linked-components.sh "$dir/cli/velnor.map" "$dir" | while read -r kind what; do
  case "$kind $(basename "$what")" in
    "archive libcurl.a") echo curl.txt ;;
    "archive libutf8proc.a") echo utf8proc.txt ;;
    "archive libz.a") echo zlib.txt ;;
    "archive libstdc++.a" | "archive libgcc.a" | "archive libgcc_eh.a") echo gcc-runtime.txt ;;
    "headers nlohmann") echo nlohmann-json.txt ;;
    "headers rapidjson") echo rapidjson.txt ;;
    archive*)
      # The C runtime, winpthreads and the import libraries of Windows' DLLs: mingw-w64's.
      if [ "$(dpkg -S "$what" 2>/dev/null | cut -d: -f1)" = mingw-w64-x86-64-dev ]; then
        echo mingw-w64.txt
      else
        echo "UNKNOWN: no notice is known for $what"
      fi ;;
  esac
done | sort -u)
shipped_notices=$(ls "$unpacked/$folder/licences" | sort)
if [ "$expected_notices" != "$shipped_notices" ]; then
  zip_check "licences/ does not match what velnor.exe links:"
  diff <(echo "$expected_notices") <(echo "$shipped_notices") >&2 || true
fi
expected_version="velnor $version"
shown_version=$("$wine" "$unpacked/$folder/velnor.exe" --version)
if [ "$shown_version" != "$expected_version" ]; then
  zip_check "velnor.exe from the zip says '$shown_version', not '$expected_version'"
fi
# The stripped program in the zip keeps its resources.
VELNOR_EXE="$unpacked/$folder/velnor.exe" "$wine" "$dir/windows/windows_resources_tests.exe" \
  --gtest_brief=1 || zip_check "velnor.exe in the zip lacks its resources"
# The package managers' manifests beside the zip name it and its SHA-256.
sha256=$(sha256sum "$zip" | cut -d' ' -f1)
zip_name=$(basename "$zip")
manifests=(velnor.json Velnor.CLI.yaml Velnor.CLI.installer.yaml Velnor.CLI.locale.en-US.yaml)
for manifest in "${manifests[@]}"; do
  [ -s "$dir/$manifest" ] || zip_check "there is no $manifest beside the zip"
  grep -q "$version" "$dir/$manifest" || zip_check "$manifest does not name version $version"
done
node -e '
  const [file, name, hash, folder, version] = process.argv.slice(1);
  const m = JSON.parse(require("fs").readFileSync(file, "utf8")), a = m.architecture["64bit"];
  const ok = m.version === version && a.url.endsWith("/" + name) && a.hash === hash &&
    a.extract_dir === folder && m.bin === "velnor.exe";
  if (!ok) { console.error(JSON.stringify(m)); process.exit(1); }' \
  "$dir/velnor.json" "$zip_name" "$sha256" "$folder" "$version" || zip_check "velnor.json does not name the zip and its hash"
installer=$(tr -d '\r' <"$dir/Velnor.CLI.installer.yaml")
for line in "InstallerType: zip" "NestedInstallerType: portable" \
  "- RelativeFilePath: $folder\\velnor.exe" "  InstallerSha256: ${sha256^^}"; do
  grep -qxF -- "$line" <<<"$installer" || zip_check "Velnor.CLI.installer.yaml lacks '$line'"
done
grep -qE "^  InstallerUrl: .*/$zip_name\$" <<<"$installer" || zip_check "Velnor.CLI.installer.yaml does not name $zip_name"
rm -rf "$unpacked"

for test in "$dir"/windows/*_tests.exe; do
  echo "== $(basename "$test") under Wine"
  "$wine" "$test" || status=1
done

# The same end-to-end tests as for the Linux program, but those that cannot run against velnor.exe
# under Wine (scripts/wine-session.sh names them and why).
echo "== velnor_e2e_tests against velnor.exe under Wine"
run_in_shards wine_e2e_run "$linux_dir" "$dir" '*' --gtest_brief=1 || status=1
exit "$status"
