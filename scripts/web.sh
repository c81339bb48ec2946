#!/usr/bin/env bash
# Builds Corvala for web browsers on this Debian machine, with Debian's
# Emscripten: build/web/corvala.html, one page that holds the whole program
# (WebAssembly and script inside), to open from disk or from any web server,
# and build/web/hosted/, the same page as separate files, for a server whose
# Content-Security-Policy forbids inline scripts (packaging/web/CMakeLists.txt).
# SDL2 is built for Emscripten from Debian's own source package, of the
# version scripts/fetch-sdl-source.sh pins and checks, with only
# what the program needs: the Emscripten video driver, the OpenGL ES 2
# renderer on WebGL and SDL's software renderer; no audio, joystick, haptic,
# sensor, HIDAPI, power or threads. It is cached in build/web/sdl2-<version>,
# so that later runs only rebuild Corvala. Emscripten's own ports, which
# download SDL2 from the internet, are not used.
set -euo pipefail
cd "$(dirname "$0")/.."
JOBS=${JOBS:-$(nproc)}
OUT=build/web

scripts/install-deps.sh run web
# Emscripten's tools run on node, which finds Debian's own node modules
# (acorn) there only where node itself is Debian's.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}

sdl_version=$(scripts/fetch-sdl-source.sh --version)
sdl_prefix=$PWD/$OUT/sdl2-$sdl_version

if [[ ! -f $sdl_prefix/lib/cmake/SDL2/SDL2Config.cmake ]]; then
    scripts/fetch-sdl-source.sh "$OUT/apt"
    src=$(find "$OUT/apt/src" -mindepth 1 -maxdepth 1 -type d -name 'libsdl2-*' | head -n 1)
    echo "web: building SDL2 $sdl_version for Emscripten (a few minutes)"
    started=$SECONDS
    # No build path in the library (an assertion names its file), so that
    # the page is the same bytes wherever SDL2 was built.
    maps="-ffile-prefix-map=$PWD/$src/= -ffile-prefix-map=$PWD/$OUT/sdl2-build/="
    emcmake cmake -S "$src" -B "$OUT/sdl2-build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_FLAGS="$maps" \
        -DCMAKE_INSTALL_PREFIX="$sdl_prefix" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF \
        -DSDL2_DISABLE_SDL2MAIN=ON -DSDL_CCACHE=OFF \
        -DSDL_AUDIO=OFF -DSDL_JOYSTICK=OFF -DSDL_HAPTIC=OFF -DSDL_SENSOR=OFF -DSDL_HIDAPI=OFF \
        -DSDL_POWER=OFF -DSDL_THREADS=OFF -DSDL_LOCALE=OFF -DSDL_FILESYSTEM=OFF -DSDL_MISC=OFF \
        -DSDL_OPENGL=OFF -DSDL_OPENGLES=ON -DSDL_OFFSCREEN=OFF -DSDL_DUMMYVIDEO=OFF \
        -DSDL_DISKAUDIO=OFF -DSDL_DUMMYAUDIO=OFF >"$OUT/sdl2-build.log" 2>&1 ||
        { cat "$OUT/sdl2-build.log" >&2; exit 1; }
    cmake --build "$OUT/sdl2-build" -j "$JOBS" >>"$OUT/sdl2-build.log" 2>&1 ||
        { tail -n 50 "$OUT/sdl2-build.log" >&2; exit 1; }
    cmake --install "$OUT/sdl2-build" >/dev/null
    rm -rf "$OUT/sdl2-build" "$OUT/apt"
    echo "web: SDL2 built in $((SECONDS - started)) s"
fi

emcmake cmake -S . -B "$OUT/build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
    -DSDL2_DIR="$sdl_prefix/lib/cmake/SDL2" >/dev/null
cmake --build "$OUT/build" -j "$JOBS" --target corvala corvala_hosted
cp "$OUT/build/sim/corvala.html" "$OUT/corvala.html"
rm -rf "$OUT/hosted"
cp -r "$OUT/build/packaging/web/hosted" "$OUT/hosted"
kib() { echo "$(($(cat "$@" | wc -c) / 1024)) KiB, $(($(cat "$@" | gzip -9 | wc -c) / 1024)) KiB compressed"; }
echo "web: $OUT/corvala.html ($(kib "$OUT/corvala.html"))"
echo "web: $OUT/hosted/, the same page as separate files ($(kib "$OUT"/hosted/*))"
