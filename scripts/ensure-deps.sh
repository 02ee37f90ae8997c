#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when run as root;
# otherwise prints the exact apt-get line and stops.
set -euo pipefail

packages=(cmake ninja-build g++ clang libclang-rt-14-dev clang-format clang-tidy
          libgtest-dev libgmock-dev bash jq libxml2-utils util-linux
          strace fuse3 libfuse3-dev pkgconf
          libncurses-dev ncurses-term libdw-dev)
if [[ "${1:-}" == "--bench" ]]; then
  packages+=(hyperfine libbenchmark-dev time)
fi
# The Windows cross build: MinGW-w64 with the posix thread model, wine to run
# the programs, GoogleTest's sources to build it for Windows.
if [[ "${1:-}" == "--windows" ]]; then
  packages+=(g++-mingw-w64-x86-64-posix wine wine64 googletest)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

line="apt-get install -y --no-install-recommends ${missing[*]}"
if [[ $(id -u) -ne 0 ]]; then
  echo "Missing packages. Run as root:" >&2
  echo "  apt-get update && $line" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -q
$line
