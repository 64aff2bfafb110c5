#!/usr/bin/env python3
"""Checks a configured build against the layers of cmake/layers.txt by what the compiler reads.

    python3 scripts/check-build-layers.py [--jobs N] BUILD_FOLDER

Every file the build compiles (each file of a unity batch on its own) is preprocessed with the
flags of its library (compile_commands.json), and so is every file of the source tree it reads
that no compiled file of its own unit reads; the compiler's list of the files each one reads (-M)
is judged: a file may read files of its own unit and of the units it may use, and Qt headers of
the modules its unit may use. Whatever form an include takes (a macro, a relative path, a
continued line, a comment inside the directive, any file name), the list holds the file it
reaches. A file the compiler cannot read with its library's flags (a Qt Widgets header below
gui/) is refused too. Then every class, struct, union or enum a file names with its keyword (a
forward declaration, `friend class X`, `using M = class X`, `f(class X*)`,
`unique_ptr<struct X>`, ...) is looked up among the types the units define and Qt's classes:
naming a type that only units it may not use define, or a class of a Qt module its unit may not
use, is refused. Exit 1 with one line per finding; 2 when the build
folder is not configured.
"""
import argparse
import bisect
import concurrent.futures
import json
import os
import re
import shlex
import subprocess
import sys

from options_lib import parse_arguments

TABLE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "cmake", "layers.txt")


class Layers:
    """The table of cmake/layers.txt: rank, group and Qt modules of each unit."""

    def __init__(self, path):
        self.rank, self.group, self.qt = {}, {}, {}
        with open(path, encoding="utf-8") as table:
            for line in table:
                if not line.strip() or line.startswith("#"):
                    continue
                unit, rank, group, qt = line.split()
                self.rank[unit], self.group[unit] = int(rank), group
                self.qt[unit] = None if qt == "-" else set(qt.split(","))

    def unit_of(self, rel):
        """The unit of a path below the project folder; None for a folder without a layer."""
        parts = rel.split("/")
        top = parts[0] if len(parts) > 1 else ""
        if top not in self.rank:
            return None
        if top == "gui":
            area = "gui/" if len(parts) == 2 else "gui/" + parts[1]
            return area if area in self.rank else None
        return top

    @staticmethod
    def top(unit):
        return unit.split("/")[0]

    def allowed(self, user, used):
        """Whether unit `user` may read or name unit `used`."""
        if self.top(user) != self.top(used):
            user, used = self.top(user), self.top(used)
        return self.group[user] == self.group[used] or self.rank[used] < self.rank[user]

    def modules(self, unit):
        qt = self.qt[unit]
        return self.qt[self.top(unit)] if qt is None else qt

    def above_all(self, unit):
        return "*" in self.modules(unit)


def strip_build_options(args):
    """A compile command without its output, its source and its dependency and header-cache
    options: what is left are the flags that decide what an include reaches. A file forced in
    with -include stays (the compiler reads it as if the source included it); CMake's
    precompiled header goes (its headers are the ones every file includes itself)."""
    out, skip = [], 0
    for i, arg in enumerate(args):
        if skip:
            skip -= 1
            continue
        if arg == "-include" and i + 1 < len(args) and not is_pch(args[i + 1]):
            out.append(arg)
        elif arg in ("-o", "-MF", "-MT", "-MQ", "-include", "-include-pch"):
            skip = 1
        elif arg == "-Xclang" and i + 1 < len(args) and args[i + 1] in ("-include", "-include-pch"):
            skip = 3  # -Xclang -include -Xclang FILE
        elif arg in ("-c", "-MD", "-MMD", "-Winvalid-pch") or arg.startswith("-o"):
            pass
        else:
            out.append(arg)
    return out


def is_pch(path):
    """Whether PATH is CMake's precompiled header of a target (cmake_pch.hxx, .gch or .pch)."""
    return re.match(r"cmake_pch\.(hxx|h)(\.gch|\.pch)?$", os.path.basename(path)) is not None


