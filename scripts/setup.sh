#!/usr/bin/env bash
# Installs the Debian packages the build needs, when any is missing.
# Runs apt-get as root, or through sudo for another user.
set -euo pipefail

packages=(
  cmake ninja-build g++ clang libclang-rt-14-dev
  qt6-base-dev googletest libgtest-dev libbenchmark-dev
  libcli11-dev nlohmann-json3-dev libexpat1-dev libxml2-dev libfast-float-dev
  pkg-config libisal-dev libzstd-dev liblzma-dev libbz2-dev zstd xz-utils bzip2
  libsimdjson-dev
  python3 python3-dev python3-networkx python3-igraph python3-graph-tool
  python3-numpy python3-pandas python3-pytest pybind11-dev
  graphviz libgraphviz-dev python3-pydot
  python3-pip python3-venv python3-setuptools python3-wheel
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "setup: installing ${missing[*]}" >&2
as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
"${as_root[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
