#!/usr/bin/env bash
# Peak memory of qorvel-cli search --json under a 6 s flood of 60 KB datagrams while its output
# pipe is not drained, as a broken device and a stalled consumer would make it. Loopback only.
# Usage: bench/flood_memory.sh QORVEL_CLI QORVEL_SIM
cli=$1; sim=$2
work=$(mktemp -d); cd "$work"
"$sim" --port 0 --port-file port --modules 1000 --flood-ms 6000 --flood-bytes 60000 >/dev/null 2>&1 &
simpid=$!
for _ in $(seq 50); do [ -s port ] && break; sleep 0.1; done
port=$(cat port)
( "$cli" search --json --ip 127.0.0.1 --port "$port" & echo $! > clipid; wait ) | (sleep 8; cat >/dev/null) &
pipeline=$!
sleep 0.5
pid=$(cat clipid)
peak=0
while kill -0 "$pid" 2>/dev/null; do
    hwm=$(awk '/VmHWM/ {print $2}' /proc/$pid/status 2>/dev/null)
    [ -n "$hwm" ] && peak=$hwm
    sleep 0.2
done
wait $pipeline
kill $simpid; wait $simpid 2>/dev/null
echo "peak resident memory of qorvel-cli: $((peak / 1024)) MiB"
rm -rf "$work"
