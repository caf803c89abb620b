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
# header out of Debian's own source package, and OpenSSL, yaml-cpp and libxcrypt's bcrypt built
# static from theirs, into .cache/ (or $PRNINFO_CACHE_DIR).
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

# The Windows exporter's TLS, password and web-configuration libraries: Debian builds none of
# them for MinGW-w64, so they are built here, static, from Debian's own source packages, for
# i686 and x86-64, into $cache/mingw-ARCH/PACKAGE/VERSION/. The version is the one installed for
# Linux, or else the newest whose source the mirror has. A finished build is not redone.
windows_source_candidates() {
  local installed=$1 package=$2
  {
    echo "$installed"
    apt-cache showsrc "$package" 2>/dev/null | awk '/^Version:/ { print $2 }' | sort -rV
  } | awk '!seen[$0]++'
}

# Only what a TLS 1.2/1.3 server with client-certificate checks needs: no tools, tests, engines,
# loadable modules or configuration file, and none of the legacy ciphers. No assembler either:
# Debian's patches make the 32-bit assembler position-independent ELF, which COFF cannot hold,
# and leaving it out on both keeps the build short.
build_windows_openssl() {
  local source=$1 target=$2 arch=$3 work=$4
  local flavour=mingw64
  [[ $arch == i686 ]] && flavour=mingw
  mkdir -p "$work/openssl-$arch" && (cd "$work/openssl-$arch" &&
    "$source/Configure" "$flavour" --cross-compile-prefix="$arch-w64-mingw32-" CC=gcc-posix \
      no-asm no-shared no-tests no-module no-engine no-dso no-legacy no-autoload-config no-async \
      no-comp no-ct no-cms no-ts no-ocsp no-srp no-srtp no-dtls no-nextprotoneg no-gost \
      no-idea no-seed no-camellia no-aria no-sm2 no-sm3 no-sm4 no-rc2 no-rc4 no-md4 no-mdc2 \
      no-whirlpool no-bf no-cast no-des no-dsa no-ec2m no-siphash no-scrypt no-cmp \
      no-rfc3779 no-uplink && make -j"$(nproc)" build_libs) >"$work/openssl-$arch.log" 2>&1 ||
    { tail -40 "$work/openssl-$arch.log"; return 1; }
  mkdir -p "$target/lib" "$target/include"
  cp "$work/openssl-$arch"/libssl.a "$work/openssl-$arch"/libcrypto.a "$target/lib/"
  cp -r "$source/include/openssl" "$target/include/"
  cp "$work/openssl-$arch"/include/openssl/*.h "$target/include/openssl/"
  cp "$source/LICENSE.txt" "$target/"
}

build_windows_yaml_cpp() {
  local source=$1 target=$2 arch=$3 work=$4
  (cmake -S "$source" -B "$work/yaml-cpp-$arch" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-$arch.cmake" -DCMAKE_INSTALL_PREFIX="$target" \
    -DYAML_BUILD_SHARED_LIBS=OFF -DYAML_CPP_BUILD_TESTS=OFF -DYAML_CPP_BUILD_TOOLS=OFF \
    -DYAML_CPP_BUILD_CONTRIB=OFF &&
    cmake --build "$work/yaml-cpp-$arch" -j"$(nproc)" &&
    cmake --install "$work/yaml-cpp-$arch") >"$work/yaml-cpp-$arch.log" 2>&1 ||
    { tail -40 "$work/yaml-cpp-$arch.log"; return 1; }
  cp "$source/LICENSE" "$target/"
}

# libxcrypt's configure knows no Windows: its bcrypt and the crypt_r/crypt_checksalt around it
# are compiled alone, with the few settings its configure would have found.
build_windows_libxcrypt() {
  local source=$1 target=$2 arch=$3 work=$4
  local build=$work/libxcrypt-$arch hashes=,bcrypt,bcrypt_a,bcrypt_x,bcrypt_y,
  local scripts=$source/build-aux/scripts version
  version=${source##*-}
  mkdir -p "$build" "$target/lib" "$target/include"
  printf '%s\n' '#define HAVE_SYS_TYPES_H 1' '#define HAVE_UNISTD_H 1' \
    '#define HAVE_STATIC_ASSERT_IN_ASSERT_H 1' '#define HAVE_MAX_ALIGN_T 1' \
    '#define ENABLE_FAILURE_TOKENS 1' '#define ENABLE_OBSOLETE_API 0' \
    '#define ENABLE_OBSOLETE_API_ENOSYS 0' '#define ENDIANNESS_IS_BIG 0' \
    '#define ENDIANNESS_IS_LITTLE 1' '#include <stdalign.h>' \
    "#define PACKAGE_VERSION \"$version\"" >"$build/config.h"
  (cd "$build" &&
    perl "$scripts/gen-crypt-hashes-h" "$source/lib/hashes.conf" "$hashes" >crypt-hashes.h &&
    perl "$scripts/gen-crypt-symbol-vers-h" no SYMVER_MIN=XCRYPT_2.0 SYMVER_FLOOR=XCRYPT_2.0 \
      COMPAT_ABI=no "$source/lib/libcrypt.map.in" >crypt-symbol-vers.h &&
    perl "$scripts/gen-crypt-h" "$source/lib/crypt.h.in" config.h "$source/lib/hashes.conf" \
      "$hashes" >crypt.h &&
    for file in crypt crypt-bcrypt util-base64 util-get-random-bytes util-make-failure-token \
      util-xbzero util-xstrcpy; do
      "$arch-w64-mingw32-gcc-posix" -O2 -DHAVE_CONFIG_H -DIN_LIBCRYPT -I. -I"$source/lib" \
        -c "$source/lib/$file.c" -o "$file.o" || exit 1
    done && rm -f libcrypt.a && "$arch-w64-mingw32-ar" rcs libcrypt.a ./*.o) \
    >"$build.log" 2>&1 || { tail -40 "$build.log"; return 1; }
  cp "$build/libcrypt.a" "$target/lib/"
  cp "$build/crypt.h" "$target/include/"
  cp "$source/LICENSING" "$source/COPYING.LIB" "$target/"
}

windows_libs_built() {
  local package=$1 key=$2
  [[ -f $cache/mingw-i686/$package/$key/.built && -f $cache/mingw-x86_64/$package/$key/.built ]]
}

build_windows_web_lib() {
  local package=$1 binary=$2 work=$3 installed version="" candidate
  installed=$(dpkg-query -W -f='${source:Version}' "$binary")
  local candidates
  candidates=$(windows_source_candidates "$installed" "$package")
  for candidate in $candidates; do
    if windows_libs_built "$package" "${candidate#*:}"; then
      echo "setup.sh: $package $candidate for MinGW-w64 is in $cache/mingw-*/$package/"
      return
    fi
  done
  # A mirror may list a source it cannot serve (a security update's): the next one is taken.
  for candidate in $candidates; do
    if (cd "$work" && apt-get source -q "$package=$candidate" >"$work/$package.log" 2>&1); then
      version=$candidate
      break
    fi
    rm -rf "${work:?}/$package"[-_]*
  done
  [[ -n $version ]] || { cat "$work/$package.log"; return 1; }
  local source target arch
  source=$(find "$work" -mindepth 1 -maxdepth 1 -type d -name "$package-*" | head -1)
  for arch in i686 x86_64; do
    target=$cache/mingw-$arch/$package/${version#*:}
    [[ -f $target/.built ]] && continue
    echo "setup.sh: building $package $version for $arch MinGW-w64"
    rm -rf "$target"
    "build_windows_${package//-/_}" "$source" "$target" "$arch" "$work" ||
      { rm -rf "$target"; return 1; }
    touch "$target/.built"
    echo "setup.sh: $package $version for $arch MinGW-w64 put in $target"
  done
}

build_windows_web_libs() {
  local work status=0
  work=$(mktemp -d)
  build_windows_web_lib openssl libssl-dev "$work" &&
    build_windows_web_lib yaml-cpp libyaml-cpp-dev "$work" &&
    build_windows_web_lib libxcrypt libcrypt-dev "$work" || status=1
  rm -rf "$work"
  return $status
}

install_packages
fetch_httplib_header
build_windows_web_libs
