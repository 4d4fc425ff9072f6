#!/usr/bin/env bash
# The software bill of materials of a release archive, in SPDX 2.3 JSON: velnor and every piece of
# other people's code built into the program, each with its version and licence, made from the
# list scripts/linked-components.sh reads from the linker's map (the list the notices come from).
#
#   release-sbom.sh write NAME VERSION LINKED_LIST VERSIONS_TXT OUT.spdx.json
#   release-sbom.sh check SBOM LINKED_LIST
#
# LINKED_LIST is the saved output of linked-components.sh. VERSIONS_TXT is the versions.txt of the
# folder of static libraries the program was linked with (scripts/portable-deps.sh), or "-" when
# there is none: items "name version" separated by commas or line ends, after an optional
# "architecture:" at its start. A component's version is read from that file when its archive lies
# in that folder, else from the Debian package that owns its archive or headers on this machine,
# else from that file by the component's name (a C library unpacked into a sysroot: "glibc 2.31-13");
# a component with no version, or with no licence in the table below, fails the whole run, so that
# no SBOM goes out naming a component without them. `check` reads the SBOM back as JSON and fails
# unless it describes velnor and names every component of the list, each with a version and a
# licence. SOURCE_DATE_EPOCH (scripts/source-date-epoch.sh) is the SBOM's time of creation, so the
# same build writes the same file.
set -euo pipefail
cd "$(dirname "$0")/.."

fail() {
  echo "release-sbom: $*" >&2
  exit 1
}

# What a line of the linked list is: "package licence", the package named as the SBOM names it.
component() {
  local kind=$1 what=$2
  case "$kind $(basename "$what")" in
    "archive libssl.a" | "archive libcrypto.a") echo "openssl Apache-2.0" ;;
    "archive libcurl.a") echo "curl curl" ;;
    "archive libz.a") echo "zlib Zlib" ;;
    # The library is MIT; its character tables are derived from Unicode's data files.
    "archive libutf8proc.a") echo "utf8proc MIT AND Unicode-DFS-2016" ;;
    "headers nlohmann") echo "nlohmann-json MIT" ;;
    "headers rapidjson") echo "rapidjson MIT" ;;
    "archive libstdc++.a" | "archive libgcc.a" | "archive libgcc_eh.a")
      echo "gcc-runtime GPL-3.0-or-later WITH GCC-exception-3.1" ;;
    "archive libm.a" | "archive libm-"*.a | "archive libmvec.a" | "archive libc_nonshared.a") echo "glibc LGPL-2.1-or-later" ;;
    *) return 1 ;;
  esac
}

# Versions are words of Debian's version syntax and nothing else: whatever else a file or a
# package database says goes nowhere near the JSON.
valid_version() { [[ $1 =~ ^[A-Za-z0-9][A-Za-z0-9.+~:_-]{0,99}$ ]]; }

# "name version" of each item of versions.txt.
versions_of() {
  local file=$1
  [ "$file" != - ] || return 0
  [ -f "$file" ] || fail "no versions file at $file"
  # The C library the programs were linked against is named by the line "against <arch>: <suite>'s
  # C library (<version>)", which portable-deps.sh writes.
  sed '1s/^[A-Za-z0-9_-]*: *//' "$file" | tr ',' '\n' | sed 's/^[[:space:]]*//; s/[[:space:]]*$//' |
    sed "s/^against [A-Za-z0-9_-]*: [a-z]*'s C library (\([^()]*\))\$/glibc \1/" |
    awk 'NF >= 2 { version = $NF; $NF = ""; sub(/ +$/, ""); print $0 "\t" version }'
}

# The version of the Debian package that owns PATH on this machine, if one does.
debian_version() {
  local owner
  owner=$(dpkg -S "$1" 2>/dev/null | awk -F': ' 'NR == 1 { sub(/:.*/, "", $1); print $1 }') || return 1
  [ -n "$owner" ] || return 1
  dpkg-query -W -f='${Version}' "$owner" 2>/dev/null
}

