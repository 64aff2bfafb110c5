#!/usr/bin/env python3
"""Checks a configured build against the layers of cmake/layers.txt by what the build uses.

    python3 scripts/check-build-layers.py [--jobs N] BUILD_FOLDER

Every file the build compiles (each file of a unity batch on its own) is preprocessed with the
flags of its library (compile_commands.json), its precompiled headers and headers forced in with
-include among them, and so is every file of the source tree it reads that no compiled file of
its own unit reads; the compiler's list of the files each one reads (-MD) is judged: a file may
read files of its own unit and of the units it may use, and Qt headers of the modules its unit may
use. Whatever form an include takes (a macro, a relative path, a continued line, a comment inside
the directive, any file name), the list holds the file it reaches; a file read from outside the
source tree (the build folder) that is byte for byte a file of the layers counts as that file. A
file the compiler cannot read with its library's flags (a Qt Widgets header below gui/) is refused
too. Then every class, struct, union or enum the preprocessed text names with its keyword (a
forward declaration, `friend class X`, `using M = class X`, `f(class X*)`,
`unique_ptr<struct X>`, a macro's expansion where it is used: QT_FORWARD_DECLARE_CLASS(X), a
name pasted from parts) is looked up among the types the units define and Qt's classes: naming a
type that only units it may not use define, or a class of a Qt module its unit may not use, is
refused. The links of each library as the generate step evaluated them (written by
cmake/TovanLayers.cmake into tovan-layers/ of the build folder) are judged as the configure step
judges the links it can read, and the symbols of the built libraries: a symbol a library uses,
defined only by libraries it may not use, is refused (a library not built yet is named and
skipped); so is a weak definition in a library that a library it may not use defines strongly
(the strong one replaces it at link time), and a name a library uses that a link option of the
build binds to a symbol of a library it may not use (--defsym, in any target's link command as
the build wrote it). Parallel compiler runs: --jobs, else TOVAN_JOBS, else one a processor. Exit 1 with one
line per finding; 2 when the build folder is not configured.
"""
import argparse
import bisect
import glob
import concurrent.futures
import json
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile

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
    with -include stays (the compiler reads it as if the source included it), and so does CMake's
    precompiled header, named by its header text (cmake_pch.hxx) rather than its compiled form:
    the headers a target precompiles are read by each of its files."""
    out, skip = [], 0
    for i, arg in enumerate(args):
        if skip:
            skip -= 1
            continue
        following = args[i + 1] if i + 1 < len(args) else ""
        if arg == "-include" and following:
            out += ["-include", pch_text(following)]
            skip = 1
        elif arg == "-Xclang" and following == "-include" and i + 3 < len(args):
            out += ["-include", pch_text(args[i + 3])]  # -Xclang -include -Xclang FILE
            skip = 3
        elif arg == "-Xclang" and following == "-include-pch":
            skip = 3
        elif arg in ("-o", "-MF", "-MT", "-MQ", "-include-pch"):
            skip = 1
        elif arg in ("-c", "-MD", "-MMD", "-Winvalid-pch") or arg.startswith("-o"):
            pass
        else:
            out.append(arg)
    return out


def pch_text(path):
    """The header text of CMake's precompiled header PATH (cmake_pch.hxx for its .gch or .pch);
    any other forced file as it is."""
    match = re.match(r"(.*cmake_pch\.(?:hxx|h))(?:\.gch|\.pch)?$", path)
    return match.group(1) if match else path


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


MARKER = re.compile(rb'^# (\d+) "((?:\\.|[^"\\])*)"((?: \d)*)$', re.M)


def preprocess(path, command, forced, wanted):
    """What the compiler reads for PATH alone with a library's flags, and its text after
    preprocessing: every file read (-MD), which file opened which (-H: a header a guard keeps from
    being read again shows once), and the preprocessed lines of each file WANTED says (by the
    line markers), each as (file, the nearest file below it on the include stack that WANTED
    says, the number of each line in its file, the lines); or the compiler's complaint. What FORCED names (the copies
    of precompiled headers read in their stead) counts as the source itself."""
    directory, flags = command
    with tempfile.TemporaryDirectory(prefix="tovan-read-") as folder:
        listing = os.path.join(folder, "read.d")
        run = subprocess.run(flags + ["-w", "-E", "-H", "-MD", "-MF", listing, "-x", "c++", path],
                             cwd=directory, capture_output=True)
        read = ""
        if os.path.exists(listing):
            with open(listing, encoding="utf-8", errors="replace") as f:
                read = f.read()
    stderr = run.stderr.decode("utf-8", "replace")
    if run.returncode != 0:
        error = next((l for l in stderr.splitlines() if "error" in l), stderr.strip())
        return None, error
    source = os.path.realpath(path)

    def resolve(p):
        p = os.path.realpath(os.path.join(directory, p))
        return source if p in forced else p

    closure = [resolve(p) for p in read_list(read)][1:]
    edges, stack = [], [source]
    for line in stderr.splitlines():
        match = re.match(r"^(\.+) (.*)$", line)
        if match:
            depth = len(match.group(1))
            del stack[depth:]
            edges.append((stack[-1], resolve(match.group(2))))
            stack.append(resolve(match.group(2)))
    segments, stack, out = [], [], run.stdout
    markers = list(MARKER.finditer(out))
    for i, marker in enumerate(markers):
        given = marker.group(2).decode("utf-8", "replace").replace('\\"', '"')
        name = given if given.startswith("<") else resolve(given)
        flags_given = marker.group(3).split()
        if b"1" in flags_given:
            stack.append(name)
        else:  # back in an including file (2), or a new line or name in the same place
            while b"2" in flags_given and len(stack) > 1 and stack[-1] != name:
                stack.pop()
            stack[-1:] = [name]
        if not wanted(name):
            continue
        includer = next((f for f in reversed(stack[:-1]) if wanted(f)), None)
        end = markers[i + 1].start() if i + 1 < len(markers) else len(out)
        lines = out[marker.end() + 1:end].decode("utf-8", "replace").split("\n")[:-1]
        first = int(marker.group(1))
        if segments and segments[-1][:2] == (name, includer):
            numbers, texts = segments[-1][2], segments[-1][3]
            if lines and numbers and numbers[-1] == first:  # a line the compiler split
                texts[-1] += " " + lines.pop(0)
                first += 1
        else:
            numbers, texts = [], []
            segments.append((name, includer, numbers, texts))
        numbers.extend(range(first, first + len(lines)))
        texts.extend(lines)
    segments = [(name, includer, tuple(numbers), "\n".join(texts))
                for name, includer, numbers, texts in segments if "".join(texts).strip()]
    return (closure, edges, segments), ""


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


def names_in(text):
    """(line in TEXT, name) for every type TEXT names with its keyword."""
    code = Code(text)
    return [(code.line(m.start()), m.group(2)) for m in NAMED.finditer(code.names)]


def symbol_tables(path):
    """The symbols a library file defines (all; strong only) and those it uses without defining."""
    run = subprocess.run(["nm", "-P", "-g", path], capture_output=True, text=True)
    defined, strong, used = set(), set(), set()
    for line in run.stdout.splitlines():
        fields = line.split()
        if len(fields) < 2 or line.endswith(":"):
            continue
        name, kind = fields[0], fields[1]
        # A weak reference (w, v: lowercase is undefined here) is a use as much as a plain one.
        if kind in ("U", "w", "v"):
            used.add(name)
        elif kind not in "wv":
            defined.add(name)
            if kind not in "WVu":
                strong.add(name)
    return defined, strong, used - defined


# --defsym NAME=EXPRESSION as the linker takes it: --defsym=A=B, --defsym A=B, -defsym A=B.
DEFSYM = re.compile(r"^-?-defsym(?:=(.*))?$")


def linker_words(words):
    """The words of a compiler's link command that reach the linker: each -Wl,A,B split at its
    commas, each word after -Xlinker, and a linker's own command as it is."""
    out, through = [], False
    for word in words:
        if through:
            out.append(word)
            through = False
        elif word == "-Xlinker":
            through = True
        elif word.startswith("-Wl,"):
            out += word[4:].split(",")
        else:
            out.append(word)
    return out


