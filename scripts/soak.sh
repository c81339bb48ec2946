#!/usr/bin/env bash
# The soak: builds the Release soak program and runs the whole avalanche,
# from the initial pile to rest and some frames beyond, through the real frame
# loop on a real renderer without a display (SDL's offscreen driver). Fails
# if the pile at rest is wrong, if frames at rest change anything or if
# resident memory grows. Then runs the frame loop's event floods (tens of
# thousands of events ahead of a quit, up to SDL's queue limit), too long for
# the sanitizer build of `make test`, and the real program's half-minute
# floods of mouse motion in an Xvfb window before a close request and a
# SIGTERM. Takes about a quarter of an hour.
set -euo pipefail
cd "$(dirname "$0")/.."

# The test set brings the GL stack of the offscreen renderer, and GoogleTest,
# which configuring the tests' directory needs.
scripts/install-deps.sh run test
BUILD=build/soak
cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$BUILD" -j "${JOBS:-$(nproc)}" --target corvala_soak frame_loop_test corvala_e2e_test
# SDL would turn Ctrl-C into a quit event, which the soak does not watch for;
# without its handlers Ctrl-C stops the run at once.
SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy SDL_NO_SIGNAL_HANDLERS=1 \
    "$BUILD/tests/soak/corvala_soak"
SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy \
    "$BUILD/tests/sim/frame_loop_test" --gtest_also_run_disabled_tests --gtest_filter='*Flood*'
SDL_AUDIODRIVER=dummy "$BUILD/tests/e2e/corvala_e2e_test" --gtest_also_run_disabled_tests \
    --gtest_filter='*Long*MotionFlood*'
