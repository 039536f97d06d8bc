#!/usr/bin/env python3
"""Load run: the client against scanner-sim in a real terminal (tmux).

Runs the simulator with a large, busy market, the client in tmux pointed at
it, and reports the client's CPU use (user + system over wall time, from
/proc/PID/stat), its peak resident memory (VmHWM) and the delay from the
simulator sending a marked update to the mark's value showing on screen.

QUIC needs TLS: the simulator serves it with the build tree's test server
certificate, and the client is scanner-tui-testca, the test build of the
program that trusts the test CA which issued it. `--protocol both` runs
WebSocket then QUIC back to back with the same settings and the same program
(scanner-tui-testca) and prints the ratios QUIC / WebSocket; `--protocol wss`
shows how much of the difference is TLS alone.

The measured seconds start once the whole market is on screen (the header
counts at least 99% of --symbols) and a second has passed, for every
protocol alike: the first snapshot's decoding and the memory it first
touches are a one-off, and "Connected" shows before the snapshot arrives.
Over QUIC a feed message is at most 2,000,000 bytes, so a market whose
snapshot is larger (10,000 symbols make about 2.2 MB) loses the snapshot
and fills from the updates instead, which takes a few seconds.

`--updates-per-second 0` measures the idle client: connected, the market
loaded once, no traffic (no marks either, so no delay figure). `--perf FILE`
records a call-graph profile of the client (`perf record --call-graph dwarf`: the
program keeps no frame pointers) over the
measured seconds.

The floor: what the client's own parts cost for the same second, from the
project's benches run in the same session just before the load: per update,
decoding and storing it (`feed_cycle`) and receiving its bytes over loopback
TCP (`receive`); per frame, composing and comparing the 160x50 screen
(`ui_frame_160x50_*`), ten frames a second; and for each of those, the wake-up
of the thread that waited for it (`wake_up`: a wait that times out, alone).
Each is measured warm (the same work again at once) and after the sleep that
the client's thread has before it; the run prints both beside the client's
CPU, with the ratios, for the standard market (10,000 symbols, 500-row
updates) only: the benches measure that market. `--no-floor` skips them.
"""

import argparse
import dataclasses
import glob
import json
import os
import re
import shlex
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

CLOCK_TICKS = os.sysconf("SC_CLK_TCK")
MARK_LINE = re.compile(r"^mark (\d+) (\d+)$")
# The header's count of priced symbols.
SYMBOL_COUNT = re.compile(r"Connected\s+│\s+([\d,]+) symbols")
# The share of the market that counts as all of it on screen.
MARKET_SHOWN_SHARE = 0.99
SETTLE_SECONDS = 1.0

# Client CPU goals, of one core: the standard load by protocol, the idle
# client, and ten times the symbols at the same update rate.
CPU_GOALS = {"ws": 0.02, "wss": 0.025, "quic": 0.024}
IDLE_CPU_GOAL = 0.003
LARGE_MARKET_SYMBOLS = 100_000
LARGE_MARKET_CPU_GOAL = 0.06
PEAK_GOAL_BYTES = 40_000_000
DELAY_GOAL_MS = 150
QUIC_CPU_RATIO_GOAL = 1.2

# The floor's benches, the market they measure, and the client's frame rate
# (one frame every 100 ms event wait). Each part twice: warm (the same work
# again at once), and after the sleep that the client's thread has before it
# (50 ms between updates, 100 ms between idle frames), which on a virtual
# machine finds the caches and the rest of the processor's state cold.
FLOOR_BENCHES = {
    "decode and store an update": ("feed_cycle/update_500_rows/ours",
                                   "feed_cycle/update_500_rows_after_sleep/ours/iterations:80"),
    "receive an update's bytes": ("receive/update_500_rows/loopback_tcp",
                                  "receive/update_500_rows_after_sleep/loopback_tcp/iterations:80"),
    "compose and compare a frame": ("ui_frame_160x50_warm_volume_10000/ours",
                                    "ui_frame_160x50_after_sleep_volume_10000/ours/iterations:40"),
}
# A wait that times out, alone: what each wake-up costs a thread, the same
# warm or not. The client wakes at least once per frame and once per update.
WAKE_BENCH = "wake_up/after_100ms_wait/iterations:20"
FLOOR_SYMBOLS = 10_000
FLOOR_ROWS_PER_UPDATE = 500
FRAMES_PER_SECOND = 10
FLOOR_RATIO_GOAL = 1.5
IDLE_MAIN_THREAD_GOAL_MS = 1.5
FRAME_RATIO_GOAL = 1.5