def compile_units(build):
    """Yields (source, flags, library folder) for every file the build compiles; the files of a
    unity batch each with their batch's flags."""
    with open(os.path.join(build, "compile_commands.json"), encoding="utf-8") as f:
        entries = json.load(f)
    for entry in entries:
        args = entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])
        output = args[args.index("-o") + 1] if "-o" in args else ""
        folder = output.split("/CMakeFiles/")[0] if "/CMakeFiles/" in output else ""
        source = os.path.normpath(os.path.join(entry["directory"], entry["file"]))
        flags = [a for a in strip_build_options(args) if os.path.normpath(
            os.path.join(entry["directory"], a)) != source]
        members = [source]
        if re.search(r"/Unity/unity_\d+_cxx\.cxx$", source):
            with open(source, encoding="utf-8") as unity:
                members = re.findall(r'^#include "(.*)"$', unity.read(), re.M)
        for member in members:
            yield os.path.normpath(member), (entry["directory"], flags), folder


def read_list(text):
    """The files of a make-style dependency list."""
    text = text.replace("\\\n", " ")
    text = text.split(":", 1)[1] if ":" in text else ""
    return [p.replace("\\ ", " ") for p in re.findall(r"(?:\\ |[^\s])+", text)]


def fast_option(command):
    """-fdirectives-only when the compiler takes it (gcc): the list of files read is the same,
    and macros outside directives are left unexpanded, which saves about a third of the time."""
    directory, flags = command
    run = subprocess.run([flags[0], "-fdirectives-only", "-M", "-x", "c++", os.devnull],
                         cwd=directory, capture_output=True, text=True)
    return ["-fdirectives-only"] if run.returncode == 0 else []


def dependencies(path, command, extra):
    """What the compiler reads for PATH alone with a library's flags: every file (-M), and which
    file opened which (-H: a header a guard keeps from being read again shows once); or the
    compiler's complaint."""
    directory, flags = command
    run = subprocess.run(flags + extra + ["-w", "-M", "-H", "-x", "c++", path], cwd=directory,
                         capture_output=True, text=True)
    if run.returncode != 0:
        error = next((l for l in run.stderr.splitlines() if "error" in l), run.stderr.strip())
        return None, error
    resolve = lambda p: os.path.realpath(os.path.join(directory, p))
    closure = [resolve(p) for p in read_list(run.stdout)][1:]
    edges, stack = [], [os.path.realpath(path)]
    for line in run.stderr.splitlines():
        match = re.match(r"^(\.+) (.*)$", line)
        if match:
            depth = len(match.group(1))
            del stack[depth:]
            edges.append((stack[-1], resolve(match.group(2))))
            stack.append(resolve(match.group(2)))
    return (closure, edges), ""


class Code:
    """The code of a C++ file as the compiler's tokens see it: lines a backslash continues
    joined, comments, string and character literals and template parameter lists blanked out
    (offsets kept, so a match still tells its line)."""

    LITERALS = re.compile(r'//[^\n]*|/\*.*?\*/|R"([^(\s]*)\(.*?\)\1"|"(?:\\.|[^"\\\n])*"'
                          r"|'(?:\\.|[^'\\\n])*'", re.S)

    def __init__(self, text):
        text = text.replace("\r\n", "\n")
        self.splices = [m.start() - 2 * i for i, m in enumerate(re.finditer(r"\\\n", text))]
        text = text.replace("\\\n", "")
        text = self.LITERALS.sub(self.blank, text)
        self.text = text
        # The type parameters of a template (template <class T>) name no type of ours; their
        # default arguments (template <class P = class BoardPage>) do.
        names = list(text)
        for match in re.finditer(r"\btemplate\s*<", text):
            depth, i, default = 1, match.end(), False
            while i < len(text) and depth:
                depth += {"<": 1, ">": -1}.get(text[i], 0)
                if depth == 1 and text[i] in "=,":
                    default = text[i] == "="
                if depth and not default and text[i] != "\n":
                    names[i] = " "
                i += 1
        self.names = "".join(names)

    @staticmethod
    def blank(match):
        return re.sub(r"[^\n]", " ", match.group(0))

    def line(self, offset):
        return self.text.count("\n", 0, offset) + 1 + bisect.bisect_right(self.splices, offset)


