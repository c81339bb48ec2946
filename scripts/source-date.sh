# Sourced by the scripts that make release files (scripts/windows.sh,
# scripts/package.sh, scripts/dist.sh): the one date every file of a release
# carries, SOURCE_DATE_EPOCH as reproducible builds define it, so that two
# builds of one commit, wherever and whenever made, give the same bytes. It
# is the commit's date, or outside a git checkout the release's date; one
# set by the caller is kept. Files are dated in UTC, and made with the umask
# 022, whatever the caller's, since archives keep their files' modes.
if [[ -z ${SOURCE_DATE_EPOCH:-} ]]; then
    SOURCE_DATE_EPOCH=$(git log -1 --format=%ct 2>/dev/null ||
        date -u -d "$(sed -n 's/^set(CORVALA_RELEASE_DATE \(.*\))$/\1/p' CMakeLists.txt)" +%s)
fi
export SOURCE_DATE_EPOCH TZ=UTC
umask 022
