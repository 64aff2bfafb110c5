#!/usr/bin/env python3
"""Prints a benchmark's aim and its verdict, judged on the figure as the benchmark printed it.

    python3 scripts/bench_verdict.py startup|memory|soak|road|rest < BENCHMARK_OUTPUT

  startup  the median ratio of x-map-time.py's interleaved pairs: the client's main window mapped
           at most 3.5 times as late as an empty Qt Widgets window's (quoted with the median
           load over the pairs); judged on at least 15 pairs (the ratio moves by about 0.4 from
           run to run of 15 at one load, more over fewer)
  memory   smaps-breakdown.py's VmRSS of the client: at most 90 MiB resident with the board shown
           (one look at a settled client: no length to fall short of)
  soak     the resident size's growth an hour: at most 5 MB/h, judged on a run of at least 60
           minutes (a shorter one is not judged: the caches' filling in the first 20 minutes would
           count as a slope)
  road     webapi_bench --road-ratio: for each trust list, road / floor as the ratio of the two
           medians it printed (so the figure agrees with the times beside it): at most 1.25,
           judged on at least 15 rounds
  rest     bench-at-rest.sh's figures of the client: at most 10 wake-ups a second and under 1 % of
           a core, judged on at least 60 s of measuring (the length the aim was set over)
A run shorter than its benchmark's least prints its figure and, in place of a verdict, why it is
not judged. Ends with 0 when every aim is met, 1 when one is missed, its figure is missing or the
run is too short to judge.
"""
import argparse
import re
import sys

from options_lib import parse_arguments


def too_short(aim, length, least, unit, option):
    """The line that replaces aim's verdict on a run of `length` units below the `least` a verdict
    needs (`option` sets the length)."""
    return (f"aim: {aim}: not judged, the run is too short ({length} {unit} of the {least} {unit} "
            f"a verdict needs: {option} {least})")


# The fewest pairs, rounds and seconds judged.
STARTUP_LEAST_PAIRS = 15
ROAD_LEAST_ROUNDS = 15
REST_LEAST_SECONDS = 60


def startup(text):
    match = re.search(r"^ratio (\S+) / (\S+): median of (\d+) interleaved pairs ([0-9.]+)$", text,
                      re.M)
    if not match:
        return ["no ratio in the output"], None
    figure = match.group(4)
    load = re.search(r"^load average \(1 minute\) over the pairs: median ([0-9.]+) .* on (\d+) "
                     r"processors", text, re.M)
    at = f" at load {load.group(1)} on {load.group(2)} processors" if load else ""
    lines = [f"start-up: {match.group(1)} / {match.group(2)} {figure}{at} over {match.group(3)} pairs"]
    aim = "the main window at most 3.5× as late as the empty window's"
    pairs = int(match.group(3))
    if pairs < STARTUP_LEAST_PAIRS:
        return lines + [too_short(aim, pairs, STARTUP_LEAST_PAIRS, "pairs", "bench-startup.sh")], []
    return lines, [(aim, float(figure) <= 3.5, figure)]


def memory(text):
    match = re.search(r"^tovan: VmRSS ([0-9.]+) MiB", text, re.M)
    if not match:
        return ["no VmRSS of tovan in the output"], None
    figure = match.group(1)
    empty = re.search(r"^empty Qt Widgets window: VmRSS ([0-9.]+) MiB", text, re.M)
    beside = f" (empty window {empty.group(1)} MiB)" if empty else ""
    return [f"memory: tovan {figure} MiB resident{beside}"], \
        [("tovan at most 90 MiB resident with the board shown", float(figure) <= 90,
          f"{figure} MiB")]


# The shortest soak run judged: the caches fill over the first 20 minutes, a slope needs the hour.
SOAK_LEAST_SECONDS = 3600


def soak(text):
    match = re.search(r"^growth over (\d+) s .*\n\s*RSS\s+([+-]?\d+) kB \(([+-]?[0-9.]+) MB/h", text,
                      re.M)
    if not match:
        return ["no growth of the resident size in the output"], None
    figure, seconds = match.group(3), int(match.group(1))
    lines = [f"soak: resident size {figure} MB/h over {seconds} s"]
    aim = "the resident size grows at most 5 MB an hour"
    if seconds < SOAK_LEAST_SECONDS:
        return lines + [f"aim: {aim}: not judged, the run is too short ({seconds} s of the "
                        f"{SOAK_LEAST_SECONDS} s a verdict needs: --minutes "
                        f"{SOAK_LEAST_SECONDS // 60})"], []
    return lines, [(aim, float(figure) <= 5, f"{figure} MB/h")]


def road(text):
    lines, aims, short = [], [], []
    for match in re.finditer(r"^(.*): road ([0-9.]+) ms, .* floor ([0-9.]+) ms per request "
                             r"\(medians of (\d+) rounds", text, re.M):
        label, road_ms, floor_ms = match.group(1), float(match.group(2)), float(match.group(3))
        if floor_ms <= 0:
            continue
        figure = f"{road_ms / floor_ms:.2f}"
        rounds = int(match.group(4))
        lines.append(f"ratio {label}: road / floor {figure} (medians {match.group(2)} / "
                     f"{match.group(3)} ms of {rounds} rounds)")
        aim = f"{label}: road at most 1.25× the floor"
        if rounds < ROAD_LEAST_ROUNDS:
            short.append(too_short(aim, rounds, ROAD_LEAST_ROUNDS, "rounds", "--pairs"))
        else:
            aims.append((aim, float(figure) <= 1.25, figure))
    if not lines:
        return ["no road and floor medians in the output"], None
    if short:
        return lines + short, []
    return lines, aims


def rest(text):
    match = re.search(r"^tovan: ([0-9.]+) wake-ups/s .*, ([0-9.]+) % of a core over (\d+) s$", text,
                      re.M)
    if not match:
        return ["no wake-ups and processor time of tovan in the output"], None
    wakes, cpu, seconds = match.group(1), match.group(2), int(match.group(3))
    figure = f"{wakes} wake-ups/s, {cpu} %"
    lines = [f"at rest: tovan {figure} of a core over {seconds} s"]
    aim = "at most 10 wake-ups/s and under 1 % of a core for tovan"
    if seconds < REST_LEAST_SECONDS:
        return lines + [too_short(aim, seconds, REST_LEAST_SECONDS, "s", "--seconds")], []
    return lines, [(aim, float(wakes) <= 10 and float(cpu) < 1.0, figure)]


def main():
    parser = argparse.ArgumentParser(prog="bench_verdict.py", description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("benchmark", choices=["startup", "memory", "soak", "road", "rest"])
    options = parse_arguments(parser)
    lines, aims = globals()[options.benchmark](sys.stdin.read())
    for line in lines:
        print(line)
    if aims is None:
        print(f"aim: not judged ({options.benchmark}): missed")
        return 1
    if not aims:
        return 1
    missed = False
    for aim, met, figure in aims:
        print(f"aim: {aim} ({figure}): {'met' if met else 'missed'}")
        missed = missed or not met
    return 1 if missed else 0


if __name__ == "__main__":
    sys.exit(main())
