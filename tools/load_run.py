#!/usr/bin/env python3
"""Load run: the client against scanner-sim in a real terminal (tmux).

Runs the simulator with a large, busy market, the client in tmux pointed at
it, and reports the client's CPU use (user + system over wall time, from
/proc/PID/stat), its peak resident memory (VmHWM) and the delay from the
simulator sending a marked update to the mark's value showing on screen.
"""

import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

CLOCK_TICKS = os.sysconf("SC_CLK_TCK")
MARK_LINE = re.compile(r"^mark (\d+) (\d+)$")


def parse_args():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--protocol", choices=["ws", "quic"], default="ws")
    parser.add_argument("--build", default="build", help="build directory")
    parser.add_argument("--seconds", type=float, default=30)
    parser.add_argument("--symbols", type=int, default=10_000)
    parser.add_argument("--updates-per-second", type=float, default=20)
    parser.add_argument("--rows-per-update", type=int, default=500)
    parser.add_argument("--mark-every", type=int, default=20, help="one mark a second at 20/s")
    return parser.parse_args()


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    # utime and stime are fields 14 and 15 of the whole line.
    return (int(fields[11]) + int(fields[12])) / CLOCK_TICKS


def peak_rss_kib(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return 0


def wait_for(condition, timeout, what):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        result = condition()
        if result:
            return result
        time.sleep(0.01)
    sys.exit(f"timed out waiting for {what}")


class Tmux:
    def __init__(self):
        self.socket = f"scanner-load-{os.getpid()}"

    def run(self, *args, check=True):
        return subprocess.run(["tmux", "-L", self.socket, "-f", "/dev/null", *args],
                              check=check, capture_output=True, text=True)

    def screen(self):
        return self.run("capture-pane", "-p", "-t", "load").stdout

    def kill(self):
        self.run("kill-server", check=False)


def marked_value(screen):
    """The Last column of the ZZMARK row, as an integer, if the row is on screen."""
    for line in screen.splitlines():
        fields = line.replace("│", " ").split()
        if "ZZMARK" in fields:
            after = fields[fields.index("ZZMARK") + 1:]
            for field in after:
                try:
                    return int(float(field.replace(",", "")))
                except ValueError:
                    continue
    return None


def main():
    args = parse_args()
    program = os.path.join(args.build, "scanner-tui")
    simulator = os.path.join(args.build, "sim", "scanner-sim")
    for path in (program, simulator):
        if not os.access(path, os.X_OK):
            sys.exit(f"{path} not built")
    if shutil.which("tmux") is None:
        sys.exit("tmux is not installed")

    sim_command = [simulator, "--listen", "127.0.0.1", "--port", "0",
                   "--symbols", str(args.symbols),
                   "--updates-per-second", str(args.updates_per_second),
                   "--rows-per-update", str(args.rows_per_update),
                   "--mark-every", str(args.mark_every)]
    if args.protocol == "quic":
        sys.exit("--protocol quic: the simulator's QUIC side is not wired into this script yet")

    work = tempfile.mkdtemp(prefix="scanner-load-")
    sim_out = open(os.path.join(work, "sim.out"), "w+")
    sim = subprocess.Popen(sim_command, stdout=sim_out, text=True)
    tmux = Tmux()
    try:
        def listening():
            sim_out.seek(0)
            match = re.search(r"^listening on 127\.0\.0\.1:(\d+)$", sim_out.read(), re.M)
            return match.group(1) if match else None

        port = wait_for(listening, 10, "the simulator")
        url = f"ws://127.0.0.1:{port}/api/ws/scanner"
        tmux.run("new-session", "-d", "-s", "load", "-x", "160", "-y", "50",
                 f"exec {program} --url {url}")
        pane_pid = int(tmux.run("display-message", "-p", "-t", "load", "#{pane_pid}").stdout)
        wait_for(lambda: "Connected" in tmux.screen(), 15, "Connected")

        cpu_start, wall_start = cpu_seconds(pane_pid), time.monotonic()
        delays_ms = []
        seen_marks = 0
        last_value = None
        while time.monotonic() - wall_start < args.seconds:
            value = marked_value(tmux.screen())
            now_ns = time.monotonic_ns()
            if value is not None and value != last_value:
                last_value = value
                sim_out.seek(0)
                sent = {int(m.group(1)): int(m.group(2))
                        for m in map(MARK_LINE.match, sim_out.read().splitlines()) if m}
                if value in sent and value > seen_marks:
                    seen_marks = value
                    delays_ms.append((now_ns - sent[value]) / 1e6)
            time.sleep(0.002)
        wall = time.monotonic() - wall_start
        cpu = cpu_seconds(pane_pid) - cpu_start
        peak_mib = peak_rss_kib(pane_pid) / 1024
    finally:
        tmux.kill()
        sim.terminate()
        sim.wait(timeout=10)
        sim_out.close()
        shutil.rmtree(work, ignore_errors=True)

    cores = os.cpu_count()
    print(f"protocol {args.protocol}; {args.symbols} symbols, {args.updates_per_second:g} updates/s "
          f"of {args.rows_per_update} rows, {wall:.0f} s; machine: {cores} cores (nproc)")
    print(f"client CPU: {100 * cpu / wall:.1f}% of one core (goal <= 5%)")
    print(f"client peak RSS (VmHWM): {peak_mib:.1f} MiB (goal <= 40 MB)")
    if delays_ms:
        print(f"delay to screen over {len(delays_ms)} marks: median {statistics.median(delays_ms):.0f} ms, "
              f"max {max(delays_ms):.0f} ms (goal <= 150 ms)")
    else:
        print("delay to screen: no mark seen on screen")
    if len(delays_ms) < 20:
        print(f"note: {len(delays_ms)} samples; lengthen --seconds for at least 20")


if __name__ == "__main__":
    main()
