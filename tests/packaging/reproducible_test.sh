#!/usr/bin/env bash
# That a release can be rebuilt bit for bit: this checkout's commit cloned
# twice, into folders of different names and depths, and `make dist` run in
# each, the second later, in another time zone and with another umask; every
# file of build/dist must be the same bytes in both. Prints both SHA256SUMS.
# The SDL2 builds (the Windows and web ones) take most of a dist's time and
# come from the pinned source alone: the clones start from copies of this
# checkout's (build/windows/sdl2-*, build/web/sdl2-*) where it has them, and
# build their own where not; with CORVALA_REBUILD_SDL=1, each builds its own,
# which shows that they too are the same bytes. What differs, diffoscope
# shows (not installed by the scripts: apt install diffoscope).
#   tests/packaging/reproducible_test.sh   (make test-dist)
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
first=$scratch/a
second=$scratch/somewhere/else/corvala-clone
for clone in "$first" "$second"; do
    git clone -q --no-local "$root" "$clone"
    git -C "$clone" checkout -q --detach "$(git rev-parse HEAD)"
    for sdl in build/windows/sdl2-* build/web/sdl2-*; do
        [[ -d $sdl && -z ${CORVALA_REBUILD_SDL:-} ]] || continue
        mkdir -p "$clone/$(dirname "$sdl")"
        cp -a "$sdl" "$clone/$sdl"
    done
done

echo "reproducible_test: make dist in $first"
(cd "$first" && make dist JOBS="${JOBS:-2}" >"$scratch/first.log" 2>&1) ||
    { tail -n 40 "$scratch/first.log" >&2; exit 1; }
echo "reproducible_test: make dist in $second (TZ=Pacific/Auckland, umask 002)"
(cd "$second" && umask 002 && TZ=Pacific/Auckland make dist JOBS="${JOBS:-2}" >"$scratch/second.log" 2>&1) ||
    { tail -n 40 "$scratch/second.log" >&2; exit 1; }

status=0
for file in "$first"/build/dist/*; do
    name=${file##*/}
    if ! cmp -s "$file" "$second/build/dist/$name"; then
        echo "reproducible_test: $name differs between the two builds" >&2
        status=1
    fi
done
[[ $(ls "$first/build/dist") == $(ls "$second/build/dist") ]] ||
    { echo "reproducible_test: the two builds made different files" >&2; status=1; }
[[ -s $first/build/dist/SHA256SUMS ]] || { echo "reproducible_test: no SHA256SUMS" >&2; status=1; }
(cd "$first/build/dist" && sha256sum --check --strict --quiet SHA256SUMS) || status=1
echo "reproducible_test: $first/build/dist/SHA256SUMS"
cat "$first/build/dist/SHA256SUMS"
echo "reproducible_test: $second/build/dist/SHA256SUMS"
cat "$second/build/dist/SHA256SUMS"
[[ $status -eq 0 ]] && echo "reproducible_test: the two builds are the same bytes"
exit "$status"
