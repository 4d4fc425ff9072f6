#!/usr/bin/env bash
# The public tools bench/run.sh measures with and against; the build's own packages come from
# scripts/install-deps.sh. Safe to run again.
set -euo pipefail
packages=(hyperfine jq curl time nodejs openssl)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
# npm may come with a Node.js of another origin, beside which Debian's npm will not install; it is
# asked for only where there is none.
command -v npm >/dev/null 2>&1 || missing+=(npm)
[ ${#missing[@]} -eq 0 ] && exit 0
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
