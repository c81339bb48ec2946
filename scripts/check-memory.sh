#!/usr/bin/env bash
# make check-memory: the real program in an X window (a private Xvfb) for a
# few hundred frames, ended by a close request as a window manager sends it,
# so that it leaves through its normal quit path; once under valgrind's
# memcheck (a build without sanitizers, build/memory) and once as the
# sanitizer build (build/test). Either must report no invalid access and
# leave nothing of the program's own allocated; what the GL stack beneath
# SDL keeps is let pass by library name (tests/valgrind.supp,
# tests/lsan.supp), nothing SDL's own code allocated. A leak probe shows that
# both checks still catch a block of the program's own and a surface it
# loses through SDL. The checks are tests of tests/e2e, run here with longer runs.
#   scripts/check-memory.sh [frames under valgrind, default 300]
set -euo pipefail
cd "$(dirname "$0")/.."

frames="${1:-300}"
jobs="$(nproc 2>/dev/null || echo 2)"
scripts/install-deps.sh run test

started=$(date +%s)
cmake -S . -B build/memory -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/memory -j "$jobs" --target corvala_e2e_test
cmake -S . -B build/test -DCMAKE_BUILD_TYPE=Debug -DCORVALA_SANITIZE=ON >/dev/null
cmake --build build/test -j "$jobs" --target corvala_e2e_test
built=$(date +%s)

echo "check-memory: valgrind, $frames frames (about two a second)"
# Run directly rather than by ctest, whose limits are for the short runs of
# make test: here the limit grows with the frames asked for.
(cd build/memory && CORVALA_VALGRIND_FRAMES="$frames" SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy \
    ../../scripts/time-limit.sh $((300 + 4 * frames)) tests/e2e/corvala_e2e_test --gtest_filter='Memory.*')
echo "check-memory: AddressSanitizer, LeakSanitizer and UndefinedBehaviorSanitizer"
(cd build/test && ctest --output-on-failure -R 'Sanitizer')

finished=$(date +%s)
echo "check-memory: clean; built in $((built - started)) s, checked in $((finished - built)) s"
