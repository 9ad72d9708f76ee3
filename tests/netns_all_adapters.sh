#!/usr/bin/env bash
# A PC with two adapters, each to a LAN of its own with simulated modules, and its default route
# through the first: a search to the default destination must list the modules of both LANs,
# and a module behind the second adapter must confirm a settings request. A third adapter goes
# to the first LAN again, so that its modules are heard twice and must be listed once. Everything
# lives in network namespaces made here and removed on exit, so that nothing reaches a real
# network.
# Needs root; exits 77 (skipped) with the reason where namespaces can't be made.
set -uo pipefail
cli=$1
sim=$2

fail() {
    echo "FAILED: $*"
    [ -f "$work/wire" ] && cat "$work/wire"
    exit 1
}

source "$(dirname "$0")/netns_common.sh"

id=$(($$ % 100000))
pc="qorvel-pc-$id"
lan1="qorvel-l1-$id"
lan2="qorvel-l2-$id"
work=$(mktemp -d)
pids=()

cleanup() {
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
    done
    for ns in "$pc" "$lan1" "$lan2"; do
        ip netns del "$ns" 2>/dev/null
    done
    rm -rf "$work"
}
trap cleanup EXIT

ip netns add "$pc" 2>"$work/err" || skip "cannot create a network namespace: $(cat "$work/err")"
ip netns add "$lan1" || exit 1
ip netns add "$lan2" || exit 1
# Adapter n: 10.211.n.0/24; adapters 1 and 3 go to LAN 1, adapter 2 to LAN 2.
for n in 1 2 3; do
    lan="qorvel-l$(( n == 2 ? 2 : 1 ))-$id"
    ip link add "qp$n-$id" netns "$pc" type veth peer name "ql$n-$id" netns "$lan" 2>"$work/err" ||
        skip "cannot create a veth pair: $(cat "$work/err")"
    ip -n "$pc" addr add "10.211.$n.1/24" dev "qp$n-$id"
    ip -n "$lan" addr add "10.211.$n.2/24" dev "ql$n-$id"
    ip -n "$pc" link set "qp$n-$id" up
    ip -n "$lan" link set "ql$n-$id" up
    ip -n "$lan" link set lo up
done
ip -n "$pc" link set lo up
# The routing table alone would send the limited broadcast out of adapter 1 only.
ip -n "$pc" route add default dev "qp1-$id"

# LAN 1 holds modules 02:AB:CD:00:00:01-03, LAN 2 02:AB:CD:00:00:65-67, so that which LAN
# answered is plain.
start_sim() { # namespace, first module, name
    ip netns exec "$1" "$sim" --bind 0.0.0.0 --port 4501 --modules 3 --first-module "$2" \
        --confirm-delay-ms 0 >"$work/$3.out" 2>&1 &
    pids+=($!)
    for _ in $(seq 50); do
        grep -q "modules on" "$work/$3.out" && return 0
        sleep 0.1
    done
    echo "simulator $3 did not start:"
    cat "$work/$3.out"
    exit 1
}
start_sim "$lan1" 0 lan1
start_sim "$lan2" 100 lan2

# No Qorvel.ini in the working directory: the defaults apply.
cd "$work"
ip netns exec "$pc" "$cli" adapters >"$work/adapters" || fail "qorvel-cli adapters failed"
cat "$work/adapters"
for n in 1 2 3; do
    grep -q "qp$n-$id  10.211.$n.1" "$work/adapters" || fail "adapter $n should be listed"
done

ip netns exec "$pc" "$cli" search --json --wire >"$work/out" 2>"$work/wire" ||
    fail "qorvel-cli search failed with $?"
grep "^sent to" "$work/wire"
for n in 1 2 3; do
    grep -q "sent to 255.255.255.255:4501 via qp$n-$id (10.211.$n.1) (56 bytes)" "$work/wire" ||
        fail "no request left by adapter $n"
done
found=$(grep -c '"Mac"' "$work/out")
[ "$found" -eq 6 ] || fail "expected 6 modules, found $found: $(cat "$work/out")"
[ "$(grep -c '"Mac":"02:AB:CD:00:00:01"' "$work/out")" -eq 1 ] ||
    fail "a module heard through two adapters must be listed once"
grep -q "^note: listed once 3 modules heard again through another adapter" "$work/wire" ||
    fail "--wire should say that repeated modules were listed once"
grep -q '"Mac":"02:AB:CD:00:00:01"' "$work/out" || fail "LAN 1's modules are missing"
grep -q '"Mac":"02:AB:CD:00:00:65"' "$work/out" || fail "LAN 2's modules are missing"
echo "6 modules of two LANs answered one search, LAN 1's heard twice and listed once"

# A module behind the second adapter, which the routing table alone never reaches.
ip netns exec "$pc" "$cli" set 02:AB:CD:00:00:66 LIp=192.0.2.77 --json >"$work/set" \
    2>"$work/wire" || fail "the module behind adapter 2 did not confirm ($?)"
grep -q '"LIp":"192.0.2.77"' "$work/set" || fail "the confirmation did not carry the new address"
echo "the module behind adapter 2 confirmed: $(cat "$work/set")"

# Turned off, the request goes the routing table's one way and finds LAN 1 only.
printf '[adm]\nAllAdapters=0\n' >"$work/Qorvel.ini"
ip netns exec "$pc" "$cli" search --json --wire >"$work/out" 2>"$work/wire" ||
    fail "qorvel-cli search with AllAdapters=0 failed"
[ "$(grep -c '^sent to' "$work/wire")" -eq 1 ] || fail "AllAdapters=0 should send one request"
found=$(grep -c '"Mac"' "$work/out")
[ "$found" -eq 3 ] || fail "AllAdapters=0: expected LAN 1's 3 modules, found $found"
echo "AllAdapters=0 sends one request and finds LAN 1's 3 modules"

# An adapter that refuses to send (here a firewall rule of the PC's own) costs only its LAN: the
# search goes on through the others.
if ! command -v nft >/dev/null; then
    echo "not tried: an adapter that refuses to send needs nft (package nftables)"
    exit 0
fi
rm -f "$work/Qorvel.ini"
ip netns exec "$pc" nft -f - <<NFT || fail "cannot add the firewall rule"
table inet qorvel {
    chain out {
        type filter hook output priority 0;
        oifname "qp2-$id" drop
    }
}
NFT
ip netns exec "$pc" "$cli" search --json --wire >"$work/out" 2>"$work/wire" ||
    fail "qorvel-cli search with one adapter refusing failed with $?"
grep "^note:" "$work/wire"
grep -q "^note: could not send by qp2-$id (10.211.2.1): " "$work/wire" ||
    fail "--wire should name the adapter that could not send"
found=$(grep -c '"Mac"' "$work/out")
[ "$found" -eq 3 ] || fail "with adapter 2 refusing: expected LAN 1's 3 modules, found $found"
echo "with adapter 2 refusing to send, the search still finds LAN 1's 3 modules"
