#!/usr/bin/env python3
"""Times programs from process start to the first map of one of their top-level windows.

Listens to the root window of $DISPLAY (no window manager: top-level windows are its children),
starts each program, and stops the clock at the MapNotify of a window whose _NET_WM_PID is the
program's process. Runs the programs as interleaved pairs (A then B, B then A, …: the order
swapped every pair, so neither always runs on the caches the other just warmed) after one warm-up
run each, ends each run with SIGTERM, and prints the load average over the pairs, each program's
median and the median of the per-pair ratios A/B.

  python3 x-map-time.py [--pairs N] PROGRAM_A PROGRAM_B
"""
import argparse
import ctypes
import ctypes.util
import os
import select
import signal
import statistics
import subprocess
import sys
import time

from options_lib import parse_arguments



MAP_NOTIFY = 19
SUBSTRUCTURE_NOTIFY_MASK = 1 << 19
XA_CARDINAL = 6

x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XDefaultRootWindow.restype = ctypes.c_ulong
x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x11.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
x11.XConnectionNumber.argtypes = [ctypes.c_void_p]
x11.XPending.argtypes = [ctypes.c_void_p]
x11.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
x11.XFlush.argtypes = [ctypes.c_void_p]
x11.XInternAtom.restype = ctypes.c_ulong
x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x11.XGetWindowProperty.argtypes = [
    ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_long, ctypes.c_long, ctypes.c_int,
    ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_int),
    ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_ulong),
    ctypes.POINTER(ctypes.c_void_p)]
x11.XFree.argtypes = [ctypes.c_void_p]


class XMapEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("event", ctypes.c_ulong),
                ("window", ctypes.c_ulong), ("override_redirect", ctypes.c_int)]


class XEvent(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("xmap", XMapEvent), ("pad", ctypes.c_long * 24)]


display = None
fd = None
net_wm_pid = None


def open_display():
    """Listens to the root window of $DISPLAY for the maps of top-level windows."""
    global display, fd, net_wm_pid
    display = x11.XOpenDisplay(None)
    if not display:
        sys.exit("x-map-time: cannot open the display")
    root = x11.XDefaultRootWindow(display)
    x11.XSelectInput(display, root, SUBSTRUCTURE_NOTIFY_MASK)
    x11.XFlush(display)
    fd = x11.XConnectionNumber(display)
    net_wm_pid = x11.XInternAtom(display, b"_NET_WM_PID", 0)


def window_pid(window):
    actual_type = ctypes.c_ulong()
    actual_format = ctypes.c_int()
    count = ctypes.c_ulong()
    after = ctypes.c_ulong()
    data = ctypes.c_void_p()
    if x11.XGetWindowProperty(display, window, net_wm_pid, 0, 1, 0, XA_CARDINAL,
                              ctypes.byref(actual_type), ctypes.byref(actual_format),
                              ctypes.byref(count), ctypes.byref(after),
                              ctypes.byref(data)) != 0 or not data.value:
        return None
    pid = ctypes.cast(data, ctypes.POINTER(ctypes.c_ulong))[0] if count.value else None
    x11.XFree(data)
    return pid


TICK = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    """User plus system time of the process and its threads so far."""
    try:
        with open(f"/proc/{pid}/stat") as stat:
            fields = stat.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / TICK
    except OSError:
        return float("nan")


def processors_line():
    """The machine's processors the load average is spread over, and those this process may run
    on when its affinity (taskset) holds fewer, as scripts/build-lib.sh's load_line says them."""
    every, usable = os.cpu_count(), len(os.sched_getaffinity(0))
    return f"{every} processors" + ("" if usable == every else f" (this run may use {usable})")


def load_average():
    """The system's load average over the last minute."""
    with open("/proc/loadavg") as loadavg:
        return float(loadavg.read().split()[0])


def once(program, limit=30.0):
    event = XEvent()
    while x11.XPending(display):  # events of earlier runs
        x11.XNextEvent(display, ctypes.byref(event))
    start = time.perf_counter()
    proc = subprocess.Popen([program], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    mapped = None
    cpu = float("nan")
    deadline = start + limit
    while mapped is None and time.perf_counter() < deadline:
        if not x11.XPending(display):
            select.select([fd], [], [], 0.05)
            continue
        x11.XNextEvent(display, ctypes.byref(event))
        now = time.perf_counter()
        if event.type == MAP_NOTIFY and not event.xmap.override_redirect:
            if window_pid(event.xmap.window) == proc.pid:
                mapped = now - start
                cpu = cpu_seconds(proc.pid)
    proc.send_signal(signal.SIGTERM)
    try:
        proc.wait(timeout=30)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()
    if mapped is None:
        sys.exit(f"x-map-time: {program}: no window mapped within {limit:.0f} s")
    return mapped, cpu


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--pairs", type=int, default=15, help="interleaved pairs (default 15)")
    parser.add_argument("a", metavar="PROGRAM_A")
    parser.add_argument("b", metavar="PROGRAM_B")
    args = parse_arguments(parser)
    if args.pairs < 1:
        parser.error(f"--pairs must be at least 1, not {args.pairs}")
    open_display()
    once(args.a)  # warm the file cache
    once(args.b)
    runs = {args.a: [], args.b: []}
    ratios, cpu_ratios, loads = [], [], []
    for pair in range(args.pairs):
        loads.append(load_average())
        if pair % 2 == 0:
            a = once(args.a)
            b = once(args.b)
        else:
            b = once(args.b)
            a = once(args.a)
        runs[args.a].append(a)
        runs[args.b].append(b)
        ratios.append(a[0] / b[0])
        if b[1] > 0:
            cpu_ratios.append(a[1] / b[1])
    loads.append(load_average())
    print(f"load average (1 minute) over the pairs: median {statistics.median(loads):.1f} "
          f"(min {min(loads):.1f}, max {max(loads):.1f}) on {processors_line()}")
    for name, results in runs.items():
        wall = [r[0] * 1000 for r in results]
        cpu = [r[1] * 1000 for r in results]
        print(f"{os.path.basename(name)}: to window mapped median {statistics.median(wall):.1f} ms "
              f"(min {min(wall):.1f}, max {max(wall):.1f}); CPU time by then median "
              f"{statistics.median(cpu):.0f} ms")
    a, b = os.path.basename(args.a), os.path.basename(args.b)
    print(f"ratio {a} / {b}: median of {args.pairs} interleaved pairs {statistics.median(ratios):.2f}")
    if cpu_ratios:
        print(f"CPU-time ratio {a} / {b}: median {statistics.median(cpu_ratios):.2f}")


if __name__ == "__main__":
    main()
