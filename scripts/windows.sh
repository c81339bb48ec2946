#!/usr/bin/env bash
# Builds Corvala for 64-bit Windows on this Debian machine and packs it:
#   build/windows/corvala-<version>-windows-x86_64.zip
#   build/windows/corvala-<version>-windows-x86_64-setup.exe (NSIS installer)
#   build/windows/SHA256SUMS (both files' SHA-256, as sha256sum writes it)
# SDL2 is cross-built with mingw-w64 from Debian's own source package of the
# SDL2 the Linux build uses (same version), fetched through a private apt
# source list under build/windows/apt (the system's apt setup is left as it
# is) and cached in build/windows/sdl2-<version>, so that later runs only
# rebuild Corvala. The C and C++ runtimes are linked into corvala.exe; the zip
# and the installer hold it, SDL2.dll, the README for Windows users and the
# licences. The zip's entries are dated on the release date.
set -euo pipefail
cd "$(dirname "$0")/.."
JOBS=${JOBS:-$(nproc)}
OUT=build/windows
TOOLCHAIN=$PWD/cmake/mingw-w64-x86_64.cmake

scripts/install-deps.sh run windows

# The source package of the SDL2 the Linux build was made with.
sdl_version=$(dpkg-query -W -f='${source:Version}' "libsdl2-dev:$(dpkg --print-architecture)")
sdl_prefix=$PWD/$OUT/sdl2-$sdl_version

if [[ ! -f $sdl_prefix/lib/cmake/SDL2/SDL2Config.cmake ]]; then
    scripts/fetch-sdl-source.sh "$OUT/apt" "$sdl_version"
    src=$(find "$OUT/apt/src" -mindepth 1 -maxdepth 1 -type d -name 'libsdl2-*' | head -n 1)
    echo "windows: building SDL2 $sdl_version for Windows (about a minute on 6 cores)"
    cmake -S "$src" -B "$OUT/sdl2-build" -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$sdl_prefix" \
        -DSDL_SHARED=ON -DSDL_STATIC=OFF -DSDL_TEST=OFF >/dev/null
    cmake --build "$OUT/sdl2-build" -j "$JOBS" >/dev/null
    cmake --install "$OUT/sdl2-build" >/dev/null
    cp "$src/LICENSE.txt" "$sdl_prefix/LICENSE-SDL2.txt"
    rm -rf "$OUT/sdl2-build" "$OUT/apt"
fi

cmake -S . -B "$OUT/build" -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DCMAKE_BUILD_TYPE=Release \
    -DBUILD_TESTING=OFF -DSDL2_DIR="$sdl_prefix/lib/cmake/SDL2"
cmake --build "$OUT/build" -j "$JOBS" --target corvala

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$OUT/build/CMakeCache.txt")
name=corvala-$version-windows-x86_64
stage=$OUT/$name
rm -rf "$stage" && mkdir -p "$stage"
cp "$OUT/build/sim/corvala.exe" "$sdl_prefix/bin/SDL2.dll" "$sdl_prefix/LICENSE-SDL2.txt" "$stage/"
x86_64-w64-mingw32-strip "$stage/corvala.exe" "$stage/SDL2.dll"
cp "$OUT/build/packaging/windows/README.txt" "$stage/README.txt"
cp LICENSE "$stage/LICENSE.txt"

# Every DLL the program loads is either in the zip or part of Windows: a
# mingw runtime DLL (libstdc++, libgcc, libwinpthread) would be neither.
for binary in "$stage"/*.exe "$stage"/*.dll; do
    x86_64-w64-mingw32-objdump -p "$binary" | sed -n 's/^\s*DLL Name: //p' | while read -r dll; do
        if [[ ! -e $stage/$dll && $dll == lib* ]]; then
            echo "windows: $(basename "$binary") needs $dll, which is not in the zip" >&2
            exit 1
        fi
    done
done

rm -f "$OUT"/corvala-*-windows-x86_64.zip "$OUT"/corvala-*-windows-x86_64-setup.exe "$OUT/SHA256SUMS"
# A zip's entries hold local times without a zone: the release date's
# midnight, taken in UTC whatever this machine's zone, is what every unzip
# shows.
release_date=$(cat "$OUT/build/packaging/windows/release-date")
(cd "$OUT" && TZ=UTC cmake -E tar cf "$name.zip" --format=zip --mtime="$release_date 00:00:00" "$name")
makensis -V2 -WX -DSTAGE="$PWD/$stage" -DOUTFILE="$PWD/$OUT/$name-setup.exe" \
    "$OUT/build/packaging/windows/installer.nsi"
# What a user checks the download against (README.md says how).
(cd "$OUT" && sha256sum "$name-setup.exe" "$name.zip" >SHA256SUMS)
echo "windows: $OUT/$name.zip"
echo "windows: $OUT/$name-setup.exe"
echo "windows: $OUT/SHA256SUMS"
