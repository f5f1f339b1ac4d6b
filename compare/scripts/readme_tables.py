#!/usr/bin/env python3
"""Puts the tables of results folders into a Markdown file: the lines between the lines
<!-- compare:NAME --> and <!-- /compare:NAME --> become the file NAME of the first folder
given that has it.

A table's links are relative to its folder; in the file they are made relative to the file,
so that a README beside the folders shows the same pictures. Every marked table must exist
before anything is written, and the file is replaced whole: a failure leaves it as it was.
"""

import os
import re
import sys

# The modules every script shares: one-line refusals and whole-file writes.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                "util", "scripts"))

import whole_files  # noqa: E402
from command_line import ArgumentParser, Refused, run_main  # noqa: E402

# A marker is a line of its own; one quoted inside prose is text.
OPENING = re.compile(r"^<!-- compare:(.*?) -->$", re.M)
SECTION = re.compile(r"^(<!-- compare:([^\s/]+) -->\n)(.*?)^(<!-- /compare:\2 -->)$", re.S | re.M)
# A Markdown link or picture: ](target), or ](target "title").
LINK = re.compile(r"\]\(([^)\s]+)((?:\s+\"[^\"]*\")?)\)")


def relinked(table, folder, markdown):
    """table with each relative link made relative to the Markdown file instead of folder."""
    here = os.path.dirname(os.path.abspath(markdown))

    def moved(match):
        target = match.group(1)
        if re.match(r"^[a-z][a-z0-9+.-]*:", target, re.I) or target.startswith(("/", "#")):
            return match.group(0)
        path = os.path.relpath(os.path.join(os.path.abspath(folder), target), here)
        return f"]({path.replace(os.sep, '/')}{match.group(2)})"

    return LINK.sub(moved, table)


def filled(text, folders, markdown):
    """text with every marked section replaced; refuses an opening marker without its end, or
    a name that is not a plain file of the results folders."""
    sections = list(SECTION.finditer(text))
    starts = {match.start() for match in sections}
    for match in OPENING.finditer(text):
        name = match.group(1)
        if not re.fullmatch(r"[\w.-]+", name) or name.startswith("."):
            raise Refused(f"marker {match.group(0)} does not name a file of the results folder")
        if match.start() not in starts:
            raise Refused(f"marker {match.group(0)} has no <!-- /compare:{name} --> after it")
    tables = {}
    for name in {match.group(2) for match in sections}:
        folder = next((f for f in folders if os.path.isfile(os.path.join(f, name))), folders[0])
        table = whole_files.read_text(os.path.join(folder, name), "a table the markers name")
        tables[name] = relinked(table, folder, markdown)

    def replaced(match):
        table = tables[match.group(2)]
        return match.group(1) + table + ("" if table.endswith("\n") or not table else "\n") \
            + match.group(4)

    return SECTION.subn(replaced, text)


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
    text = whole_files.read_text(args.markdown, "the file to fill")
    updated, count = filled(text, args.results, args.markdown)
    if count == 0:
        raise Refused(f"{args.markdown} has no <!-- compare:NAME --> markers")
    if updated != text:
        whole_files.write_whole(args.markdown, updated)
    print(f"{args.markdown}: {count} tables")
    return 0


if __name__ == "__main__":
    run_main(main)
