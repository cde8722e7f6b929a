#!/usr/bin/env python3
"""Idle cost of roombridge beside a minimal reference bridge doing the same job.

Each bridge runs in turn against its own controller-sim (on a pseudo-terminal
behind COM1) and cashier-sim (on a loopback address), with the same demo
settings: twelve rooms, none due, the cashier asked every QUERY_INTERVAL
seconds. After a warm-up, one window measures CPU time (with perf's task clock
when perf is installed: the scheduler's tick counts are too coarse for a process
that runs a few milliseconds a second) and wake-ups (voluntary context switches
of all threads), a second window counts system calls with strace. Prints both,
and roombridge's figure divided by the reference's.

    bench/side_by_side/run.py [BUILD_DIR] [SECONDS] [QUERY_INTERVAL]
                                                   (default build/release 60 2)
"""
import os
import pathlib
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

HERE = pathlib.Path(__file__).resolve().parent
WARM_UP_S = 5


def ticks(pid):
    fields = pathlib.Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])  # utime + stime of every thread


def wakeups(pid):
    total = 0
    for status in pathlib.Path(f"/proc/{pid}/task").glob("*/status"):
        try:
            for line in status.read_text().splitlines():
                if line.startswith("voluntary_ctxt_switches:"):
                    total += int(line.split()[1])
        except OSError:
            pass  # a thread that ended meanwhile
    return total


def cpu_seconds_while(pid, seconds):
    """CPU time of every thread over the next `seconds`, and how it was measured."""
    if shutil.which("perf"):
        out = subprocess.run(["perf", "stat", "-x", ",", "-e", "task-clock", "-p", str(pid),
                              "--", "sleep", str(seconds)], capture_output=True, text=True).stderr
        for line in out.splitlines():
            fields = line.split(",")
            if len(fields) > 2 and fields[2].startswith("task-clock"):
                try:
                    return float(fields[0]) / 1000, "perf task clock"
                except ValueError:
                    break
    before = ticks(pid)
    time.sleep(seconds)
    return (ticks(pid) - before) / os.sysconf("SC_CLK_TCK"), "scheduler ticks"


def peak_rss_kib(pid):
    for line in pathlib.Path(f"/proc/{pid}/status").read_text().splitlines():
        if line.startswith("VmHWM:"):
            return int(line.split()[1])
    return 0


def syscalls_per_second(pid, seconds):
    if not shutil.which("strace"):
        return None
    out = subprocess.run(["timeout", "-s", "INT", str(seconds), "strace", "-f", "-c", "-p",
                          str(pid)], capture_output=True, text=True).stderr
    for line in out.splitlines():
        parts = line.split()
        if parts and parts[-1] == "total":
            return int(parts[3 if len(parts) > 5 else 2]) / seconds
    return None


class FirstFrame:
    """Watches controller-sim's output for the first frame it receives."""

    def __init__(self, sim):
        self.at = None
        self.thread = threading.Thread(target=self._watch, args=(sim,), daemon=True)
        self.thread.start()

    def _watch(self, sim):
        for line in sim.stdout:
            if self.at is None and " rx " in f" {line}":
                self.at = time.monotonic()


def measure(name, command, folder, address, build, seconds):
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen", ROOMBRIDGE_HOME=str(folder))
    cashier = subprocess.Popen([build / "cashier-sim", "--address", address, "--rooms",
                                folder / "rooms.txt"], stdout=subprocess.DEVNULL)
    sim = subprocess.Popen([build / "controller-sim", "--link", folder / "COM1"],
                           stdout=subprocess.PIPE, text=True)
    deadline = time.monotonic() + 10
    while not (folder / "COM1").exists() and time.monotonic() < deadline:
        time.sleep(0.05)
    watcher = FirstFrame(sim)
    started = time.monotonic()
    bridge = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL)
    try:
        time.sleep(WARM_UP_S)
        wake0, t0 = wakeups(bridge.pid), time.monotonic()
        cpu, how = cpu_seconds_while(bridge.pid, seconds)
        wake1, t1 = wakeups(bridge.pid), time.monotonic()
        calls = syscalls_per_second(bridge.pid, min(seconds, 20))
        figures = {
            f"CPU, % of one core ({how})": 100.0 * cpu / (t1 - t0),
            "wake-ups/s": (wake1 - wake0) / (t1 - t0),
            "system calls/s": calls,
            "peak RSS, MiB": peak_rss_kib(bridge.pid) / 1024,
            "start to first frame, ms":
                None if watcher.at is None else 1000 * (watcher.at - started),
        }
    finally:
        for process in (bridge, sim, cashier):
            process.send_signal(signal.SIGTERM)
        for process in (bridge, sim, cashier):
            try:
                process.wait(10)
            except subprocess.TimeoutExpired:
                process.kill()
    return name, figures


def prepare(build, address, interval):
    folder = pathlib.Path(tempfile.mkdtemp(prefix="side-by-side-"))
    subprocess.run([build / "demo-folder", folder, "--cashier", address, "--query-interval",
                    str(interval)], check=True, stdout=subprocess.DEVNULL)
    # Every room without a state: nothing is due, only idle frames go out.
    rooms = [line.split()[0] for line in (folder / "rooms.txt").read_text().splitlines() if line]
    (folder / "rooms.txt").write_text("".join(f"{room} 0\n" for room in rooms))
    return folder


def main():
    build = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else "build/release").resolve()
    seconds = int(sys.argv[2]) if len(sys.argv) > 2 else 60
    interval = int(sys.argv[3]) if len(sys.argv) > 3 else 2
    runs = []
    for name, address, command in (
            ("roombridge", "127.0.9.1", lambda f, a: [build / "roombridge"]),
            ("reference (Python asyncio)", "127.0.9.2",
             lambda f, a: [sys.executable, HERE / "reference_bridge.py", f / "COM1", a,
                          str(interval)])):
        folder = prepare(build, address, interval)
        try:
            runs.append(measure(name, command(folder, address), folder, address, build, seconds))
        finally:
            shutil.rmtree(folder, ignore_errors=True)
    print(f"Idle, 12 rooms none due, cashier asked every {interval} s, {seconds} s window "
          f"(+{WARM_UP_S} s warm-up); system calls over a second window with strace")
    print(f"| | {runs[0][0]} | {runs[1][0]} | ratio |")
    print("|---|---|---|---|")
    for key in runs[0][1]:
        ours, theirs = runs[0][1][key], runs[1][1][key]
        shown = ["n/a" if v is None else f"{v:.3g}" for v in (ours, theirs)]
        ratio = "n/a" if not ours or not theirs else f"{ours / theirs:.2f}"
        print(f"| {key} | {shown[0]} | {shown[1]} | {ratio} |")


if __name__ == "__main__":
    main()
