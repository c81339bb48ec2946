#!/usr/bin/env bash
# The one SDL2 source every build from SDL's source uses (the Windows and
# web builds, and the Wine tests that build against the Windows one): Debian's
# own source package of SDL2, pinned below by version and by the SHA-256 of
# each of its files, fetched through a private apt source list kept in a
# scratch folder, so that the system's apt setup is left as it is.
#   scripts/fetch-sdl-source.sh --version   prints the pinned version
#   scripts/fetch-sdl-source.sh DIR [VERSION]
# The second form empties DIR, fetches the files, checks them and unpacks the
# source into DIR/src/libsdl2-<upstream version>. A VERSION other than the
# pinned one is refused: there is no checksum to check it against. Moving to
# another SDL2 means changing the version and the three checksums together.
set -euo pipefail

version=2.26.5+dfsg-1
sha256=(
    95b9a18130d98164e7856eca8ac1a2eb65d822ac4872ef8862ceed2cb1662136 "libsdl2_$version.dsc"
    b3f2c822151804125d08db94c65852f711c2e5df2145a59da120748dc32eb9c3 "libsdl2_${version%-*}.orig.tar.gz"
    45a0454e18b1bea85960d090e691c39216442610e600a6aec7cc99de525f4158 "libsdl2_$version.debian.tar.xz"
)

if [[ ${1:-} == --version ]]; then
    echo "$version"
    exit 0
fi
dir=${1:?usage: fetch-sdl-source.sh --version | DIR [VERSION]}
if [[ -n ${2:-} && $2 != "$version" ]]; then
    echo "fetch-sdl-source: SDL2 $2 asked for, but $version is the one pinned (scripts/fetch-sdl-source.sh)" >&2
    exit 1
fi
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
(cd "$dir/src" && apt-get "${opts[@]}" -qq source --download-only "libsdl2=$version" >/dev/null)
for ((i = 0; i < ${#sha256[@]}; i += 2)); do
    echo "${sha256[i]}  ${sha256[i + 1]}"
done >"$dir/SHA256SUMS"
(cd "$dir/src" && sha256sum --check --strict --quiet ../SHA256SUMS) || {
    echo "fetch-sdl-source: what was fetched is not the pinned SDL2 $version" >&2
    exit 1
}
# The checksums are checked above; dpkg-source needs no keyring for them.
(cd "$dir/src" && dpkg-source --no-check -x "libsdl2_$version.dsc" >/dev/null)
