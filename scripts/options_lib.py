#!/usr/bin/env python3
"""Shared by the Python scripts' option parsing: an option a parser does not know is refused by
name, with exit 2, before anything runs (argparse would ask for the missing positional arguments
instead). Imported by the scripts beside it; run by itself it answers --help and refuses anything
else:
  python3 scripts/options_lib.py --help"""

import re
import sys


def parse_arguments(parser):
    """The parser's arguments, once every option given is one the parser knows."""
    known = {option for action in parser._actions for option in action.option_strings}
    for argument in sys.argv[1:]:
        if argument == "--":
            break
        if re.fullmatch(r"--?[^\d-].*", argument) and argument.split("=", 1)[0] not in known:
            sys.stderr.write(f"{parser.prog}: unknown option {argument} (see --help)\n")
            sys.exit(2)
    return parser.parse_args()


if __name__ == "__main__":
    import argparse

    parse_arguments(argparse.ArgumentParser(
        prog="options_lib.py", description=__doc__,
        formatter_class=argparse.RawDescriptionHelpFormatter))
    sys.stderr.write("options_lib.py: a library of the scripts beside it, not run by itself "
                     "(see --help)\n")
    sys.exit(2)