def parse_args():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--protocol", choices=["ws", "wss", "quic", "both"], default="ws",
                        help="both: ws, then quic; wss, like quic, runs the test build over TLS")
    parser.add_argument("--build", default="build", help="build directory")
    parser.add_argument("--seconds", type=float, default=30)
    parser.add_argument("--symbols", type=int, default=10_000)
    parser.add_argument("--updates-per-second", type=float, default=20)
    parser.add_argument("--rows-per-update", type=int, default=500)
    parser.add_argument("--mark-every", type=int, default=20, help="one mark a second at 20/s")
    parser.add_argument("--perf", metavar="FILE",
                        help="record the client with `perf record --call-graph dwarf` into FILE meanwhile")
    parser.add_argument("--no-floor", action="store_true",
                        help="skip the benches that give the floor of the client's CPU")
    parser.add_argument("--strace", metavar="FILE",
                        help="count the client's system calls (`strace -c -f`, every thread) over the "
                             "measured seconds into FILE; the tracing itself costs CPU, so read the counts, "
                             "not the CPU figure, of such a run")
    return parser.parse_args()


@dataclasses.dataclass
class Paths:
    program: str  # scanner-tui, for a WebSocket-only run
    testca_program: str  # scanner-tui-testca: trusts the test CA
    simulator: str
    server_cert: str  # issued by the test CA for 127.0.0.1
    server_key: str
    bench: str  # scanner_bench, for the floor

    @classmethod
    def in_build(cls, build):
        e2e = os.path.join(build, "tests", "e2e")
        return cls(bench=os.path.join(build, "bench", "scanner_bench"),
                   program=os.path.join(build, "scanner-tui"),
                   testca_program=os.path.join(e2e, "scanner-tui-testca"),
                   simulator=os.path.join(build, "sim", "scanner-sim"),
                   server_cert=os.path.join(e2e, "testca", "server.pem"),
                   server_key=os.path.join(e2e, "testca", "server.key"))


@dataclasses.dataclass
class Result:
    protocol: str
    program: str
    wall: float
    cpu: float  # client CPU seconds over the measured wall time
    cpu_scheduler: float | None  # the same from the scheduler's nanoseconds, where it counts them
    threads: dict  # thread id: (seconds on a CPU, times put on one) over the measured seconds
    pid: int  # the client's, which is also its main thread's id
    simulator_cpu: float
    peak_kib: int
    delays_ms: list
    load_before: tuple
    load_after: tuple

    @property
    def cpu_share(self):
        return self.cpu / self.wall

    @property
    def peak_bytes(self):
        return self.peak_kib * 1024


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    # utime and stime are fields 14 and 15 of the whole line.
    return (int(fields[11]) + int(fields[12])) / CLOCK_TICKS


def scheduler_by_thread(pid):
    """Per thread id: seconds on a CPU and the number of times it was put on
    one, from the scheduler's own counts (/proc/PID/task/TID/schedstat).
    utime and stime come in 10 ms ticks, too coarse for an idle client's few
    milliseconds a second. Empty where the kernel keeps no count."""
    threads = {}
    for task in glob.glob(f"/proc/{pid}/task/*/schedstat"):
        try:
            with open(task) as stat:
                on_cpu_ns, _waiting_ns, runs = stat.read().split()[:3]
        except (FileNotFoundError, ProcessLookupError):
            continue  # a thread that ended meanwhile
        threads[int(task.split("/")[4])] = (int(on_cpu_ns) / 1e9, int(runs))
    return threads


def scheduler_cpu_seconds(threads):
    """The process's time on a CPU from scheduler_by_thread's counts; None
    where the kernel keeps none."""
    return sum(seconds for seconds, _ in threads.values()) if threads else None