def defsyms(command):
    """(NAME, EXPRESSION, output file) for each --defsym of one link command."""
    try:
        words = shlex.split(command)
    except ValueError:
        words = command.split()
    output = next((words[i + 1] for i, w in enumerate(words[:-1]) if w == "-o"), "?")
    linker, found = linker_words(words), []
    for i, word in enumerate(linker):
        match = DEFSYM.match(word)
        if not match:
            continue
        binding = match.group(1) if match.group(1) is not None else \
            (linker[i + 1] if i + 1 < len(linker) else "")
        if "=" in binding:
            name, expression = binding.split("=", 1)
            found.append((name.strip(), expression.strip(), os.path.basename(output)))
    return found


def link_commands(build):
    """Every command of the build that may link (Ninja: its list of commands; make: each target's
    link.txt), as the generator wrote them with every link option in place."""
    if os.path.isfile(os.path.join(build, "build.ninja")):
        run = subprocess.run(["ninja", "-C", build, "-t", "commands"], capture_output=True,
                             text=True)
        return [line for line in run.stdout.splitlines() if "defsym" in line]
    commands = []
    for path in glob.glob(os.path.join(build, "**", "CMakeFiles", "*.dir", "link.txt"),
                          recursive=True):
        with open(path, encoding="utf-8", errors="replace") as f:
            commands += [line for line in f if "defsym" in line]
    return commands


