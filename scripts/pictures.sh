#!/usr/bin/env bash
# Makes the README's pictures of the avalanche and the program's icons: builds
# the Release tool and runs the field from the initial pile to rest, writing
# docs/avalanche-*.png and packaging/icons/hicolor/*/apps/*.png and printing
# the frame at which the pile comes to rest. No display needed;
# takes under a minute (as long as the avalanche's 400,000-odd sweeps).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh run pictures
BUILD=build/release
cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build "$BUILD" -j "${JOBS:-$(nproc)}" --target corvala_pictures
mkdir -p docs
"$BUILD/tools/corvala_pictures" docs packaging/icons/hicolor
