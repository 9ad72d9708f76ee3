#!/usr/bin/env bash
# With no settings file, requests go to 255.255.255.255 port 4501. That is tried for real, but
# only between two network namespaces made here and removed on exit, so that nothing reaches a
# real network. Needs root; exits 77 (skipped) with the reason where namespaces can't be made.
set -uo pipefail
cli=$1
sim=$2

source "$(dirname "$0")/netns_common.sh"

id=$(($$ % 100000))
nsA="qorvel-a-$id"
nsB="qorvel-b-$id"
vethA="qva$id"
vethB="qvb$id"
work=$(mktemp -d)
simPid=

cleanup() {
    [ -n "$simPid" ] && kill "$simPid" 2>/dev/null && wait "$simPid" 2>/dev/null
    ip netns del "$nsA" 2>/dev/null
    ip netns del "$nsB" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

ip netns add "$nsA" 2>"$work/err" || skip "cannot create a network namespace: $(cat "$work/err")"
ip netns add "$nsB" || exit 1
ip link add "$vethA" netns "$nsA" type veth peer name "$vethB" netns "$nsB" 2>"$work/err" ||
    skip "cannot create a veth pair: $(cat "$work/err")"
ip -n "$nsA" addr add 10.201.0.1/24 dev "$vethA"
ip -n "$nsB" addr add 10.201.0.2/24 dev "$vethB"
for ns in "$nsA" "$nsB"; do
    ip -n "$ns" link set lo up
done
ip -n "$nsA" link set "$vethA" up
ip -n "$nsB" link set "$vethB" up
# The limited broadcast leaves by the default route, which here is the veth pair alone.
ip -n "$nsA" route add default dev "$vethA"

ip netns exec "$nsB" "$sim" --bind 0.0.0.0 --port 4501 --modules 3 >"$work/sim.out" 2>&1 &
simPid=$!
for _ in $(seq 50); do
    grep -q "modules on" "$work/sim.out" && break
    sleep 0.1
done
grep -q "modules on" "$work/sim.out" || { echo "simulator did not start:"; cat "$work/sim.out"; exit 1; }

# No Qorvel.ini in the working directory: the defaults apply.
cd "$work"
ip netns exec "$nsA" "$cli" search --json --wire >"$work/out" 2>"$work/wire"
status=$?
cat "$work/out"
if [ $status -ne 0 ]; then
    echo "qorvel-cli failed with $status"; cat "$work/wire"; exit 1
fi
grep -q "sent to 255.255.255.255:4501 .*(56 bytes)" "$work/wire" || {
    echo "the request did not go to the default destination:"; cat "$work/wire"; exit 1
}
found=$(grep -c '"Mac"' "$work/out")
if [ "$found" -ne 3 ]; then
    echo "expected 3 modules, found $found"; cat "$work/wire"; exit 1
fi
grep -q "received from 10.201.0.2:4501" "$work/wire" || { echo "answers came from elsewhere"; exit 1; }
echo "3 modules answered the default broadcast inside the namespaces"
