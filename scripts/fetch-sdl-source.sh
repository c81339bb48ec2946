#!/usr/bin/env bash
# Fetches Debian's own source package of an SDL2 version into a scratch
# folder, through a private apt source list kept there, so that the system's
# apt setup is left as it is:
#   scripts/fetch-sdl-source.sh DIR VERSION
# VERSION is a Debian version of the source package libsdl2 (that of the
# installed libsdl2-dev, say); the unpacked source ends up in
# DIR/src/libsdl2-<upstream version>. DIR is emptied first. Used by the cross
# builds (scripts/windows.sh, scripts/web.sh), which build SDL2 from it.
set -euo pipefail
dir=$1 version=$2
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)

# deb-src for the archive the installed libsdl2-dev came from, e.g.
# "http://deb.debian.org/debian bookworm/main"; keys as the system has them.
archive=$(apt-cache policy libsdl2-dev |
    awk '$2 ~ /^(https?|file):/ && $3 ~ /\// { split($3, s, "/"); print $2, s[1], s[2]; exit }')
[[ -n $archive ]] || { echo "fetch-sdl-source: cannot tell which archive libsdl2-dev came from" >&2; exit 1; }
rm -rf "$dir" && mkdir -p "$dir/lists/partial" "$dir/cache/archives/partial" "$dir/src"
echo "deb-src $archive" >"$dir/sources.list"
opts=(-o DPkg::Lock::Timeout=900 -o "Dir::Etc::SourceList=$dir/sources.list"
    -o Dir::Etc::SourceParts=- -o "Dir::State::Lists=$dir/lists" -o "Dir::Cache=$dir/cache"
    -o APT::Sandbox::User="$(id -un)")
echo "fetch-sdl-source: fetching the source of SDL2 $version (deb-src $archive)"
apt-get "${opts[@]}" -qq update
(cd "$dir/src" && apt-get "${opts[@]}" -qq source "libsdl2=$version" >/dev/null)
