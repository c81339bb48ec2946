#!/usr/bin/env bash
# Runs a test script or program with a time limit, so that a hung one fails
# within minutes and says so, instead of waiting for someone to notice:
#   scripts/time-limit.sh SECONDS COMMAND [ARG...]
# Exits with COMMAND's status. Should COMMAND still run after SECONDS, ends
# it and everything it started (SIGTERM, then SIGKILL 10 s later), prints
#   time-limit: COMMAND still running after SECONDS s; ended it
# on standard error and exits with 124. Ctrl-C and SIGTERM given to this
# script end COMMAND and everything it started too.
set -u
limit=$1
shift
# timeout runs the command in a process group of its own, which it ends as
# a whole. That group misses the terminal's Ctrl-C, so the traps pass it on;
# a trap ends `wait` early, so it waits again until the command is gone.
timeout --kill-after=10 "$limit" "$@" &
child=$!
caught=
for signal in INT TERM HUP; do
    trap "caught=$signal; kill -$signal \"\$child\" 2>/dev/null" "$signal"
done
wait "$child"
while kill -0 "$child" 2>/dev/null; do
    wait "$child"
done
wait "$child"
status=$?
# Ended by a signal, this script ends by it too, so that a caller such as a
# loop in a script stops as well.
if [[ -n $caught ]]; then
    trap - "$caught"
    kill -"$caught" $$
fi
# 124: ended by SIGTERM; 137: it took SIGKILL.
if [[ $status -eq 124 || ($status -eq 137 && $SECONDS -ge $limit) ]]; then
    echo "time-limit: $* still running after $limit s; ended it" >&2
    exit 124
fi
exit "$status"
