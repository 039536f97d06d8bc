#!/usr/bin/env python3
"""Input cost run: the client's CPU use when idle and while the mouse wheel spins.

Runs scanner-sim with a large market and no traffic, and each given client
binary on a pseudo-terminal of its own, connected to it. For each it reports
CPU use (user + system over wall time, from /proc/PID/stat) first with no
input at all, then while SGR wheel reports are written to its terminal at a
fast spin's rate. The clients run one after the other on the same market, so
their figures are comparable; the load average is printed beside them.

usage: input_cpu_run.py [--seconds N] [--wheel-per-second N] SIMULATOR CLIENT...
"""

import argparse
import fcntl
import os
import re
import select
import struct
import subprocess
import sys
import termios
import threading
import time

CLOCK_TICKS = os.sysconf("SC_CLK_TCK")
COLUMNS, ROWS = 120, 40


def parse_args():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("simulator")
    parser.add_argument("clients", nargs="+")
    parser.add_argument("--symbols", type=int, default=10_000)
    parser.add_argument("--seconds", type=float, default=20)
    parser.add_argument("--wheel-per-second", type=float, default=200)
    return parser.parse_args()


def start_simulator(path, symbols):
    sim = subprocess.Popen([path, "--listen", "127.0.0.1", "--port", "0", "--symbols",
                            str(symbols), "--updates-per-second", "0"],
                           stdout=subprocess.PIPE, text=True)
    line = sim.stdout.readline()
    port = re.search(r"listening on 127\.0\.0\.1:(\d+)", line)
    if not port:
        sim.kill()
        sys.exit(f"the simulator said: {line!r}")
    return sim, port.group(1)


class Client:
    """A client on a pseudo-terminal whose output is read and thrown away."""

    def __init__(self, path, url):
        ours, theirs = os.openpty()
        fcntl.ioctl(theirs, termios.TIOCSWINSZ, struct.pack("HHHH", ROWS, COLUMNS, 0, 0))
        self.pid = os.fork()
        if self.pid == 0:
            os.close(ours)
            os.setsid()
            fcntl.ioctl(theirs, termios.TIOCSCTTY, 0)
            for fd in (0, 1, 2):
                os.dup2(theirs, fd)
            os.execv(path, [path, "--url", url])
        os.close(theirs)
        self.fd = ours
        self.screen_bytes = 0
        self.running = True
        self.reader = threading.Thread(target=self._drain, daemon=True)
        self.reader.start()

    def _drain(self):
        while self.running:
            if select.select([self.fd], [], [], 0.1)[0]:
                try:
                    self.screen_bytes += len(os.read(self.fd, 65536))
                except OSError:
                    return

    def cpu_seconds(self):
        with open(f"/proc/{self.pid}/stat") as stat:
            fields = stat.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / CLOCK_TICKS  # utime, stime

    def cpu_share(self, seconds, during=None):
        """CPU use over `seconds` of wall time, running `during(deadline)` meanwhile."""
        start_cpu, start = self.cpu_seconds(), time.monotonic()
        deadline = start + seconds
        if during:
            during(deadline)
        time.sleep(max(0.0, deadline - time.monotonic()))
        return (self.cpu_seconds() - start_cpu) / (time.monotonic() - start)

    def spin_wheel(self, per_second):
        def spin(deadline):
            interval, n = 1.0 / per_second, 0
            next_at = time.monotonic()
            while next_at < deadline:
                button = 64 + (n // 20) % 2  # twenty steps down, twenty up
                os.write(self.fd, f"\x1b[<{button};60;20M".encode())
                n += 1
                next_at += interval
                time.sleep(max(0.0, next_at - time.monotonic()))
        return spin

    def stop(self):
        os.write(self.fd, b"q")
        for _ in range(50):
            if os.waitpid(self.pid, os.WNOHANG)[0]:
                break
            time.sleep(0.1)
        else:
            os.kill(self.pid, 9)
            os.waitpid(self.pid, 0)
        self.running = False
        self.reader.join()
        os.close(self.fd)


def main():
    args = parse_args()
    sim, port = start_simulator(args.simulator, args.symbols)
    url = f"ws://127.0.0.1:{port}/api/ws/scanner"
    try:
        print(f"{args.symbols} symbols, no feed traffic; {os.cpu_count()} cores; "
              f"{args.seconds:g} s a figure; wheel at {args.wheel_per_second:g} reports/s")
        for path in args.clients:
            client = Client(path, url)
            try:
                time.sleep(3)  # connected, snapshot applied, first frames drawn
                idle = client.cpu_share(args.seconds)
                wheel = client.cpu_share(args.seconds, client.spin_wheel(args.wheel_per_second))
            finally:
                client.stop()
            load = os.getloadavg()[0]
            print(f"{path}: idle {idle:.2%} of a core, wheel {wheel:.2%}; "
                  f"load average {load:.2f}")
    finally:
        sim.terminate()
        sim.wait()


if __name__ == "__main__":
    main()
