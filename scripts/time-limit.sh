#!/usr/bin/env bash
# Runs a test script or program with a time limit, so that a hung one fails
# within minutes and says so, instead of waiting for someone to notice:
#   scripts/time-limit.sh SECONDS COMMAND [ARG...]
# Exits with COMMAND's status. Should COMMAND still run after SECONDS, ends
# it and everything it started (SIGTERM, then SIGKILL 10 s later), prints
#   time-limit: COMMAND still running after SECONDS s; ending it
# on standard error and exits with 124. Ctrl-C and SIGTERM given to this
# script end COMMAND and everything it started too, and then this script.
set -u
limit=$1
shift
# The command leads a session of its own, so that it and all it starts can
# be ended as one process group, and so that, no longer in the terminal's
# foreground, it may still set the terminal's modes (apt does) without being
# stopped. The terminal's Ctrl-C no longer reaches it, so the traps pass it
# on, as SIGTERM: a background command of a script ignores SIGINT. (Started
# in the background of a script, the command is no group leader, so setsid
# runs it as the same process: its pid is the new group's.) It reads no
# input.
setsid "$@" </dev/null &
child=$!
caught=
for signal in INT TERM HUP; do
    trap "caught=$signal; kill -TERM -- -\$child 2>/dev/null" "$signal"
done
timed_out=0
kill_at=0
while kill -0 "$child" 2>/dev/null; do
    if [[ $timed_out -eq 0 && $SECONDS -ge $limit ]]; then
        echo "time-limit: $* still running after $limit s; ending it" >&2
        timed_out=1
        kill_at=$((SECONDS + 10))
        kill -TERM -- -"$child" 2>/dev/null
    elif [[ $timed_out -eq 1 && $SECONDS -ge $kill_at ]]; then
        kill -KILL -- -"$child" 2>/dev/null
    fi
    # In the background, so that a trap need not wait for it.
    sleep 1 &
    wait $!
done
wait "$child"
status=$?
# Ended by a signal, this script ends by it too, so that a caller such as a
# loop in a script stops as well.
if [[ -n $caught ]]; then
    trap - "$caught"
    kill -"$caught" $$
fi
[[ $timed_out -eq 0 ]] || exit 124
exit "$status"
