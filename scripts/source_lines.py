#!/usr/bin/env python3
"""Prints the lines of C++ files as the preprocessor reads them, for the quick layer pass.

    python3 scripts/source_lines.py FILE...

Each line comes out as FILE:NUMBER:TEXT, numbered as in the file. Comments, string and character
literals (raw strings too) are blanked, except the file name of a directive (#include "x.h");
lines of a group the preprocessor skips for certain (#if 0, its #else after #if 1) are blanked
too. A condition that depends on a macro keeps every branch: the quick pass judges each.
"""
import argparse
import re
import sys

from options_lib import parse_arguments

RAW = re.compile(r'(?:u8|u|U|L)?R"([^()\\\s]{0,16})\(')
CONDITION = re.compile(r"^\s*#\s*(if|ifdef|ifndef|elif|else|endif)\b(.*)$")


def blank(text):
    return re.sub(r"[^\n]", " ", text)


def strip_literals(text):
    """TEXT with comments and literals blanked, its newlines and the directives' file names kept."""
    out, i, n = [], 0, len(text)
    line_start, directive = True, False
    while i < n:
        c = text[i]
        if c == "\\" and text.startswith("\n", i + 1):
            out.append("\\\n")
            i += 2
            continue
        if c == "\n":
            line_start, directive = True, False
            out.append(c)
            i += 1
            continue
        if text.startswith("//", i):
            end = text.find("\n", i)
            end = n if end < 0 else end
            out.append(blank(text[i:end]))
            i = end
            continue
        if text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = n if end < 0 else end + 2
            out.append(blank(text[i:end]))
            i = end
            continue
        raw = RAW.match(text, i)
        if raw and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
            close = text.find(")" + raw.group(1) + '"', raw.end())
            end = n if close < 0 else close + len(raw.group(1)) + 2
            out.append(blank(text[i:end]))
            line_start = False
            i = end
            continue
        if c in "\"'" and not (c == "'" and i and text[i - 1].isalnum()):
            literal = re.compile(r'"(?:\\.|[^"\\\n])*"' if c == '"' else r"'(?:\\.|[^'\\\n])*'")
            match = literal.match(text, i)
            if match:
                kept = directive and c == '"'
                out.append(match.group(0) if kept else blank(match.group(0)))
                line_start = False
                i = match.end()
                continue
        if c == "#" and line_start:
            directive = True
        if not c.isspace():
            line_start = False
        out.append(c)
        i += 1
    return "".join(out)


def certain(condition):
    """1 or 0 for a condition the preprocessor decides without macros, else None."""
    word = condition.strip()
    return {"0": 0, "false": 0, "1": 1, "true": 1}.get(word)


def read_lines(lines):
    """The lines with those of a group skipped for certain blanked."""
    # Each open conditional: whether its enclosing group is skipped, and whether a branch of it
    # was surely taken (True), surely not yet (False), or perhaps (None).
    stack, skipping, out = [], False, []
    for line in lines:
        match = CONDITION.match(line)
        if match:
            kind, rest = match.group(1), match.group(2)
            if kind in ("if", "ifdef", "ifndef"):
                value = certain(rest) if kind == "if" else None
                stack.append([skipping, value == 1 if value is not None else None])
                skipping = skipping or value == 0
            elif kind in ("elif", "else") and stack:
                outer, taken = stack[-1]
                value = 1 if kind == "else" else certain(rest)
                if outer or taken is True:
                    skipping = True
                else:
                    skipping = value == 0
                    if value == 1 and taken is False:
                        stack[-1][1] = True
                    elif value is None:
                        stack[-1][1] = None
            elif kind == "endif" and stack:
                skipping = stack.pop()[0]
            out.append("")
            continue
        out.append("" if skipping else line)
    return out


def main():
    parser = argparse.ArgumentParser(
        prog="source_lines.py", description=__doc__,
        formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("files", nargs="*", metavar="FILE", help="C++ files")
    for path in parse_arguments(parser).files:
        with open(path, encoding="utf-8", errors="replace") as f:
            text = f.read().replace("\r\n", "\n")
        lines = read_lines(strip_literals(text).split("\n"))
        for number, line in enumerate(lines, 1):
            if line.strip():
                print(f"{path}:{number}:{line}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
