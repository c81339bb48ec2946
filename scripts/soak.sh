#!/usr/bin/env bash
# The soak: builds the Release soak program and runs the whole avalanche,
# from the initial pile to rest and some frames beyond, through the real frame
# loop on a real renderer without a display (SDL's offscreen driver). Fails
# if the pile at rest is wrong, if frames at rest change anything or if
# resident memory grows. Then runs the real program's half-minute floods of
# every kind of input in an Xvfb window (keys, buttons, the wheel, motion
# with keys, motion as fast as the server takes it, a gaming mouse's, and
# motion while the program is stopped) before a close request, SIGTERM or SIGINT,
# each of which must end it within a second, its memory not grown by more
# than 50 MB. Takes about twenty minutes.
set -euo pipefail
cd "$(dirname "$0")/.."

# The test set brings the GL stack of the offscreen renderer, and GoogleTest,
# which configuring the tests' directory needs.
scripts/install-deps.sh run test
BUILD=build/soak
cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$BUILD" -j "${JOBS:-$(nproc)}" --target corvala_soak corvala_e2e_test
# SDL would turn Ctrl-C into a quit event, which the soak does not watch for;
# without its handlers Ctrl-C stops the run at once.
# Each run has a time limit (scripts/time-limit.sh), a few times what it
# takes: the avalanche about 10 minutes, a flood well under one.
SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy SDL_NO_SIGNAL_HANDLERS=1 \
    scripts/time-limit.sh 2400 "$BUILD/tests/soak/corvala_soak"
# The long floods are disabled in the test binary (DISABLED_Long/...), so
# that make test leaves them out; each runs here on its own.
e2e=$BUILD/tests/e2e/corvala_e2e_test
floods=$("$e2e" --gtest_also_run_disabled_tests --gtest_filter='DISABLED_Long/InputFlood.*' \
    --gtest_list_tests | awk '/^[^ ]/ { suite = $1 } /^  / { print suite $1 }')
[[ -n $floods ]] || { echo "soak: no long floods in $e2e" >&2; exit 1; }
failed=()
for flood in $floods; do
    SDL_AUDIODRIVER=dummy scripts/time-limit.sh 180 "$e2e" --gtest_also_run_disabled_tests \
        --gtest_filter="$flood" || failed+=("$flood")
done
if [[ ${#failed[@]} -gt 0 ]]; then
    printf 'soak: FAILED: %s\n' "${failed[@]}" >&2
    exit 1
fi
echo "soak: the avalanche and $(wc -w <<<"$floods") long floods passed"
