#!/usr/bin/env bash
# The install rules, quickly, without touching the system: a Release build
# (build/install-test) installed into a scratch DESTDIR for the prefix /usr
# must put exactly the expected files there; the desktop entry, the AppStream
# metadata and the man page must pass their ecosystem's own checks without a
# remark; what the installed files say of each other and of the version must
# agree with the build (the table of facts); `make uninstall` from a tree
# without a build must leave the DESTDIR as it was before the install, but
# for other programs' files put since into folders the install made; the
# committed icons and README pictures must equal, byte for byte, what the
# pictures tool makes now, as the Windows icon and the window's built-in icon
# must what the icon files tool makes of the committed icons.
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
usr/share/corvala/install_manifest.txt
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
metainfo=$root/usr/share/metainfo/$APP_ID.metainfo.xml
out=$(appstreamcli validate --no-net --pedantic "$metainfo" 2>&1) || fail "appstreamcli: $out"
if grep -E '^[EWIP]: ' <<<"$out"; then fail "appstreamcli has remarks"; fi
page=$root/usr/share/man/man6/corvala.6.gz
out=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null) && [[ -z $out ]] || fail "man: $out"

# Facts the validators cannot see: each row is a fact, what the installed
# files say, and what the build says it must be.
names() { (cd "$1" && echo *); }
metainfo_tag() { sed -n "s|.*<$1[^>]*>\(.*\)</$1>.*|\1|p" "$metainfo"; }
while IFS='|' read -r fact said wanted; do
    [[ $said == "$wanted" ]] || fail "$fact is '$said', but the build makes '$wanted'"
done <<FACTS
the desktop entry's Exec=|$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")|$(names "$root/usr/bin")
the desktop entry's Icon=|$(sed -n 's/^Icon=//p' "$desktop")|$(names "$root/usr/share/icons/hicolor/48x48/apps" | sed 's/\.png$//')
the metainfo's launchable|$(metainfo_tag launchable)|$(names "$root/usr/share/applications")
the metainfo's binary|$(metainfo_tag binary)|$(names "$root/usr/bin")
the metainfo's release|$(sed -n 's/.*<release version="\([^"]*\)".*/\1/p' "$metainfo")|$version
the version in the metainfo's screenshot URL|$(metainfo_tag image | sed -n 's|.*/raw/v\([^/]*\)/.*|\1|p')|$version
the man page's .TH version|$(zcat "$page" | sed -n 's/^\.TH CORVALA 6 "[^"]*" "Corvala \([^"]*\)".*/\1/p')|$version
the changelog's first entry|$(zcat "$root/usr/share/doc/corvala/changelog.gz" | sed -n '1s/^corvala (\([^)]*\)) .*/\1/p')|$version
FACTS

# make uninstall, with the same prefix and DESTDIR, from a tree that has no
# build (as after make clean): installed twice over a DESTDIR that holds
# other programs' files and folders, and then other programs' files put into
# folders the install made, then uninstalled, the DESTDIR must be as it was
# with those files: uninstall removes only the folders it leaves empty.
tree=$scratch/tree
other=$scratch/other
mkdir -p "$tree" "$other/usr/bin" "$other/usr/share/applications" "$other/usr/share/man/man6"
cp -r Makefile scripts "$tree/"
touch "$other/usr/bin/other" "$other/usr/share/man/man6/other.6.gz"
listing() { (cd "$1" && find . | LC_ALL=C sort); }
# What the DESTDIR must be after the uninstall: as before the install, plus
# other programs' files put since into folders the first install made.
wanted=$scratch/wanted
cp -a "$other" "$wanted"
for _ in 1 2; do DESTDIR=$other cmake --install "$BUILD" --prefix /usr >/dev/null; done
for file in usr/share/icons/hicolor/48x48/apps/other.png usr/share/metainfo/other.metainfo.xml; do
    folder=$(dirname "$file")
    [[ ! -d $wanted/$folder ]] || fail "$folder was there before the install: the check below misses its case"
    touch "$other/$file"
    mkdir -p "$wanted/$folder"
    touch "$wanted/$file"
done
if make -C "$tree" uninstall PREFIX=/usr DESTDIR="$other" >"$scratch/uninstall.log" 2>&1; then
    diff <(listing "$wanted") <(listing "$other") ||
        fail "make uninstall left the DESTDIR otherwise than it was, with other programs' files kept (< wanted, > after)"
else
    cat "$scratch/uninstall.log" >&2
    fail "make uninstall failed"
fi

# Into an empty DESTDIR, the install makes the prefix's folders too
# (usr/local); the uninstall leaves the DESTDIR empty again.
empty=$scratch/empty
mkdir "$empty"
DESTDIR=$empty cmake --install "$BUILD" --prefix /usr/local >/dev/null
[[ -x $empty/usr/local/bin/corvala ]] || fail "nothing installed under an empty DESTDIR"
if make -C "$tree" uninstall PREFIX=/usr/local DESTDIR="$empty" >"$scratch/uninstall.log" 2>&1; then
    [[ -z $(ls -A "$empty") ]] || fail "make uninstall left in an empty DESTDIR: $(cd "$empty" && find . -mindepth 1)"
else
    cat "$scratch/uninstall.log" >&2
    fail "make uninstall from an empty DESTDIR failed"
fi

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
echo "install_test: $(wc -l <<<"$expected") files in place, agreeing with the build, and uninstalled again; icons and pictures as the tool makes them"
