#!/usr/bin/env bash
# The install rules, quickly, without touching the system: a Release build
# (build/install-test) installed into a scratch DESTDIR for the prefix /usr
# must put exactly the expected files there; the desktop entry, the AppStream
# metadata and the man page must pass their ecosystem's own checks without a
# remark; all three carry the project's version; and the committed icons and
# README pictures must equal, byte for byte, what the pictures tool makes now,
# as the Windows icon and the window's built-in icon must what the icon files
# tool makes of the committed icons.
#   tests/packaging/install_test.sh   (part of `make test`)
set -euo pipefail
cd "$(dirname "$0")/../.."

BUILD=build/install-test
APP_ID=io.github.corvala.corvala
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failed=0
fail() { echo "install_test: FAILED: $*" >&2; failed=1; }

cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build "$BUILD" -j "${JOBS:-$(nproc 2>/dev/null || echo 2)}" >/dev/null
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$BUILD/CMakeCache.txt")

# The pictures tool runs the whole avalanche (half a minute): start it first.
mkdir "$scratch/pictures"
"$BUILD/tools/corvala_pictures" "$scratch/pictures" "$scratch/icons" >"$scratch/pictures.log" 2>&1 &
pictures=$!

root=$scratch/root
DESTDIR=$root cmake --install "$BUILD" --prefix /usr >/dev/null
expected="usr/bin/corvala
usr/share/applications/$APP_ID.desktop
usr/share/doc/corvala/changelog.gz
usr/share/doc/corvala/copyright
usr/share/icons/hicolor/128x128/apps/$APP_ID.png
usr/share/icons/hicolor/256x256/apps/$APP_ID.png
usr/share/icons/hicolor/48x48/apps/$APP_ID.png
usr/share/icons/hicolor/64x64/apps/$APP_ID.png
usr/share/man/man6/corvala.6.gz
usr/share/metainfo/$APP_ID.metainfo.xml"
actual=$(cd "$root" && find . ! -type d | sed 's|^\./||' | LC_ALL=C sort)
diff <(echo "$expected" | LC_ALL=C sort) <(echo "$actual") || fail "installed files differ (< expected, > installed)"
[[ -x $root/usr/bin/corvala ]] || fail "usr/bin/corvala is not executable"

desktop=$root/usr/share/applications/$APP_ID.desktop
out=$(desktop-file-validate "$desktop" 2>&1) && [[ -z $out ]] || fail "desktop-file-validate: $out"
grep -qx "Icon=$APP_ID" "$desktop" || fail "the desktop entry does not name the icon $APP_ID"

metainfo=$root/usr/share/metainfo/$APP_ID.metainfo.xml
out=$(appstreamcli validate --no-net --pedantic "$metainfo" 2>&1) || fail "appstreamcli: $out"
if grep -E '^[EWIP]: ' <<<"$out"; then fail "appstreamcli has remarks"; fi
grep -q "<release version=\"$version\"" "$metainfo" || fail "no release $version in the metainfo"

page=$root/usr/share/man/man6/corvala.6.gz
out=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null) && [[ -z $out ]] || fail "man: $out"
zcat "$page" | grep -q "^\.TH CORVALA 6 .*\"Corvala $version\"" || fail "the man page is not of version $version"

"$BUILD/tools/corvala_icon_files" packaging/icons/hicolor "$scratch/corvala.ico" \
    "$scratch/WindowIcon.cpp" >/dev/null || fail "the icon files tool failed"
for made in packaging/windows/corvala.ico canvas/WindowIcon.cpp; do
    cmp -s "$made" "$scratch/$(basename "$made")" || fail "$made is not what the tool makes (make pictures)"
done

if wait "$pictures"; then
    diff -r packaging/icons/hicolor "$scratch/icons" || fail "the committed icons are not what the tool makes (make pictures)"
    for picture in docs/avalanche-*.png; do
        cmp -s "$picture" "$scratch/pictures/${picture#docs/}" || fail "$picture is not what the tool makes (make pictures)"
    done
else
    cat "$scratch/pictures.log" >&2
    fail "the pictures tool failed"
fi

[[ $failed -eq 0 ]] || exit 1
echo "install_test: $(wc -l <<<"$expected") files in place; desktop entry, metainfo, man page and icons as they should be"