def thread_differences(start, end):
    """Per thread alive at both ends: (seconds on a CPU, times put on one)."""
    return {tid: (end[tid][0] - start[tid][0], end[tid][1] - start[tid][1])
            for tid in sorted(end) if tid in start}


def peak_rss_kib(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return 0


def wait_for(condition, timeout, what, detail=lambda: ""):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        result = condition()
        if result:
            return result
        time.sleep(0.01)
    sys.exit(f"timed out waiting for {what}{detail()}")


class Tmux:
    def __init__(self, name):
        self.socket = f"scanner-load-{os.getpid()}-{name}"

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


def client_command(protocol, program, simulator_output):
    """The client's command line against the simulator that printed `simulator_output`."""
    if protocol == "quic":
        port = re.search(r"^listening for QUIC on 127\.0\.0\.1:(\d+)$", simulator_output, re.M)
        return [program, "--protocol", "quic", "--quic-url", f"quic://127.0.0.1:{port.group(1)}"]
    port = re.search(r"^listening on 127\.0\.0\.1:(\d+)$", simulator_output, re.M)
    return [program, "--url", f"{protocol}://127.0.0.1:{port.group(1)}/api/ws/scanner"]


def measure(args, paths, protocol, program):
    sim_command = [paths.simulator, "--listen", "127.0.0.1", "--port", "0",
                   "--symbols", str(args.symbols),
                   "--updates-per-second", str(args.updates_per_second),
                   "--rows-per-update", str(args.rows_per_update),
                   "--mark-every", str(args.mark_every)]
    ready = r"^listening on 127\.0\.0\.1:\d+$"
    if protocol != "ws":
        sim_command += ["--cert", paths.server_cert, "--key", paths.server_key]
    if protocol == "quic":
        sim_command += ["--quic-port", "0"]
        ready = r"^listening for QUIC on 127\.0\.0\.1:\d+$"

    load_before = os.getloadavg()
    work = tempfile.mkdtemp(prefix="scanner-load-")
    sim_out = open(os.path.join(work, "sim.out"), "w+")
    sim = subprocess.Popen(sim_command, stdout=sim_out, text=True)
    tmux = Tmux(protocol)
    profiler = None
    tracer = None
    try:
        def simulator_output():
            sim_out.seek(0)
            return sim_out.read()

        wait_for(lambda: re.search(ready, simulator_output(), re.M), 10, "the simulator")
        command = shlex.join(client_command(protocol, program, simulator_output()))
        tmux.run("new-session", "-d", "-s", "load", "-x", "160", "-y", "50", f"exec {command}")
        pane_pid = int(tmux.run("display-message", "-p", "-t", "load", "#{pane_pid}").stdout)
        wait_for(lambda: "Connected" in tmux.screen(), 15, f"Connected over {protocol}")
        shown = [""]

        def market_shown():
            shown[0] = tmux.screen()
            count = SYMBOL_COUNT.search(shown[0])
            return count and int(count.group(1).replace(",", "")) >= MARKET_SHOWN_SHARE * args.symbols

        wait_for(market_shown, 60, "the whole market on screen",
                 lambda: "; the header reads: " + " ".join(shown[0].splitlines()[1:2]))
        time.sleep(SETTLE_SECONDS)

        if args.perf:
            profiler = subprocess.Popen(["perf", "record", "--call-graph", "dwarf", "-q", "-o", args.perf,
                                         "-p", str(pane_pid)], stdout=subprocess.DEVNULL)
        if args.strace:
            tracer = subprocess.Popen(["strace", "-c", "-f", "-o", args.strace, "-p", str(pane_pid)],
                                      stderr=subprocess.DEVNULL)
        cpu_start, wall_start = cpu_seconds(pane_pid), time.monotonic()
        threads_start = scheduler_by_thread(pane_pid)
        sim_cpu_start = cpu_seconds(sim.pid)
        delays_ms = []
        seen_marks = 0
        # A mark already on screen was shown before the measured seconds.
        last_value = marked_value(tmux.screen())
        while time.monotonic() - wall_start < args.seconds:
            value = marked_value(tmux.screen())
            now_ns = time.monotonic_ns()
            if value is not None and value != last_value:
                last_value = value
                sent = {int(m.group(1)): int(m.group(2))
                        for m in map(MARK_LINE.match, simulator_output().splitlines()) if m}
                if value in sent and value > seen_marks:
                    seen_marks = value
                    delays_ms.append((now_ns - sent[value]) / 1e6)
            time.sleep(0.002)
        wall = time.monotonic() - wall_start
        cpu = cpu_seconds(pane_pid) - cpu_start
        threads_end = scheduler_by_thread(pane_pid)
        scheduler_start = scheduler_cpu_seconds(threads_start)
        scheduler_end = scheduler_cpu_seconds(threads_end)
        cpu_scheduler = (scheduler_end - scheduler_start
                         if scheduler_start is not None and scheduler_end is not None else None)
        threads = thread_differences(threads_start, threads_end)
        sim_cpu = cpu_seconds(sim.pid) - sim_cpu_start
        peak_kib = peak_rss_kib(pane_pid)
    finally:
        if profiler is not None:
            profiler.send_signal(signal.SIGINT)
            profiler.wait(timeout=60)
        if tracer is not None:
            tracer.send_signal(signal.SIGINT)
            tracer.wait(timeout=60)
        tmux.kill()
        sim.terminate()
        sim.wait(timeout=10)
        sim_out.close()
        shutil.rmtree(work, ignore_errors=True)
    return Result(protocol=protocol, program=os.path.basename(program), wall=wall, cpu=cpu,
                  cpu_scheduler=cpu_scheduler, threads=threads, pid=pane_pid,
                  simulator_cpu=sim_cpu, peak_kib=peak_kib, delays_ms=delays_ms,
                  load_before=load_before, load_after=os.getloadavg())


def cpu_goal(args, protocol):
    if args.updates_per_second == 0:
        return IDLE_CPU_GOAL
    if args.symbols >= LARGE_MARKET_SYMBOLS:
        return LARGE_MARKET_CPU_GOAL
    return CPU_GOALS[protocol]


def verdict(met):
    return "met" if met else "NOT met"


def load_text(load):
    return " ".join(f"{value:.2f}" for value in load)


def report(args, result):
    print(f"== {result.protocol} ({result.program}): {args.symbols} symbols, "
          f"{args.updates_per_second:g} updates/s of {args.rows_per_update} rows, "
          f"{result.wall:.0f} s; machine: {os.cpu_count()} cores (nproc)")
    print(f"load average (1, 5, 15 min): {load_text(result.load_before)} before, "
          f"{load_text(result.load_after)} after")
    goal = cpu_goal(args, result.protocol)
    print(f"client CPU: {100 * result.cpu_share:.2f}% of one core "
          f"(goal <= {100 * goal:g}%: {verdict(result.cpu_share <= goal)})")
    if result.cpu_scheduler is not None:
        print(f"client CPU by the scheduler's nanoseconds: "
              f"{100 * result.cpu_scheduler / result.wall:.3f}% of one core "
              "(the line above counts 10 ms ticks)")
        for tid, (seconds, runs) in result.threads.items():
            name = "main thread" if tid == result.pid else f"thread {tid}"
            print(f"  {name}: {1000 * seconds / result.wall:.2f} ms a second on a CPU, "
                  f"put on one {runs / result.wall:.0f} times a second")
    if args.symbols < LARGE_MARKET_SYMBOLS:
        print(f"client peak RSS (VmHWM): {result.peak_kib / 1024:.1f} MiB "
              f"(goal <= {PEAK_GOAL_BYTES // 1_000_000} MB: "
              f"{verdict(result.peak_bytes <= PEAK_GOAL_BYTES)})")
    else:  # the memory goal is the standard market's
        print(f"client peak RSS (VmHWM): {result.peak_kib / 1024:.1f} MiB")
    delays = result.delays_ms
    if args.updates_per_second == 0:
        print("delay to screen: none measured (no updates)")
    elif delays:
        print(f"delay to screen over {len(delays)} marks: median {statistics.median(delays):.0f} ms, "
              f"max {max(delays):.0f} ms (goal <= {DELAY_GOAL_MS} ms: "
              f"{verdict(max(delays) <= DELAY_GOAL_MS)})")
    else:
        print("delay to screen: no mark seen on screen")
    if 0 < args.updates_per_second and len(delays) < 20:
        print(f"note: {len(delays)} samples; lengthen --seconds for at least 20")
    print(f"simulator CPU: {100 * result.simulator_cpu / result.wall:.1f}% of one core")


@dataclasses.dataclass
class Floor:
    seconds: dict  # FLOOR_BENCHES' keys: CPU seconds of one, the median of the repetitions
    wake_up: float  # CPU seconds of one wake-up from a wait
    load: tuple

    def feed_per_second(self, args):
        return args.updates_per_second * (self.seconds["decode and store an update"]
                                          + self.seconds["receive an update's bytes"] + self.wake_up)

    def frames_per_second(self):
        return FRAMES_PER_SECOND * (self.seconds["compose and compare a frame"] + self.wake_up)

    def per_second(self, args):
        return self.feed_per_second(args) + self.frames_per_second()


def run_benches(paths, names, extra):
    """CPU seconds by benchmark name: the median of the repetitions, or the
    one figure of a benchmark with a fixed iteration count."""
    pattern = "|".join(re.escape(name.split("/iterations:")[0]) for name in names)
    # The bench's own reporter takes its standard output: the figures come as JSON through a file.
    with tempfile.NamedTemporaryFile(prefix="scanner-floor-", suffix=".json") as out:
        subprocess.run([paths.bench, f"--benchmark_filter=^({pattern})(/iterations:[0-9]+)?$", *extra,
                        f"--benchmark_out={out.name}", "--benchmark_out_format=json"],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        document = json.load(out)
    unit = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}
    figures = {}
    for run in document["benchmarks"]:
        if run.get("aggregate_name", "median") == "median" and not run.get("error_occurred"):
            figures[run["run_name"]] = run["cpu_time"] * unit[run["time_unit"]]
    return figures


def measure_floor(args, paths):
    """The floor's benches, run now: (warm, after sleep) Floors, or None (with
    the reason printed) where they cannot give it."""
    if args.no_floor:
        return None
    if args.symbols != FLOOR_SYMBOLS or args.rows_per_update != FLOOR_ROWS_PER_UPDATE:
        print(f"floor: measured for {FLOOR_SYMBOLS} symbols and {FLOOR_ROWS_PER_UPDATE}-row "
              "updates only")
        return None
    if not os.access(paths.bench, os.X_OK):
        print(f"floor: {paths.bench} not built")
        return None
    load = os.getloadavg()
    warm_names = [warm for warm, _ in FLOOR_BENCHES.values()]
    slept_names = [slept for _, slept in FLOOR_BENCHES.values()]
    figures = run_benches(paths, warm_names, ["--benchmark_min_time=0.3", "--benchmark_repetitions=5",
                                              "--benchmark_report_aggregates_only=true"])
    figures.update(run_benches(paths, slept_names + [WAKE_BENCH], []))
    missing = [name for name in warm_names + slept_names + [WAKE_BENCH] if name not in figures]
    if missing:
        print(f"floor: the benches gave no figure for {', '.join(missing)}")
        return None
    return tuple(Floor(seconds={part: figures[names[which]] for part, names in FLOOR_BENCHES.items()},
                       wake_up=figures[WAKE_BENCH], load=load)
                 for which in (0, 1))


def report_floor(args, result, floors):
    measured = result.cpu_scheduler if result.cpu_scheduler is not None else result.cpu
    warm, slept = floors
    print(f"floor, from the benches run just before the load (load average {load_text(warm.load)}; "
          "CPU time; warm: medians of 5; after sleep: means of 40 to 80 runs):")
    for part in FLOOR_BENCHES:
        print(f"  {part}: {1e6 * warm.seconds[part]:.1f} us warm, "
              f"{1e6 * slept.seconds[part]:.1f} us after sleep")
    print(f"  wake up from a wait: {1e6 * warm.wake_up:.1f} us, once per frame and once per update")
    main = result.threads.get(result.pid)
    for floor, name, goal in ((warm, "warm", FLOOR_RATIO_GOAL), (slept, "after sleep", None)):
        per_second = floor.per_second(args)
        ratio = measured / result.wall / per_second
        judged = f" (goal <= {goal:g}x: {verdict(ratio <= goal)})" if goal else ""
        print(f"client CPU / floor {name}: {1000 * measured / result.wall:.2f} / "
              f"{1000 * per_second:.2f} ms a second ({1000 * floor.feed_per_second(args):.2f} feed, "
              f"{1000 * floor.frames_per_second():.2f} screen) = {ratio:.2f}x{judged}")
        if main is not None:
            main_ms = 1000 * main[0] / result.wall
            frame_ratio = main_ms / (1000 * floor.frames_per_second())
            judged = (f" (goal <= {FRAME_RATIO_GOAL:g}x: {verdict(frame_ratio <= FRAME_RATIO_GOAL)})"
                      if goal else "")
            print(f"  main thread / {FRAMES_PER_SECOND} frames and wake-ups {name}: {main_ms:.2f} / "
                  f"{1000 * floor.frames_per_second():.2f} ms a second = {frame_ratio:.2f}x{judged}")
    if main is not None and args.updates_per_second == 0:
        main_ms = 1000 * main[0] / result.wall
        print(f"idle main thread: {main_ms:.2f} ms a second "
              f"(goal <= {IDLE_MAIN_THREAD_GOAL_MS:g}: {verdict(main_ms <= IDLE_MAIN_THREAD_GOAL_MS)})")


def report_ratios(ws, quic):
    # The scheduler's nanoseconds where both runs have them: at 1 to 2% of a
    # core, 10 ms ticks alone move the ratio by several hundredths.
    precise = ws.cpu_scheduler is not None and quic.cpu_scheduler is not None
    ws_cpu, quic_cpu = (ws.cpu_scheduler, quic.cpu_scheduler) if precise else (ws.cpu, quic.cpu)
    cpu_ratio = (quic_cpu / quic.wall) / (ws_cpu / ws.wall) if ws_cpu else float("inf")
    print("== QUIC / WebSocket, measured back to back in this run with the same settings "
          f"and the same program ({ws.program})")
    print(f"client CPU{' by the scheduler' if precise else ''}: {cpu_ratio:.2f}x "
          f"(goal <= {QUIC_CPU_RATIO_GOAL:g}x: {verdict(cpu_ratio <= QUIC_CPU_RATIO_GOAL)})")
    print(f"client peak RSS: {quic.peak_kib / ws.peak_kib:.2f}x")
    if ws.delays_ms and quic.delays_ms:
        print(f"median delay to screen: "
              f"{statistics.median(quic.delays_ms) / statistics.median(ws.delays_ms):.2f}x")
    print("note: QUIC is always encrypted and WebSocket here is not; the QUIC run's simulator "
          "also keeps its (idle) wss endpoint's market moving")


def main():
    args = parse_args()
    paths = Paths.in_build(args.build)
    protocols = ["ws", "quic"] if args.protocol == "both" else [args.protocol]
    if args.perf and len(protocols) > 1:
        sys.exit("--perf records one run: choose one protocol")
    # One program for both sides of a comparison: only its trusted roots differ.
    uses_testca = args.protocol != "ws"
    program = paths.testca_program if uses_testca else paths.program
    needed = [(program, os.X_OK), (paths.simulator, os.X_OK)]
    if protocols != ["ws"]:
        needed += [(paths.server_cert, os.R_OK), (paths.server_key, os.R_OK)]
    for path, access in needed:
        if not os.access(path, access):
            sys.exit(f"{path} not built")
    if shutil.which("tmux") is None:
        sys.exit("tmux is not installed")

    floor = measure_floor(args, paths)
    results = [measure(args, paths, protocol, program) for protocol in protocols]
    for result in results:
        report(args, result)
        if floor is not None:
            report_floor(args, result, floor)
    if len(results) == 2:
        report_ratios(*results)


if __name__ == "__main__":
    main()