def demangled(names):
    run = subprocess.run(["c++filt"], input="\n".join(names), capture_output=True, text=True)
    lines = run.stdout.splitlines()
    return dict(zip(names, lines)) if len(lines) == len(names) else {n: n for n in names}


class BuildCheck:
    """One run of the check over a configured build: its findings, one line each."""

    def __init__(self, build, project, jobs, layers):
        self.build, self.project, self.jobs, self.layers = build, project, jobs, layers
        self.findings = []
        self.closures, self.edges, self.segments = {}, set(), {}

    def rel(self, path):
        """The path below the project folder; None for a file outside it or in the build."""
        if path == self.build or path.startswith(self.build + os.sep) \
                or not path.startswith(self.project + os.sep):
            return None
        return os.path.relpath(path, self.project)

    def shown(self, path):
        """A file as a finding names it: below the project when it is, else as it is."""
        inside = path.startswith(self.project + os.sep)
        return os.path.relpath(path, self.project) if inside else path

    def wanted(self, path):
        """The files whose text after preprocessing is judged: the project's and the build's."""
        return path.startswith(self.project + os.sep) or path.startswith(self.build + os.sep)

    def unit(self, path):
        path_rel = self.rel(path)
        return self.layers.unit_of(path_rel) if path_rel else None

    def compiled(self, scratch):
        """Every compiled file of the source tree with its library's flags, and for each
        top-level unit the flags of one of its libraries; a precompiled header is read from a
        copy beside no compiled form of it."""
        layers, sources, folder_flags, forced = self.layers, {}, {}, {}
        for source, (directory, flags), folder in compile_units(self.build):
            for i, flag in enumerate(flags[:-1]):
                if flag == "-include" and re.search(r"cmake_pch\.(hxx|h)$", flags[i + 1]):
                    original = os.path.realpath(os.path.join(directory, flags[i + 1]))
                    if original not in forced:
                        forced[original] = os.path.join(scratch, f"{len(forced)}-cmake_pch.hxx")
                        shutil.copyfile(original, forced[original])
                    flags = flags[:i + 1] + [forced[original]] + flags[i + 2:]
            source = os.path.realpath(source)
            path = self.rel(source)
            if path is None:
                continue  # generated: the moc and resource files
            unit = layers.unit_of(path)
            library_unit = layers.unit_of(folder + "/x") if folder else None
            if unit is None:
                self.findings.append(f"{path}: compiled, in a folder without a layer")
                continue
            if library_unit and layers.top(library_unit) != layers.top(unit) \
                    and not layers.above_all(library_unit):
                self.findings.append(f"{path}: {unit} compiled into a library of {folder}/")
            if layers.above_all(unit):
                continue
            sources.setdefault(source, (directory, flags))
            folder_flags.setdefault(layers.top(unit), (directory, flags))
        return sources, folder_flags, set(forced.values())

    def read_all(self, sources, folder_flags, forced):
        """Preprocesses the compiled files, then each file of the layers that no compiled file
        of its own unit reads (a header only higher units include still may not reach above its
        unit)."""
        layers = self.layers
        with concurrent.futures.ThreadPoolExecutor(max_workers=self.jobs) as pool:
            def run(batch):
                futures = {pool.submit(preprocess, p, c, forced, self.wanted): p
                           for p, c in batch.items()}
                for future in concurrent.futures.as_completed(futures):
                    path = futures[future]
                    result, error = future.result()
                    if result is None:
                        self.findings.append(f"{self.rel(path)}: the compiler cannot read it with "
                                             f"the flags of its library: {error}")
                    else:
                        self.closures[path] = result[0]
                        self.edges.update(result[1])
                        self.segments[path] = result[2]

            run(sources)
            while True:
                reached, covered = set(), set()
                for path, closure in self.closures.items():
                    unit = self.unit(path)
                    for dep in closure:
                        dep_unit = self.unit(dep)
                        if dep_unit is None or layers.above_all(dep_unit):
                            continue
                        reached.add(dep)
                        if dep_unit == unit:
                            covered.add(dep)
                batch = {p: folder_flags[layers.top(self.unit(p))]
                         for p in reached - covered - set(self.closures)
                         if layers.top(self.unit(p)) in folder_flags}
                if not batch:
                    break
                run(batch)

    def copies(self):
        """The files read from outside the source tree (the build folder above all) that are
        byte for byte a file of the layers, each with the file it copies."""
        by_size = {}
        for unit in self.layers.rank:
            folder = os.path.join(self.project, unit)
            if self.layers.above_all(unit) or "/" in unit or not os.path.isdir(folder):
                continue
            for top, _, names in os.walk(folder):
                for name in names:
                    path = os.path.realpath(os.path.join(top, name))
                    if self.rel(path) and os.path.getsize(path):
                        by_size.setdefault(os.path.getsize(path), []).append(path)
        found = {}
        outside = {dep for closure in self.closures.values() for dep in closure
                   if self.rel(dep) is None}
        for dep in outside:
            try:
                candidates = by_size.get(os.path.getsize(dep), [])
                if not candidates:
                    continue
                with open(dep, "rb") as f:
                    content = f.read()
            except OSError:
                continue
            for candidate in candidates:
                with open(candidate, "rb") as f:
                    if f.read() == content:
                        found[dep] = candidate
                        break
        return found

    def judge_reads(self):
        """Each file read against the layers; returns the files of the layers read."""
        layers, files, copies = self.layers, set(self.closures), self.copies()
        for path in sorted(self.closures):
            path_rel, unit = self.rel(path), self.unit(path)
            for dep in self.closures[path]:
                if dep == path:
                    continue
                dep_rel = self.rel(dep)
                if dep_rel is None and dep in copies:
                    used = self.unit(copies[dep])
                    if not layers.allowed(unit, used):
                        self.findings.append(
                            f"{path_rel}: {unit} reads {self.shown(dep)}, a copy of "
                            f"{self.rel(copies[dep])}, of {used}, a layer it may not use")
                    continue
                if dep_rel is None:
                    continue
                used = layers.unit_of(dep_rel)
                if used is None:
                    self.findings.append(
                        f"{path_rel}: {unit} reads {dep_rel}, in a folder without a layer")
                    continue
                if not layers.allowed(unit, used):
                    self.findings.append(f"{path_rel}: {unit} reads {dep_rel}, of {used}, a layer "
                                         f"it may not use")
                if not layers.above_all(used):
                    files.add(dep)
        return files

    def judge_qt_headers(self):
        """A Qt header is judged at the file of ours that includes it."""
        refused = set()
        for includer, included in sorted(self.edges):
            unit = self.unit(includer)
            match = QT_MODULE.search(included)
            if unit is None or self.layers.above_all(unit) or match is None \
                    or self.rel(included) is not None:
                continue
            if match.group(1) not in self.layers.modules(unit) \
                    and (includer, match.group(1)) not in refused:
                refused.add((includer, match.group(1)))
                self.findings.append(f"{self.rel(includer)}: {unit} includes {included}, of Qt "
                                     f"{match.group(1)}, a module its layer may not use")

    def qt_classes(self):
        """Qt's classes by module, from the headers named after them in each module's folder
        (QtWidgets/QComboBox): a widget-free layer declaring one still names a widget."""
        classes = {}
        for folder in {os.path.dirname(os.path.dirname(dep)) for closure in self.closures.values()
                       for dep in closure if QT_MODULE.search(dep) and self.rel(dep) is None}:
            for module in os.listdir(folder):
                if re.fullmatch(r"Qt[A-Z]\w*", module) and os.path.isdir(os.path.join(folder, module)):
                    for name in os.listdir(os.path.join(folder, module)):
                        if re.fullmatch(r"Q[A-Z]\w*", name):
                            classes.setdefault(name, set()).add(module[2:])
        return classes

    def judge_names(self, files):
        """Every type named with its keyword in the text the compiler reads, after
        preprocessing (a macro's expansion counts where it is used), against the types each
        unit defines and Qt's classes. The text of a file outside the source tree (in the build
        folder) is judged as its includer's."""
        layers, owners = self.layers, {}
        for path in files:
            with open(path, encoding="utf-8", errors="replace") as f:
                for match in DEFINED.finditer(Code(f.read()).names):
                    owners.setdefault(match.group(1), set()).add(self.unit(path))
        qt_classes, seen = self.qt_classes(), {}
        for segments in self.segments.values():
            for name, includer, numbers, text in segments:
                judged = name if self.rel(name) else includer
                unit = self.unit(judged) if judged else None
                if unit is None or layers.above_all(unit):
                    continue
                key = (name, numbers, text)
                if key not in seen:
                    seen[key] = names_in(text)
                for line, named in seen[key]:
                    units = owners.get(named, set())
                    where = f"{self.shown(name)}:{numbers[line - 1]}: {unit} names {named}"
                    if units:
                        if not any(layers.allowed(unit, u) for u in units):
                            self.findings.append(f"{where}, of {', '.join(sorted(units))}, a "
                                                 f"layer it may not use")
                    elif qt_classes.get(named) and not qt_classes[named] & layers.modules(unit):
                        self.findings.append(f"{where}, of Qt {'/'.join(sorted(qt_classes[named]))}"
                                             f", a module its layer may not use")

    def targets(self):
        """The build's libraries and programs as the configure step wrote them after the
        generator expressions were evaluated (cmake/TovanLayers.cmake): name -> (type, unit,
        file, links)."""
        found = {}
        for path in sorted(glob.glob(os.path.join(self.build, "tovan-layers", "targets*.txt"))):
            with open(path, encoding="utf-8") as f:
                for line in f:
                    fields = line.rstrip("\n").split("\t")
                    if len(fields) == 5:
                        name, kind, unit, file, links = fields
                        found[name] = (kind, unit, file, [l for l in links.split(";") if l])
        return found

    def judge_links(self, targets):
        """The links of each library as the build evaluated them: a computed generator
        expression ($<LOWER_CASE:…>, a name pasted from parts) links what it evaluates to."""
        layers = self.layers
        for name, (_, unit, _, links) in sorted(targets.items()):
            if unit not in layers.rank or layers.above_all(unit):
                continue
            for link in sorted(set(links)):
                qt = re.fullmatch(r"Qt6?::(\w+)", link)
                if qt and qt.group(1) not in layers.modules(unit):
                    self.findings.append(f"{name} ({unit}) links Qt {qt.group(1)} in the "
                                         f"generated build, a module its layer may not use")
                elif link in targets and targets[link][1] in layers.rank \
                        and not layers.allowed(unit, targets[link][1]):
                    self.findings.append(f"{name} ({unit}) links {link} ({targets[link][1]}) in the "
                                         f"generated build, a layer it may not use")

    def judge_symbols(self, targets):
        """A symbol a library uses but does not define is resolved by a library of its own or a
        lower layer: one that only a library it may not use defines (a function of a higher
        layer declared by hand and called) is refused. Returns the libraries judged and those
        not built yet."""
        layers, tables, missing = self.layers, {}, []
        for name, (kind, unit, file, _) in targets.items():
            if kind in ("STATIC_LIBRARY", "SHARED_LIBRARY", "MODULE_LIBRARY") and unit in layers.rank:
                if os.path.isfile(file):
                    tables[name] = symbol_tables(file)
                else:
                    missing.append(name)
        lacking = {}
        for name, (_, _, unresolved) in tables.items():
            unit = targets[name][1]
            if layers.above_all(unit):
                continue
            for symbol in unresolved:
                strong = [o for o, t in tables.items() if symbol in t[1]]
                if strong and not any(symbol in t[0] and layers.allowed(unit, targets[o][1])
                                      for o, t in tables.items()):
                    lacking.setdefault(symbol, []).append((name, strong))
        # A weak definition that a strong one of a library it may not use replaces at link time:
        # its callers then reach that library.
        replaced = {}
        for name, (defined, strong_here, _) in tables.items():
            unit = targets[name][1]
            if layers.above_all(unit):
                continue
            for symbol in defined - strong_here:
                above = [o for o, t in tables.items()
                         if symbol in t[1] and not layers.allowed(unit, targets[o][1])]
                if above:
                    replaced.setdefault(symbol, []).append((name, above))
        # A name bound by a link option to a symbol of a library it may not use.
        bound = []
        for command in link_commands(self.build):
            for alias, expression, linked in defsyms(command):
                for symbol in re.findall(r"[A-Za-z_.$][A-Za-z0-9_.$]*", expression):
                    owners = [o for o, t in tables.items() if symbol in t[0]]
                    for name, (_, _, unresolved) in tables.items():
                        unit = targets[name][1]
                        if alias in unresolved and not layers.above_all(unit) and owners and \
                                not any(layers.allowed(unit, targets[o][1]) for o in owners):
                            bound.append((name, alias, symbol, linked, owners))
        readable = demangled(sorted(set(lacking) | set(replaced) |
                                    {b[1] for b in bound} | {b[2] for b in bound}))
        for symbol, places in lacking.items():
            for name, strong in places:
                unit = targets[name][1]
                owners = ", ".join(f"{o} ({targets[o][1]})" for o in sorted(strong))
                self.findings.append(f"{name} ({unit}) uses {readable[symbol]}, defined only in "
                                     f"{owners}, a layer it may not use")
        for symbol, places in replaced.items():
            for name, above in places:
                unit = targets[name][1]
                owners = ", ".join(f"{o} ({targets[o][1]})" for o in sorted(above))
                self.findings.append(f"{name} ({unit}) defines {readable[symbol]} weakly, and "
                                     f"{owners} strongly: at link time it replaces this one, a "
                                     f"layer {unit} may not use")
        for name, alias, symbol, linked, owners in bound:
            unit = targets[name][1]
            where = ", ".join(f"{o} ({targets[o][1]})" for o in sorted(owners))
            self.findings.append(f"{name} ({unit}) uses {readable[alias]}, which the link of "
                                 f"{linked} binds (--defsym) to {readable[symbol]}, defined only "
                                 f"in {where}, a layer it may not use")
        return len(tables), sorted(missing)


