#!/usr/bin/env bash
# scripts/install-deps.sh against a busy package manager: while another
# process holds dpkg's frontend lock (tests/packaging/lock_holder), it must
# wait, saying so through apt, and go on once the lock is free, instead of
# failing at once. Every package of one set is made to look missing (a
# dpkg-query that knows nothing, first on the PATH) so that apt really runs;
# with --no-upgrade it leaves what is installed as it is. Needs root or sudo
# and apt's package lists (apt-get update goes to the network).
#   tests/packaging/lock_test.sh LOCK_HOLDER   (part of `make check-package`)
set -euo pipefail
cd "$(dirname "$0")/../.."

holder=$(realpath "$1")
LOCK=/var/lib/dpkg/lock-frontend
sudo=()
[[ $(id -u) -eq 0 ]] || sudo=(sudo)
scratch=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do "${sudo[@]}" kill "$pid" 2>/dev/null || true; done
    rm -rf "$scratch"
}
trap cleanup EXIT
printf '#!/bin/sh\nexit 1\n' >"$scratch/dpkg-query"
chmod 755 "$scratch" "$scratch/dpkg-query"

# Held far longer than needed, and let go below once apt is seen waiting.
# Taking it may itself wait for an apt run of someone else's to end.
"${sudo[@]}" "$holder" "$LOCK" 600 >"$scratch/holder.log" &
pids+=($!)
for _ in $(seq 3000); do
    grep -q held "$scratch/holder.log" && break
    sleep 0.1
done
grep -q held "$scratch/holder.log" || { echo "lock_test: did not get $LOCK within 5 minutes" >&2; exit 1; }

"${sudo[@]}" env PATH="$scratch:$PATH" scripts/install-deps.sh desktop >"$scratch/deps.log" 2>&1 &
deps=$!
pids+=("$deps")
waited=0
for _ in $(seq 1200); do
    grep -q "Could not get lock $LOCK" "$scratch/deps.log" && { waited=1; break; }
    kill -0 "$deps" 2>/dev/null || break
    sleep 0.1
done
if [[ $waited -eq 0 ]]; then
    cat "$scratch/deps.log" >&2
    echo "lock_test: install-deps did not wait for the lock" >&2
    exit 1
fi
sleep 3
kill -0 "$deps" 2>/dev/null || { cat "$scratch/deps.log" >&2; echo "lock_test: install-deps gave up while the lock was held" >&2; exit 1; }
"${sudo[@]}" kill "${pids[0]}"
status=0
wait "$deps" || status=$?
grep -m1 "Could not get lock" "$scratch/deps.log"
tail -n 2 "$scratch/deps.log"
if [[ $status -ne 0 ]]; then
    echo "lock_test: install-deps failed (status $status) after the lock was let go" >&2
    exit 1
fi
echo "lock_test: install-deps waited for the lock and went on once it was free"