write() {
  local name=$1 version=$2 list=$3 versions_file=$4 out=$5
  [ -s "$list" ] || fail "the list of linked components $list is empty"
  valid_version "$version" || fail "velnor's version '$version' is not a version"
  local -A listed=()
  while IFS=$'\t' read -r key value; do listed[$key]=$value; done < <(versions_of "$versions_file")
  local deps_lib=""
  [ "$versions_file" = - ] || deps_lib=$(cd "$(dirname "$versions_file")" && pwd)/lib/
  local -A version_of=() licence_of=() from=()
  local kind what package licence found path
  while read -r kind what; do
    read -r package licence < <(component "$kind" "$what") || fail "no licence is known for $kind $what"
    found=""
    if [ "$kind" = archive ] && [ -n "$deps_lib" ] && [[ $what == "$deps_lib"* ]]; then
      found=${listed[$package]:-}
      [ -n "$found" ] || fail "$versions_file gives no version of $package (for $what)"
    else
      path=$what
      [ "$kind" = headers ] && path=/usr/include/$what
      found=$(debian_version "$(realpath -m "$path")") || found=${listed[$package]:-}
      [ -n "$found" ] || fail "no version is known for $package ($kind $what): no Debian package owns it and $versions_file does not name it"
    fi
    valid_version "$found" || fail "the version given for $package is not a version: '$found'"
    if [ -n "${version_of[$package]:-}" ] && [ "${version_of[$package]}" != "$found" ]; then
      fail "$package has two versions: ${version_of[$package]} and $found"
    fi
    version_of[$package]=$found
    licence_of[$package]=$licence
    from[$package]+="${from[$package]:+ }$kind:$(basename "$what")"
  done <"$list"

  local created
  created=$(date -u -d "@${SOURCE_DATE_EPOCH:?set SOURCE_DATE_EPOCH (scripts/source-date-epoch.sh)}" +%Y-%m-%dT%H:%M:%SZ)
  for package in $(printf '%s\n' "${!version_of[@]}" | sort); do
    printf '%s\t%s\t%s\t%s\n' "$package" "${version_of[$package]}" "${licence_of[$package]}" "${from[$package]}"
  done | node -e '
    const [name, version, created] = process.argv.slice(1);
    const rows = require("fs").readFileSync(0, "utf8").split("\n").filter(Boolean).map(l => l.split("\t"));
    const id = n => "SPDXRef-Package-" + n.replace(/[^A-Za-z0-9.-]/g, "-");
    const pkg = (n, v, licence, extra) => ({
      name: n, SPDXID: id(n), versionInfo: v, downloadLocation: "NOASSERTION", filesAnalyzed: false,
      licenseConcluded: licence, licenseDeclared: licence, copyrightText: "NOASSERTION", ...extra });
    const sbom = {
      spdxVersion: "SPDX-2.3", dataLicense: "CC0-1.0", SPDXID: "SPDXRef-DOCUMENT", name,
      documentNamespace: "https://downloads.invalid/velnor/spdx/" + encodeURIComponent(name),
      creationInfo: { created, creators: ["Tool: velnor scripts/release-sbom.sh"] },
      packages: [pkg("velnor", version, "MIT", { primaryPackagePurpose: "APPLICATION" }),
        ...rows.map(([n, v, licence, parts]) => pkg(n, v, licence, {
          primaryPackagePurpose: "LIBRARY", comment: "built into velnor from " + parts }))],
      relationships: [{ spdxElementId: "SPDXRef-DOCUMENT", relationshipType: "DESCRIBES",
                        relatedSpdxElement: id("velnor") },
        ...rows.map(([n, , , parts]) => ({ spdxElementId: id("velnor"),
          relationshipType: parts.startsWith("headers:") ? "CONTAINS" : "STATIC_LINK",
          relatedSpdxElement: id(n) }))],
    };
    process.stdout.write(JSON.stringify(sbom, null, 2) + "\n");' "$name" "$version" "$created" >"$out.partial"
  mv "$out.partial" "$out"
}

check() {
  local sbom=$1 list=$2 expected kind what package licence
  [ -s "$list" ] || fail "the list of linked components $list is empty"
  expected=$(while read -r kind what; do
    read -r package licence < <(component "$kind" "$what") || fail "no licence is known for $kind $what"
    echo "$package"
  done <"$list" | sort -u)
  node -e '
    const [file, expected] = process.argv.slice(1);
    let sbom;
    try { sbom = JSON.parse(require("fs").readFileSync(file, "utf8")); }
    catch (e) { console.error(`${file} is not JSON: ${e.message}`); process.exit(1); }
    const problems = [];
    if (sbom.spdxVersion !== "SPDX-2.3") problems.push("it is not SPDX 2.3");
    const packages = new Map((sbom.packages || []).map(p => [p.name, p]));
    const described = (sbom.relationships || []).filter(r => r.relationshipType === "DESCRIBES")
      .map(r => r.relatedSpdxElement);
    const velnor = packages.get("velnor");
    if (!velnor || !described.includes(velnor.SPDXID)) problems.push("it does not describe velnor");
    const named = n => { const p = packages.get(n);
      return p && /^[A-Za-z0-9]/.test(p.versionInfo || "") && p.licenseDeclared &&
        !/^(NOASSERTION|NONE)$/.test(p.licenseDeclared); };
    for (const n of ["velnor", ...expected.split("\n").filter(Boolean)])
      if (!named(n)) problems.push(`it does not name ${n} with a version and a licence`);
    const linked = new Set(expected.split("\n").filter(Boolean));
    for (const n of packages.keys())
      if (n !== "velnor" && !linked.has(n)) problems.push(`it names ${n}, which is not linked in`);
    if (problems.length) { console.error(`${file}: ${problems.join("; ")}`); process.exit(1); }' \
    "$sbom" "$expected" || fail "the SBOM does not match what the linker map lists"
}

case ${1:-} in
  write) shift; [ $# -eq 5 ] || fail "usage: release-sbom.sh write NAME VERSION LINKED_LIST VERSIONS_TXT OUT"; write "$@" ;;
  check) shift; [ $# -eq 2 ] || fail "usage: release-sbom.sh check SBOM LINKED_LIST"; check "$@" ;;
  *) fail "usage: release-sbom.sh write|check ..." ;;
esac
