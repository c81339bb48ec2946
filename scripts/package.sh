#!/usr/bin/env bash
# `make package`: builds the Debian package in build/package: a Release build
# for the prefix /usr with Debian's hardening flags (dpkg-buildflags), packed
# by CPack, its dependencies read off the binary by dpkg-shlibdeps. Prints the
# package's path.
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD=build/package
scripts/install-deps.sh run package
flags() { DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get "$1"; }
cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DCMAKE_INSTALL_PREFIX=/usr \
    -DCMAKE_CXX_FLAGS="$(flags CPPFLAGS) $(flags CXXFLAGS)" \
    -DCMAKE_EXE_LINKER_FLAGS="$(flags LDFLAGS)" >/dev/null
cmake --build "$BUILD" -j "${JOBS:-$(nproc 2>/dev/null || echo 2)}"
(cd "$BUILD" && cpack >/dev/null)
deb=$(ls "$BUILD"/corvala_*.deb)
echo "package: $deb"
