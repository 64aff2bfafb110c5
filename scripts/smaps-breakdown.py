#!/usr/bin/env python3
"""Resident memory of one process split by part, from /proc/PID/smaps.

    python3 scripts/smaps-breakdown.py NAME PID [FILES]

Parts: font files (and fontconfig's caches), Qt's libraries, the other libraries, the program's
own file, the threads' stacks (found by each thread's stack pointer), the window's shared-memory
image (MIT-SHM), the heap and anonymous memory, other mapped files and the rest. Sizes in KiB:
resident (Rss, adding up to VmRSS) and of that private (not shared with other processes).
FILES (default 0): also list, per part, the FILES mapped files holding the most.
"""
import argparse
import os
import re
import sys

from options_lib import parse_arguments



parser = argparse.ArgumentParser(description=__doc__,
                                 formatter_class=argparse.RawDescriptionHelpFormatter)
parser.add_argument("name", help="how the process is named in the output")
parser.add_argument("pid", type=int)
parser.add_argument("files", type=int, nargs="?", default=0,
                    help="mapped files to list per part")
args = parse_arguments(parser)
name, pid, files = args.name, args.pid, args.files
exe = os.path.realpath(f"/proc/{pid}/exe")

# Each thread's stack pointer (field 9 of /proc/.../syscall; blocked threads report it).
stack_pointers = []
for tid in os.listdir(f"/proc/{pid}/task"):
    try:
        with open(f"/proc/{pid}/task/{tid}/syscall") as f:
            fields = f.read().split()
    except OSError:
        continue
    if len(fields) >= 9 and fields[0] != "running":
        stack_pointers.append(int(fields[-2], 16))
    elif len(fields) == 3:  # "-1 sp pc": in user space
        stack_pointers.append(int(fields[1], 16))

header = re.compile(r"^([0-9a-f]+)-([0-9a-f]+) (\S+) \S+ \S+ \d+\s*(.*)$")
mappings = []
with open(f"/proc/{pid}/smaps") as f:
    current = None
    for line in f:
        m = header.match(line)
        if m:
            current = {"start": int(m[1], 16), "end": int(m[2], 16), "perms": m[3],
                       "path": m[4].strip(), "Rss": 0, "Private": 0}
            mappings.append(current)
            continue
        key, _, value = line.partition(":")
        if key == "Rss":
            current["Rss"] = int(value.split()[0])
        elif key in ("Private_Clean", "Private_Dirty"):
            current["Private"] += int(value.split()[0])


def part(mapping):
    path = mapping["path"]
    if any(mapping["start"] <= sp < mapping["end"] for sp in stack_pointers) or path == "[stack]":
        return "thread stacks"
    if re.search(r"\.(ttf|ttc|otf|pfb|pcf(\.gz)?)$", path) or "/fonts/" in path or \
            "/fontconfig/" in path:
        return "fonts (mapped font files)"
    if path == exe:
        return "the program's own file"
    if re.search(r"/libQt6[^/]*\.so", path) or "/qt6/plugins/" in path:
        return "Qt libraries and plugins"
    if re.search(r"\.so(\.[0-9.]+)?$", path) or path.startswith("/usr/lib/") or \
            path.startswith("/lib"):
        return "other libraries"
    if path.startswith("/SYSV") or path.startswith("/dev/shm") or path.startswith("/memfd:"):
        return "window image (shared memory)"
    if path in ("", "[heap]") or path.startswith("[anon"):
        return "heap and anonymous memory"
    if path.startswith("/"):
        return "other mapped files"
    return "the rest ([vdso], [vvar] ...)"


totals = {}
by_file = {}
for mapping in mappings:
    key = part(mapping)
    if mapping["path"].startswith("/"):
        per = by_file.setdefault(key, {})
        per[mapping["path"]] = per.get(mapping["path"], 0) + mapping["Rss"]
    entry = totals.setdefault(key, [0, 0, 0])
    entry[0] += mapping["Rss"]
    entry[1] += mapping["Private"]
    entry[2] += 1

with open(f"/proc/{pid}/status") as f:
    vmrss = next(int(line.split()[1]) for line in f if line.startswith("VmRSS"))
threads = len(os.listdir(f"/proc/{pid}/task"))
print(f"{name}: VmRSS {vmrss / 1024:.1f} MiB, {threads} threads")
print(f"  {'part':34} {'resident KiB':>13} {'private KiB':>12} {'mappings':>9}")
for key, (rss, private, count) in sorted(totals.items(), key=lambda item: -item[1][0]):
    print(f"  {key:34} {rss:13} {private:12} {count:9}")
    for path, size in sorted(by_file.get(key, {}).items(), key=lambda i: -i[1])[:files]:
        print(f"      {size:8}  {path}")
print(f"  {'sum':34} {sum(v[0] for v in totals.values()):13} "
      f"{sum(v[1] for v in totals.values()):12}")
