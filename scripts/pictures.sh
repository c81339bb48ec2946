#!/usr/bin/env bash
# Makes the README's pictures of the avalanche and the program's icons: builds
# the Release tools and runs the field from the initial pile to rest, writing
# docs/avalanche-*.png and packaging/icons/hicolor/*/apps/*.png and printing
# the frame at which the pile comes to rest; then makes, from those icons,
# the Windows icon (packaging/windows/corvala.ico) and the window's built-in
# icon (canvas/WindowIcon.cpp). No display needed;
# takes a few minutes (as long as the avalanche's 400,000-odd sweeps).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh run pictures
BUILD=build/release
cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build "$BUILD" -j "${JOBS:-$(nproc)}" --target corvala_pictures corvala_icon_files
mkdir -p docs
"$BUILD/tools/corvala_pictures" docs packaging/icons/hicolor
"$BUILD/tools/corvala_icon_files" packaging/icons/hicolor packaging/windows/corvala.ico \
    canvas/WindowIcon.cpp
