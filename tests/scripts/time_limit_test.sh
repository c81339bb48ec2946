#!/usr/bin/env bash
# scripts/time-limit.sh on a table of commands: one that fails, one that hangs
# with children of its own, and one that outlives its limit. Each case says
# what time-limit must then do: pass the command's status on, or end the
# command and all it started and exit with 124, saying so. Each case's
# bound on its run is a hang guard, far above the limit and the 10 s that
# time-limit gives a command after SIGTERM.
#   tests/scripts/time_limit_test.sh
set -u
here=$(cd "$(dirname "$0")" && pwd)
limit_script=$here/../../scripts/time-limit.sh
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0

# Running, or stopped: not gone, nor a zombie waiting for a parent to
# collect it (where no init reaps orphans, as in a container).
alive() {
    local state
    state=$(ps -o stat= -p "$1" 2>/dev/null)
    [[ -n $state && $state != Z* ]]
}

fail() {
    echo "FAIL $name: $*" >&2
    failures=$((failures + 1))
}

# check NAME LIMIT WANT_STATUS WANT_MESSAGE COMMAND...
# The command may write the pids of what it starts to $PIDS; each must be
# gone once time-limit has returned.
check() {
    name=$1 limit=$2 want_status=$3 want_message=$4
    shift 4
    local pids=$scratch/$name.pids err=$scratch/$name.err
    : >"$pids"
    local start=$SECONDS
    PIDS=$pids timeout -s KILL 40 "$limit_script" "$limit" "$@" 2>"$err"
    local status=$? took=$((SECONDS - start))
    [[ $status -eq $want_status ]] || fail "exit status $status, not $want_status"
    if [[ $want_message == yes ]]; then
        grep -q "^time-limit: .* still running after $limit s; ending it$" "$err" ||
            fail "no line saying it was ended: $(cat "$err")"
    elif grep -q '^time-limit:' "$err"; then
        fail "said it ended a command that ended by itself: $(cat "$err")"
    fi
    [[ $took -lt 30 ]] || fail "took $took s for a limit of $limit s"
    local pid
    while read -r pid; do
        if alive "$pid"; then
            fail "left process $pid running"
            kill -KILL "$pid" 2>/dev/null
        fi
    done <"$pids"
}

check passing 20 0 no sh -c 'exit 0'
check failing 20 3 no sh -c 'exit 3'
check hung-with-children 2 124 yes \
    sh -c 'sleep 300 & echo $! >>"$PIDS"; sleep 300 & echo $! >>"$PIDS"; wait'
check outlives-the-limit 2 124 yes sh -c 'echo $$ >>"$PIDS"; exec sleep 300'
# A command that stops for SIGTERM only once it is done: ended by SIGKILL.
check deaf-to-sigterm 1 124 yes sh -c 'trap "" TERM; echo $$ >>"$PIDS"; while :; do sleep 1; done'

if [[ $failures -gt 0 ]]; then
    echo "time_limit_test: $failures failed" >&2
    exit 1
fi
echo "time_limit_test: all cases passed"