QT_MODULE = re.compile(r"/Qt([A-Z][A-Za-z0-9]*)/")


def main():
    parser = argparse.ArgumentParser(
        description="Checks a configured build against the layers of cmake/layers.txt by what "
                    "the build uses: the files the compiler reads, the types they name after "
                    "preprocessing, the links as the build evaluated them and the built "
                    "libraries' symbols (see the opening comment of this script).")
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
    project = None
    with open(os.path.join(build, "CMakeCache.txt"), encoding="utf-8") as cache:
        for line in cache:
            if line.startswith("CMAKE_HOME_DIRECTORY:"):
                project = os.path.realpath(line.split("=", 1)[1].strip())
    check = BuildCheck(build, project, jobs, Layers(TABLE))
    with tempfile.TemporaryDirectory(prefix="tovan-layers-") as scratch:
        sources, folder_flags, forced = check.compiled(scratch)
        if not sources:
            print(f"check-build-layers.py: {build} compiles no file of the layers", file=sys.stderr)
            return 2
        check.read_all(sources, folder_flags, forced)
    files = check.judge_reads()
    check.judge_qt_headers()
    check.judge_names(files)
    targets = check.targets()
    if not targets:
        check.findings.append(f"{build}: no list of the generated targets (tovan-layers/); "
                              "configure it again")
    check.judge_links(targets)
    libraries, missing = check.judge_symbols(targets)

    for finding in sorted(set(check.findings)):
        print(finding)
    if check.findings:
        return 1
    unbuilt = f" ({len(missing)} not built yet: {', '.join(missing)})" if missing else ""
    print(f"layers: {len(files)} files read and name only their own and lower layers, with "
          f"{jobs} compiler runs at once; the links of {len(targets)} targets and the symbols of "
          f"{libraries} libraries{unbuilt} point down")
    return 0


if __name__ == "__main__":
    sys.exit(main())
