#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Installs with apt-get what building and testing prninfo needs and is missing: the native
# compilers, CMake, GoogleTest's sources, the MinGW-w64 i686 and x86-64 cross compilers (posix
# threads), Wine with its 32-bit and 64-bit parts, Google Benchmark, LLVM's dlltool and linker for the MSVC-style
# import libraries, pytest, venv, setuptools and wheel for the Python binding and its package
# (pip installs it offline), Mono for the .NET one, gcovr for scripts/coverage.sh, and what the
# Debian packages are made and checked with (dpkg-shlibdeps, file, lintian; man-db renders the
# manual pages), and the exporter's TLS, password and web-configuration libraries with the
# openssl and curl its tests use; and, for the Windows build of the exporter, cpp-httplib's single
# header out of Debian's own source package, into .cache/ (or $PRNINFO_CACHE_DIR).
# Non-interactive; does nothing but look when everything is there.
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive

packages=(
  cmake make g++ clang libclang-rt-14-dev
  googletest
  gcc-mingw-w64-i686-posix g++-mingw-w64-i686-posix binutils-mingw-w64-i686
  gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  wine wine32:i386 wine64
  valgrind gcovr
  libbenchmark-dev
  pkg-config libcpp-httplib-dev nlohmann-json3-dev libcli11-dev
  libssl-dev libcrypt-dev libyaml-cpp-dev zlib1g-dev libz-mingw-w64-dev openssl curl
  prometheus chromium
  llvm lld
  python3 python3-pytest python3-venv python3-setuptools python3-wheel mono-mcs mono-runtime
  dpkg-dev file lintian man-db
)

if [[ $(id -u) == 0 ]]; then
  as_root=()
elif command -v sudo >/dev/null; then
  as_root=(sudo -n env DEBIAN_FRONTEND=noninteractive)
else
  echo "setup.sh: run as root or install sudo" >&2
  exit 1
fi

installed() {
  [[ $(dpkg-query -W -f='${db:Status-Status}' "$1" 2>/dev/null) == installed ]]
}

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cache=${PRNINFO_CACHE_DIR:-$root/.cache}

install_packages() {
  local missing=()
  for package in "${packages[@]}"; do
    installed "$package" || missing+=("$package")
  done
  if [[ ${#missing[@]} == 0 ]]; then
    echo "setup.sh: every package is installed"
    return
  fi
  echo "setup.sh: installing ${missing[*]}"
  # A whole output, not a pipe into grep -q: under pipefail an early grep can fail the pipe.
  if ! grep -qx i386 <<<"$(dpkg --print-foreign-architectures)"; then
    "${as_root[@]}" dpkg --add-architecture i386
  fi
  "${as_root[@]}" apt-get update -q
  "${as_root[@]}" apt-get install -y -q --no-install-recommends -o Dpkg::Use-Pty=0 "${missing[@]}"
}

# Debian's cpp-httplib is split and compiled for Linux; its source package holds the upstream
# single header, which MinGW-w64 compiles. The same version as the installed package, with
# Debian's patches applied, from the mirror the machine already uses.
fetch_httplib_header() {
  local version
  version=$(dpkg-query -W -f='${source:Version}' libcpp-httplib-dev)
  local target=$cache/cpp-httplib/$version
  if [[ -f $target/httplib.h ]]; then
    echo "setup.sh: cpp-httplib $version's single header is in $target"
    return
  fi
  local sources=/etc/apt/sources.list.d/prninfo-sources.sources
  if [[ ! -f $sources ]]; then
    local mirror
    mirror=$(awk '/^URIs:/ { print $2; exit }' /etc/apt/sources.list.d/debian.sources 2>/dev/null)
    printf 'Types: deb-src\nURIs: %s\nSuites: bookworm bookworm-updates\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
      "${mirror:-http://deb.debian.org/debian}" | "${as_root[@]}" tee "$sources" >/dev/null
    "${as_root[@]}" apt-get update -q
  fi
  local work
  work=$(mktemp -d)
  (cd "$work" && apt-get source -q "cpp-httplib=$version" >"$work/source.log" 2>&1) ||
    { cat "$work/source.log"; rm -rf "$work"; return 1; }
  mkdir -p "$target"
  cp "$work"/cpp-httplib-*/httplib.h "$work"/cpp-httplib-*/LICENSE "$target/"
  rm -rf "$work"
  echo "setup.sh: cpp-httplib $version's single header put in $target"
}

install_packages
fetch_httplib_header
