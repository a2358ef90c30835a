#!/bin/bash
# netns.sh up [CPUS] | down: a network namespace "orvane-bots" joined to this
# host by a veth pair, 10.77.0.1 here and 10.77.0.2 there, for the load
# driver's --netns orvane-bots --host 10.77.0.1. The bots' end receives on a
# kernel thread of its own (threaded NAPI), pinned to CPUS when given, and
# polled the way a network card moderates its interrupts, as their own host
# would, so the server's sends no longer carry the delivery into the bots'
# sockets the way loopback makes them. Needs root and ethtool.
set -euo pipefail
ns=orvane-bots
case "${1:-}" in
up)
    command -v ethtool >/dev/null || { echo "netns.sh needs ethtool (apt-get install ethtool)" >&2; exit 1; }
    ip netns add "$ns"
    ip link add orvane-h type veth peer name orvane-b netns "$ns"
    ip addr add 10.77.0.1/24 dev orvane-h
    # From a sender with TSO on, veth hands TCP to the peer's backlog, run
    # inside the send, and not to the peer's receive thread.
    ethtool -K orvane-h tso off >/dev/null
    # Without a queue veth drops what its peer's receive ring cannot take (the
    # tick's flush to a thousand sockets overfills it); a queue holds the sender
    # back instead, as a network card's does.
    tc qdisc replace dev orvane-h root pfifo_fast
    ip link set orvane-h up
    ip netns exec "$ns" ip addr add 10.77.0.2/24 dev orvane-b
    ip netns exec "$ns" ethtool -K orvane-b gro on >/dev/null
    ip netns exec "$ns" tc qdisc replace dev orvane-b root pfifo_fast
    ip netns exec "$ns" ip link set orvane-b up
    ip netns exec "$ns" ip link set lo up
    ip netns exec "$ns" sh -c 'echo 1 > /sys/class/net/orvane-b/threaded'
    # A host's network card holds its receive interrupt a while (50 us here)
    # and takes what came meanwhile in one poll; without it each of the
    # server's sends, and each ACK it sends, wakes the bots' receive thread.
    ip netns exec "$ns" sh -c 'echo 50000 > /sys/class/net/orvane-b/gro_flush_timeout;
        echo 1 > /sys/class/net/orvane-b/napi_defer_hard_irqs'
    if [ -n "${2:-}" ]; then
        for pid in $(pgrep '^napi/orvane-b'); do taskset -p -c "$2" "$pid" >/dev/null; done
    fi
    ;;
down)
    ip link del orvane-h 2>/dev/null || true
    ip netns del "$ns" 2>/dev/null || true
    ;;
*)
    echo "usage: $0 up [CPUS] | down" >&2
    exit 2
    ;;
esac
