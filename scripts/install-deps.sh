#!/usr/bin/env bash
# Installs, through apt-get, whatever the named package sets need and this
# machine lacks; does nothing when all is there.
#   scripts/install-deps.sh run|test|bench|pictures|desktop|package|web|web-test|npm...
# Before it changes anything, apt lists all it will do: the packages it
# installs, those it upgrades to satisfy their dependencies (installed
# packages are never upgraded otherwise, but a new one may need a newer
# library) and any it removes; then it asks, as apt does. Under CI, or with
# CORVALA_YES=1 (`make YES=1`), it goes ahead without asking.
# On a system without apt-get it names the packages and stops. When another
# program holds the package manager's lock (a desktop's automatic updates,
# say), apt waits for it, for up to CORVALA_APT_LOCK_TIMEOUT seconds (300 by
# default), and says so; apt's own progress shows as it goes.
set -euo pipefail

declare -A SETS=(
    [run]="g++ make cmake pkg-config libsdl2-dev libx11-dev"
    # Mesa's EGL and software GL give SDL's offscreen driver a real renderer;
    # Xvfb and the X client libraries (XTest for a real pointer's motion) drive
    # the real binary in a real window.
    [test]="googletest libgtest-dev libpng-dev clang-format libegl1 libegl-mesa0 libgl1-mesa-dri xvfb libx11-dev libxtst-dev valgrind"
    [bench]="libbenchmark-dev libegl1 libegl-mesa0 libgl1-mesa-dri xvfb"
    # What checks the installed files: the desktop entry, the AppStream
    # metadata and the man page.
    [desktop]="desktop-file-utils appstream man-db"
    # dpkg-shlibdeps reads the binary's dependencies; lintian checks the package.
    [package]="dpkg-dev file lintian"
    [pictures]="libpng-dev"
    # Cross builds: Windows through mingw-w64, run under Wine in Xvfb; ARM64
    # against Debian's arm64 packages, run under qemu-user (scripts/test-cross.sh
    # adds the arm64 architecture to dpkg first).
    # makensis (nsis) builds the installer, zip the zip; icoutils' wrestool reads the
    # program's resources back in the Wine tests, libxml2 parses its manifest.
    [windows]="g++-mingw-w64-x86-64 dpkg-dev nsis zip"
    [wine]="wine64 xvfb libgl1 libgl1-mesa-dri icoutils libxml2-dev"
    # The browser build: Debian's Emscripten (with its prebuilt system
    # libraries), and dpkg-dev to unpack SDL2's source package; its tests
    # drive Debian's Chromium from node (npm brings their two packages),
    # headless and, for real key presses through xdotool, in Xvfb.
    [web]="emscripten dpkg-dev"
    [web-test]="chromium nodejs xvfb xdotool"
    [npm]="npm"
    [arm64]="g++-aarch64-linux-gnu qemu-user libsdl2-dev:arm64 libgtest-dev:arm64 libegl1:arm64 libegl-mesa0:arm64 libgl1-mesa-dri:arm64"
)

# Each name once, in the order first asked for (sets share names).
wanted=()
declare -A seen=()
for set in "$@"; do
    [[ -n "${SETS[$set]+x}" ]] || { echo "install-deps: unknown set '$set'" >&2; exit 2; }
    read -r -a pkgs <<<"${SETS[$set]}"
    for pkg in "${pkgs[@]}"; do
        [[ -n ${seen[$pkg]+x} ]] && continue
        seen[$pkg]=1
        wanted+=("$pkg")
    done
done

missing=()
for pkg in "${wanted[@]}"; do
    # With other architectures added to dpkg a name can be installed once per
    # architecture: a plain name wants the machine's own (or "all"), pkg:arch
    # that one.
    if command -v dpkg-query >/dev/null 2>&1; then
        arch="$(dpkg --print-architecture)|all"
        [[ $pkg == *:* ]] && arch=${pkg#*:}
        if dpkg-query -W -f='${Status} ${Architecture}\n' "${pkg%:*}" 2>/dev/null |
            grep -Eqx "install ok installed ($arch)"; then
            continue
        fi
    fi
    missing+=("$pkg")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

if ! command -v apt-get >/dev/null 2>&1; then
    echo "install-deps: this system has no apt-get. Install these (or your system's" >&2
    echo "equivalents) and run the command again: ${missing[*]}" >&2
    exit 1
fi

sudo=()
if [[ $(id -u) -ne 0 ]]; then
    command -v sudo >/dev/null 2>&1 || { echo "install-deps: need root or sudo to install: ${missing[*]}" >&2; exit 1; }
    sudo=(sudo)
fi
apt=("${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o "DPkg::Lock::Timeout=${CORVALA_APT_LOCK_TIMEOUT:-300}")
install=(install --no-install-recommends -o APT::Get::Show-Upgraded=true "${missing[@]}")
echo "install-deps: missing: ${missing[*]}"
"${apt[@]}" update
# apt's own account of what it would do, without its per-package lines.
"${apt[@]}" --simulate "${install[@]}" | grep -Ev '^(Inst|Conf|Remv) '
if [[ -z ${CI:-} && ${CORVALA_YES:-} != 1 ]]; then
    if [[ ! -t 0 ]]; then
        echo "install-deps: not changing anything without asking; run with YES=1 (make YES=1) to go ahead" >&2
        exit 1
    fi
    read -r -p "install-deps: make these changes? [Y/n] " answer
    [[ -z $answer || $answer == [Yy]* ]] || { echo "install-deps: nothing changed" >&2; exit 1; }
fi
"${apt[@]}" -y "${install[@]}"
