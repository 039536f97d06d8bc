#!/usr/bin/env bash
# The simulator as a server under load that a real tool must bear: at its
# descriptor limit, with many idle connections, it neither spins nor stays
# stuck (idle connections are closed after the handshake deadline and a
# viewer gets in again); and a market whose snapshot is larger than 16 MiB
# is recorded whole.
#
# usage: sim_limits.sh SIMULATOR
set -euo pipefail

SIMULATOR=$(realpath "$1")
E2E_NAME=sim_limits
source "$(dirname "$0")/lib.sh"
RECORD_PID=
cleanup() {
  # A failure status here must not end the cleanup before the simulator stops.
  [ -n "$RECORD_PID" ] && kill "$RECORD_PID" 2>/dev/null && wait "$RECORD_PID" 2>/dev/null || true
  e2e_cleanup
}
trap cleanup EXIT

# larger_than FILE BYTES: FILE exists and holds more than BYTES.
larger_than() { [ "$(stat -c %s "$1" 2>/dev/null || echo 0)" -gt "$2" ]; }

# At the descriptor limit: 40 descriptors, 80 idle connections.
: >"$WORK/sim.out"
prlimit --nofile=40:40 "$SIMULATOR" --listen 127.0.0.1 --symbols 100 >"$WORK/sim.out" \
  2>"$WORK/sim.err" &
SIM_PID=$!
until_true "$WAIT_SECONDS" "the simulator to listen" sim_port_known tcp
PORT=$(sim_port tcp)
python3 - "$PORT" "$SIM_PID" "$(getconf CLK_TCK)" <<'CHECK' || fail "the server at its descriptor limit"
import socket, sys, time
port, pid, ticks_per_second = int(sys.argv[1]), sys.argv[2], int(sys.argv[3])

def cpu_seconds():
    fields = open(f"/proc/{pid}/stat").read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / ticks_per_second

HANDSHAKE = (b"GET /api/ws/scanner HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\n"
             b"Connection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
             b"Sec-WebSocket-Version: 13\r\n\r\n")

def served():
    viewer = socket.create_connection(("127.0.0.1", port), timeout=10)
    viewer.sendall(HANDSHAKE)
    return viewer.recv(12).startswith(b"HTTP/1.1 101")

# One viewer first, as a server in use has had: a sanitizer build looks a
# type up through a descriptor of its own the first time it checks it.
served()
time.sleep(1)
idle = [socket.create_connection(("127.0.0.1", port)) for _ in range(80)]
time.sleep(0.5)
start_cpu, start = cpu_seconds(), time.monotonic()
time.sleep(2)
share = (cpu_seconds() - start_cpu) / (time.monotonic() - start)
print(f"CPU at the descriptor limit: {share:.2f} of a core")
if share > 0.25:
    sys.exit("the accept loop spins")

# The handshake deadline closes the idle connections, the waiting ones too.
deadline = time.monotonic() + 25
closed = 0
for connection in idle:
    connection.settimeout(max(0.1, deadline - time.monotonic()))
    try:
        closed += connection.recv(1) == b""
    except (socket.timeout, ConnectionResetError):
        pass
    connection.close()
print(f"{closed} of {len(idle)} idle connections closed by the server")
if closed < len(idle) // 2:
    sys.exit("idle connections stay open")

if not served():
    sys.exit("a viewer is not served after the idle connections went")
CHECK
stop_sim

# A snapshot of 80,000 symbols (about 17 MB) is recorded whole.
start_sim --symbols 80000 --updates-per-second 1 --rows-per-update 10
"$SIMULATOR" record --url "ws://127.0.0.1:$(sim_port tcp)/api/ws/scanner" --out "$WORK/big.rec" \
  2>"$WORK/record.err" &
RECORD_PID=$!
until_true 60 "the snapshot in the recording" larger_than "$WORK/big.rec" 1000000
sleep 2
kill -TERM "$RECORD_PID"
status=0
wait "$RECORD_PID" || status=$?
RECORD_PID=
[ "$status" = 0 ] || fail "the recorder ended with status $status: $(cat "$WORK/record.err")"
stop_sim
"$SIMULATOR" dump "$WORK/big.rec" >"$WORK/big.txt" || fail "the recording does not read"
longest=$(awk '/^\+[0-9.]+ message / { if (length($0) > n) n = length($0) } END { print n + 0 }' "$WORK/big.txt")
[ "$longest" -gt 16777216 ] || fail "no message over 16 MiB in the recording (longest: $longest)"
echo "PASS"
