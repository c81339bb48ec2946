#!/usr/bin/env bash
# `make uninstall`: removes what `make install` put under ROOT (DESTDIR and
# PREFIX together), as the list the install left there names it
# (packaging/install_manifest.cmake): the files, the list itself last, then
# the folders the install made, where they are empty, the prefix's own too
# (under a DESTDIR). Needs no build tree.
#   scripts/uninstall.sh ROOT
set -euo pipefail

root=${1:?usage: uninstall.sh ROOT}
# CORVALA_MANIFEST in packaging/CMakeLists.txt.
manifest=share/corvala/install_manifest.txt
if [[ ! -f $root/$manifest ]]; then
    echo "uninstall: nothing of Corvala's installed under $root (no $manifest)" >&2
    exit 1
fi

mapfile -t paths <"$root/$manifest"
for path in "${paths[@]}"; do
    if [[ -n $path && $path != */ && $path != "$manifest" ]]; then
        rm -fv "$root/$path"
    fi
done
rm -fv "$root/$manifest"
# Deepest first, as the list has them; "./" is ROOT itself, "./../" its parent.
for path in "${paths[@]}"; do
    folder=$(realpath -m -s "$root/$path")
    if [[ $path == */ && -d $folder ]]; then
        rmdir --ignore-fail-on-non-empty "$folder"
    fi
done
echo "uninstall: removed Corvala from $root"
