#!/usr/bin/env bash
# `make dist`: every file a release is, in build/dist, named with the version:
#   corvala_<version>_amd64.deb                 (scripts/package.sh)
#   corvala-<version>-windows-x86_64-setup.exe  (scripts/windows.sh)
#   corvala-<version>-windows-x86_64.zip
#   corvala-<version>.html                      (scripts/web.sh's corvala.html)
#   SHA256SUMS                                  (all of them, as sha256sum writes it)
# Each is made from the commit alone: the same commit gives the same bytes,
# wherever and whenever it is built (scripts/source-date.sh, and each
# script's own notes; tests/packaging/reproducible_test.sh proves it).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/source-date.sh
export JOBS=${JOBS:-$(nproc)}

OUT=build/dist
deb=$(scripts/package.sh | sed -n 's/^package: //p')
scripts/windows.sh
scripts/web.sh

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/package/CMakeCache.txt)
rm -rf "$OUT" && mkdir -p "$OUT"
cp "$deb" build/windows/corvala-"$version"-windows-x86_64{-setup.exe,.zip} "$OUT/"
cp build/web/corvala.html "$OUT/corvala-$version.html"
(cd "$OUT" && files=$(find . -type f -printf '%P\n' | LC_ALL=C sort) && sha256sum $files >SHA256SUMS)
echo "dist: $OUT, made from $(git rev-parse --short HEAD 2>/dev/null || echo 'this tree') dated $(date -u -d "@$SOURCE_DATE_EPOCH" '+%F %T') UTC:"
cat "$OUT/SHA256SUMS"
