#!/usr/bin/env python3
"""Puts the tables of results folders into a Markdown file: the lines between the lines
<!-- compare:NAME --> and <!-- /compare:NAME --> become the file NAME of the first folder
given that has it (util/scripts/marked_sections.py says how).
"""

import os
import sys

# The modules every script shares: one-line refusals, whole-file writes, marked sections.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                "util", "scripts"))

import marked_sections  # noqa: E402
from command_line import ArgumentParser, Refused, run_main  # noqa: E402


def main(argv):
    parser = ArgumentParser(
        description="Puts the tables of results folders between the markers of a Markdown file.")
    parser.add_argument("markdown", help="the file to fill, e.g. compare/README.md")
    parser.add_argument("results", nargs="+",
                        help="the folders plot.py wrote, searched in order for each table")
    args = parser.parse_args(argv)
    for folder in args.results:
        if not os.path.isdir(folder):
            raise Refused(f"{folder}: no such folder")
    count = marked_sections.fill(args.markdown, "compare", args.results)
    print(f"{args.markdown}: {count} tables")
    return 0


if __name__ == "__main__":
    run_main(main)
