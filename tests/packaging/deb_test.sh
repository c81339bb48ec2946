#!/usr/bin/env bash
# The Debian package as a user gets it: built (scripts/package.sh), checked by
# lintian (no error or warning; its info and pedantic tags are shown),
# installed with apt on this machine, /usr/bin/corvala run in a private X
# server (tests/packaging/window_check: the window "Corvala", 600 x 600, exit
# status 0 after a close request), then removed with apt, which must leave
# none of its files. Needs root or sudo; refuses to run where a corvala
# package is installed already, and removes what it installed however it ends.
#   tests/packaging/deb_test.sh WINDOW_CHECK   (part of `make check-package`)
set -euo pipefail
cd "$(dirname "$0")/../.."

window_check=$(realpath "$1")
sudo=()
[[ $(id -u) -eq 0 ]] || sudo=(sudo)
apt=("${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=300)
installed() { [[ "$(dpkg-query -W -f='${Status}' corvala 2>/dev/null)" == "install ok installed" ]]; }
if installed; then
    echo "deb_test: a corvala package is installed already; remove it first (apt remove corvala)" >&2
    exit 1
fi

deb=$(scripts/package.sh | sed -n 's/^package: //p')
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/package/CMakeCache.txt)
echo "deb_test: $deb"
[[ $(dpkg-deb -f "$deb" Version) == "$version" ]] || { echo "deb_test: not version $version" >&2; exit 1; }
depends=$(dpkg-deb -f "$deb" Depends)
echo "deb_test: Depends: $depends"
[[ $depends == *libsdl2-2.0-0* ]] || { echo "deb_test: no dependency on SDL2's library" >&2; exit 1; }

echo "deb_test: lintian"
lintian --fail-on error,warning --display-info --pedantic "$deb"

# apt reads local packages as its own unprivileged user: a copy it can read.
scratch=$(mktemp -d)
chmod 755 "$scratch"
cp "$deb" "$scratch/" && chmod 644 "$scratch/${deb##*/}"
cleanup() {
    if installed; then "${apt[@]}" remove -y corvala >/dev/null; fi
    rm -rf "$scratch"
}
trap cleanup EXIT
"${apt[@]}" install -y "$scratch/${deb##*/}"
installed || { echo "deb_test: apt did not install corvala" >&2; exit 1; }
mapfile -t files < <(dpkg-query -L corvala | while read -r path; do [[ -d $path ]] || echo "$path"; done)
echo "deb_test: installed ${#files[@]} files"
[[ -x /usr/bin/corvala ]] || { echo "deb_test: no /usr/bin/corvala" >&2; exit 1; }

"$window_check" /usr/bin/corvala

"${apt[@]}" remove -y corvala
left=()
for path in "${files[@]}"; do
    [[ -e $path || -L $path ]] && left+=("$path")
done
if installed || [[ ${#left[@]} -gt 0 ]]; then
    echo "deb_test: apt remove left corvala behind: ${left[*]}" >&2
    exit 1
fi
echo "deb_test: built, lintian-clean, installed, run, closed and removed without a trace"
