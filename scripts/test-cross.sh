#!/usr/bin/env bash
# Proves the cross builds on this machine, under emulation:
# 1. ARM64 Linux: adds the arm64 architecture to dpkg (the only step that
#    does), installs Debian's arm64 SDL2, Mesa and GoogleTest and the cross
#    compiler, cross-builds everything with the default options and runs the
#    tests under qemu-user (build/arm64). The end-to-end and memory tests are
#    left out there: they plant x86-64 breakpoints and run valgrind.
# 2. Windows x86-64: makes the zip and the installer (scripts/windows.sh),
#    reads the program's resources back, and runs the zip's program, the
#    installer, the installed program and its uninstaller under Wine in
#    Xvfb, from a native build of the test binary (build/wine).
set -euo pipefail
cd "$(dirname "$0")/.."
JOBS=${JOBS:-$(nproc)}

if ! dpkg --print-foreign-architectures | grep -qx arm64; then
    echo "test-cross: adding the arm64 architecture to dpkg"
    sudo=()
    [[ $(id -u) -eq 0 ]] || sudo=(sudo)
    "${sudo[@]}" dpkg --add-architecture arm64
fi
scripts/install-deps.sh run test arm64 wine windows

cmake --preset arm64
cmake --build --preset arm64 -j "$JOBS"
(cd build/arm64 && ctest --output-on-failure --timeout 300 -j "$JOBS")

scripts/windows.sh
# The files and the SDL2 that run made, and the date it gave them.
source scripts/source-date.sh
zip=$(ls build/windows/corvala-*-windows-x86_64.zip)
sdl2_dir=$PWD/build/windows/sdl2-$(scripts/fetch-sdl-source.sh --version)/lib/cmake/SDL2
cmake --preset wine -DCORVALA_WINDOWS_ZIP="$PWD/$zip" \
    -DCORVALA_WINDOWS_INSTALLER="$PWD/${zip%.zip}-setup.exe" -DCORVALA_WINDOWS_SDL2_DIR="$sdl2_dir" \
    -DCORVALA_SOURCE_DATE_EPOCH="$SOURCE_DATE_EPOCH"
cmake --build --preset wine -j "$JOBS"
(cd build/wine && ctest --output-on-failure --timeout 300 -j 3 -L '^corvala_wine_test$')