KEYWORD = r"\b(?:class|struct|union|enum)\s+(?:(?:class|struct)\s+)?" \
          r"(?:(?:\[\[[^\]]*\]\]|alignas\s*\([^)]*\)|__attribute__\s*\(\([^)]*\)\))\s*)*"
NAMED = re.compile(KEYWORD + r"((?:::\s*)?(?:\w+\s*::\s*)*)(\w+)")
DEFINED = re.compile(KEYWORD + r"(?:(?:::\s*)?(?:\w+\s*::\s*)*)(\w+)\s*(?:final\s*)?(?::[^;{}]*)?\{")


def main():
    parser = argparse.ArgumentParser(
        description="Checks a configured build against the layers of cmake/layers.txt by what "
                    "the compiler reads (see the opening comment of this script).")
    parser.add_argument("build", help="a configured build folder")
    parser.add_argument("--jobs", type=int, default=0,
                        help="parallel compiler runs (default: TOVAN_JOBS, else the processors)")
    options = parse_arguments(parser)
    build = os.path.realpath(options.build)
    if not os.path.isfile(os.path.join(build, "compile_commands.json")):
        print(f"check-build-layers.py: no compile_commands.json in {build} (configure it with "
              "CMAKE_EXPORT_COMPILE_COMMANDS)", file=sys.stderr)
        return 2
    jobs = options.jobs or int(os.environ.get("TOVAN_JOBS") or os.cpu_count() or 1)
    layers = Layers(TABLE)
    project = None
    with open(os.path.join(build, "CMakeCache.txt"), encoding="utf-8") as cache:
        for line in cache:
            if line.startswith("CMAKE_HOME_DIRECTORY:"):
                project = os.path.realpath(line.split("=", 1)[1].strip())
    findings = []

    def rel(path):
        """The path below the project folder; None for a file outside it or in the build."""
        if path == build or path.startswith(build + os.sep) or not path.startswith(project + os.sep):
            return None
        return os.path.relpath(path, project)

    # Every compiled file of the source tree with its library's flags, and for the files they
    # read, the flags of a library of their folder.
    sources, folder_flags = {}, {}
    for source, command, folder in compile_units(build):
        source = os.path.realpath(source)
        path = rel(source)
        if path is None:
            continue  # generated: the moc and resource files
        unit = layers.unit_of(path)
        library_unit = layers.unit_of(folder + "/x") if folder else None
        if unit is None:
            findings.append(f"{path}: compiled, in a folder without a layer")
            continue
        if library_unit and layers.top(library_unit) != layers.top(unit) \
                and not layers.above_all(library_unit):
            findings.append(f"{path}: {unit} compiled into a library of {folder}/")
        if layers.above_all(unit):
            continue
        sources.setdefault(source, command)
        folder_flags.setdefault(layers.top(unit), command)
    if not sources:
        print(f"check-build-layers.py: {build} compiles no file of the layers", file=sys.stderr)
        return 2
    extra = fast_option(next(iter(sources.values())))

    closures, edges = {}, set()
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        def run(batch):
            futures = {pool.submit(dependencies, p, c, extra): p for p, c in batch.items()}
            for future in concurrent.futures.as_completed(futures):
                path = futures[future]
                result, error = future.result()
                if result is None:
                    findings.append(f"{rel(path)}: the compiler cannot read it with the flags "
                                    f"of its library: {error}")
                else:
                    closures[path] = result[0]
                    edges.update(result[1])

        run(sources)
        # A file that no compiled file of its own unit reads is read on its own: a header only
        # higher units include still may not reach above its unit.
        while True:
            reached, covered = set(), set()
            for path, closure in closures.items():
                unit = layers.unit_of(rel(path))
                for dep in closure:
                    dep_rel = rel(dep)
                    dep_unit = layers.unit_of(dep_rel) if dep_rel else None
                    if dep_unit is None or layers.above_all(dep_unit):
                        continue
                    reached.add(dep)
                    if dep_unit == unit:
                        covered.add(dep)
            batch = {p: folder_flags[layers.top(layers.unit_of(rel(p)))]
                     for p in reached - covered - set(closures)
                     if layers.top(layers.unit_of(rel(p))) in folder_flags}
            if not batch:
                break
            run(batch)

    qt_module = re.compile(r"/Qt([A-Z][A-Za-z0-9]*)/")
    files = set(closures)
    for path in sorted(closures):
        path_rel = rel(path)
        unit = layers.unit_of(path_rel)
        closure = closures[path]
        for dep in closure:
            if dep == path:
                continue
            dep_rel = rel(dep)
            if dep_rel is None:
                continue
            used = layers.unit_of(dep_rel)
            if used is None:
                findings.append(f"{path_rel}: {unit} reads {dep_rel}, in a folder without a layer")
                continue
            if not layers.allowed(unit, used):
                findings.append(f"{path_rel}: {unit} reads {dep_rel}, of {used}, a layer it may "
                                f"not use")
            if not layers.above_all(used):
                files.add(dep)

    # A Qt header is judged at the file of ours that includes it.
    refused = set()
    for includer, included in sorted(edges):
        includer_rel = rel(includer)
        unit = layers.unit_of(includer_rel) if includer_rel else None
        match = qt_module.search(included)
        if unit is None or layers.above_all(unit) or match is None or rel(included) is not None:
            continue
        if match.group(1) not in layers.modules(unit) and (includer, match.group(1)) not in refused:
            refused.add((includer, match.group(1)))
            findings.append(f"{includer_rel}: {unit} includes {included}, of Qt "
                            f"{match.group(1)}, a module its layer may not use")

    # The types each unit defines, then every type a file names with its keyword.
    code = {}
    for path in files:
        with open(path, encoding="utf-8", errors="replace") as f:
            code[path] = Code(f.read())
    owners = {}
    for path, text in code.items():
        for match in DEFINED.finditer(text.names):
            owners.setdefault(match.group(1), set()).add(layers.unit_of(rel(path)))
    # Qt's classes by module, from the headers named after them in each module's folder
    # (QtWidgets/QComboBox): a widget-free layer declaring one still names a widget.
    qt_classes = {}
    for folder in {os.path.dirname(os.path.dirname(dep)) for closure in closures.values()
                   for dep in closure if qt_module.search(dep) and rel(dep) is None}:
        for module in os.listdir(folder):
            if re.fullmatch(r"Qt[A-Z]\w*", module) and os.path.isdir(os.path.join(folder, module)):
                for name in os.listdir(os.path.join(folder, module)):
                    if re.fullmatch(r"Q[A-Z]\w*", name):
                        qt_classes.setdefault(name, set()).add(module[2:])
    for path in sorted(code):
        path_rel = rel(path)
        unit = layers.unit_of(path_rel)
        for match in NAMED.finditer(code[path].names):
            name = match.group(2)
            units = owners.get(name, set())
            where = f"{path_rel}:{code[path].line(match.start())}: {unit} names {name}"
            if units:
                if not any(layers.allowed(unit, u) for u in units):
                    findings.append(f"{where}, of {', '.join(sorted(units))}, a layer it may "
                                    f"not use")
            elif qt_classes.get(name) and not qt_classes[name] & layers.modules(unit):
                findings.append(f"{where}, of Qt {'/'.join(sorted(qt_classes[name]))}, a module "
                                f"its layer may not use")

    for finding in sorted(set(findings)):
        print(finding)
    if findings:
        return 1
    print(f"layers: {len(files)} files read and name only their own and lower layers")
    return 0


if __name__ == "__main__":
    sys.exit(main())
