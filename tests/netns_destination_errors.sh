#!/usr/bin/env bash
# qorvel-cli says what is wrong with a destination and exits with status 4: a name that
# resolves to nothing, an address it cannot send to. Both are tried in a network namespace made
# here with loopback alone, and a resolver that asks only that loopback, so that no lookup and
# no request can leave the machine. Needs root; exits 77 (skipped) with the reason otherwise.
set -uo pipefail
cli=$1

fail() {
    echo "FAILED: $*"
    exit 1
}

source "$(dirname "$0")/netns_common.sh"

ns="qorvel-lo-$$"
work=$(mktemp -d)
cleanup() {
    ip netns del "$ns" 2>/dev/null
    rm -rf "/etc/netns/$ns" "$work"
}
trap cleanup EXIT

ip netns add "$ns" 2>"$work/err" || skip "cannot create a network namespace: $(cat "$work/err")"
ip -n "$ns" link set lo up
# ip netns exec puts this file over /etc/resolv.conf: the only name server is the namespace's
# own loopback, where nothing answers.
mkdir -p "/etc/netns/$ns"
echo "nameserver 127.0.0.1" >"/etc/netns/$ns/resolv.conf"
cd "$work"

expect_status_4() { # what, cli arguments...
    local what=$1
    shift
    ip netns exec "$ns" "$cli" "$@" >"$work/out" 2>"$work/err"
    local status=$?
    echo "qorvel-cli $*: exit $status: $(cat "$work/err")"
    [ $status -eq 4 ] || fail "$what: expected exit status 4, got $status"
    [ -s "$work/out" ] && fail "$what: printed modules: $(cat "$work/out")"
    return 0
}

expect_status_4 "a name of nothing" search --ip modules.invalid
grep -q '"modules.invalid" is not an address, and no host has that name' "$work/err" ||
    fail "the message should name the destination"
expect_status_4 "an address without a route" search --ip 192.0.2.1
grep -q "cannot send to 192.0.2.1:4501" "$work/err" || fail "the message should say where"
expect_status_4 "set to a name of nothing" set 02:AB:CD:00:00:01 Port1=1 --ip modules.invalid
# No adapter can carry the limited broadcast, and the routing table has no way for it either.
expect_status_4 "the broadcast without any adapter" search
echo "every failing destination gave exit status 4 with its reason"
