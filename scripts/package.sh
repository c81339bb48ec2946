#!/usr/bin/env bash
# `make package`: builds the Debian package in build/package: a Release build
# for the prefix /usr with Debian's hardening flags (dpkg-buildflags), packed
# by CPack, its dependencies read off the binary by dpkg-shlibdeps. Prints the
# package's path. The same commit gives the same bytes: CPack dates every
# member SOURCE_DATE_EPOCH (scripts/source-date.sh) and the build compiles in
# no path of its trees.
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD=build/package
scripts/install-deps.sh run package
source scripts/source-date.sh
flags() { DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get "$1"; }
cmake --preset package -DCMAKE_CXX_FLAGS="$(flags CPPFLAGS) $(flags CXXFLAGS)" \
    -DCMAKE_EXE_LINKER_FLAGS="$(flags LDFLAGS)" >/dev/null
cmake --build --preset package -j "${JOBS:-$(nproc 2>/dev/null || echo 2)}"
(cd "$BUILD" && cpack >/dev/null)
deb=$(ls "$BUILD"/corvala_*.deb)
echo "package: $deb"
