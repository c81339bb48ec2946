#!/usr/bin/env bash
# Builds Corvala for 64-bit Windows on this Debian machine and packs it:
#   build/windows/corvala-<version>-windows-x86_64.zip
#   build/windows/corvala-<version>-windows-x86_64-setup.exe (NSIS installer)
#   build/windows/SHA256SUMS (both files' SHA-256, as sha256sum writes it)
# SDL2 is cross-built with mingw-w64 from Debian's own source package, the
# version scripts/fetch-sdl-source.sh pins and checks, and cached in
# build/windows/sdl2-<version>, so that later runs only rebuild Corvala. The
# C and C++ runtimes are linked into corvala.exe; the zip and the installer
# hold it, SDL2.dll, the README for Windows users and the licences (text in
# CRLF, for Notepad).
# Every byte depends on the commit alone (scripts/source-date.sh): no build
# path is compiled in (-ffile-prefix-map), the linker writes no time stamp
# (the toolchain file) and strip writes SOURCE_DATE_EPOCH's; every file in
# the zip and the installer is dated SOURCE_DATE_EPOCH, the zip's entries in
# a fixed order without extra fields.
set -euo pipefail
cd "$(dirname "$0")/.."
JOBS=${JOBS:-$(nproc)}
OUT=build/windows
TOOLCHAIN=$PWD/cmake/mingw-w64-x86_64.cmake

scripts/install-deps.sh run windows
source scripts/source-date.sh

sdl_version=$(scripts/fetch-sdl-source.sh --version)
sdl_prefix=$PWD/$OUT/sdl2-$sdl_version

if [[ ! -f $sdl_prefix/lib/cmake/SDL2/SDL2Config.cmake ]]; then
    scripts/fetch-sdl-source.sh "$OUT/apt"
    src=$(find "$OUT/apt/src" -mindepth 1 -maxdepth 1 -type d -name 'libsdl2-*' | head -n 1)
    echo "windows: building SDL2 $sdl_version for Windows (about a minute on 6 cores)"
    maps="-ffile-prefix-map=$PWD/$src/= -ffile-prefix-map=$PWD/$OUT/sdl2-build/="
    cmake -S "$src" -B "$OUT/sdl2-build" -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$sdl_prefix" -DCMAKE_C_FLAGS="$maps" \
        -DSDL_SHARED=ON -DSDL_STATIC=OFF -DSDL_TEST=OFF >/dev/null
    cmake --build "$OUT/sdl2-build" -j "$JOBS" >/dev/null
    cmake --install "$OUT/sdl2-build" >/dev/null
    cp "$src/LICENSE.txt" "$sdl_prefix/LICENSE-SDL2.txt"
    rm -rf "$OUT/sdl2-build" "$OUT/apt"
fi

cmake --preset windows -DSDL2_DIR="$sdl_prefix/lib/cmake/SDL2"
cmake --build --preset windows -j "$JOBS"

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$OUT/build/CMakeCache.txt")
name=corvala-$version-windows-x86_64
stage=$OUT/$name
rm -rf "$stage" && mkdir -p "$stage"
cp "$OUT/build/sim/corvala.exe" "$sdl_prefix/bin/SDL2.dll" "$sdl_prefix/LICENSE-SDL2.txt" "$stage/"
x86_64-w64-mingw32-strip "$stage/corvala.exe" "$stage/SDL2.dll"
cp "$OUT/build/packaging/windows/README.txt" "$stage/README.txt"
sed 's/\r*$/\r/' LICENSE >"$stage/LICENSE.txt"
sed -i 's/\r*$/\r/' "$stage/LICENSE-SDL2.txt"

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
# A zip's entries hold local times without a zone: SOURCE_DATE_EPOCH taken
# in UTC (source-date.sh sets TZ) whatever this machine's zone. -X leaves out
# the extra fields of Unix times and owners. The folder, then its files in
# byte order.
chmod 755 "$stage" && chmod 644 "$stage"/*
find "$stage" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
(cd "$OUT" && { echo "$name/"; find "$name" -type f | LC_ALL=C sort; } | zip -q -X -9 "$name.zip" -@)
# The uninstaller first, with version information of its own, then the
# installer that packs it (installer.nsi says why). makensis dates each file
# it packs by the file's own time.
uninstaller=$OUT/uninstall.exe
nsis=(makensis -V2 -WX -DSTAGE="$PWD/$stage" -DUNINSTALLER="$PWD/$uninstaller")
"${nsis[@]}" -DWRITE_UNINSTALLER -DOUTFILE="$PWD/$OUT/uninstaller-maker.exe" \
    "$OUT/build/packaging/windows/installer.nsi"
rm "$OUT/uninstaller-maker.exe"
touch -d "@$SOURCE_DATE_EPOCH" "$uninstaller"
"${nsis[@]}" -DOUTFILE="$PWD/$OUT/$name-setup.exe" "$OUT/build/packaging/windows/installer.nsi"
# What a user checks the download against (README.md says how).
(cd "$OUT" && sha256sum "$name-setup.exe" "$name.zip" >SHA256SUMS)
echo "windows: $OUT/$name.zip"
echo "windows: $OUT/$name-setup.exe"
echo "windows: $OUT/SHA256SUMS"
