#!/usr/bin/env python3
"""Puts the tables of a results folder into a Markdown file: the lines between the lines
<!-- compare:NAME --> and <!-- /compare:NAME --> become the file NAME of the results folder.

Every marked table must exist before anything is written, and the file is replaced whole
through a temporary file and a rename: a failure leaves it as it was.
"""

import os
import re

import benchjson
from benchjson import Refused

# A marker is a line of its own; one quoted inside prose is text.
OPENING = re.compile(r"^<!-- compare:(.*?) -->$", re.M)
SECTION = re.compile(r"^(<!-- compare:([^\s/]+) -->\n)(.*?)^(<!-- /compare:\2 -->)$", re.S | re.M)


def read_text(path, what):
    try:
        with open(path, encoding="utf-8") as stream:
            return stream.read()
    except FileNotFoundError:
        raise Refused(f"{path}: no such file ({what})") from None
    except IsADirectoryError:
        raise Refused(f"{path} is a folder, not {what}") from None
    except UnicodeDecodeError:
        raise Refused(f"{path} is not UTF-8 text ({what})") from None


def filled(text, results):
    """text with every marked section replaced; refuses an opening marker without its end, or
    a name that is not a plain file of the results folder."""
    sections = list(SECTION.finditer(text))
    closed = {match.group(2) for match in sections}
    starts = {match.start() for match in sections}
    for match in OPENING.finditer(text):
        name = match.group(1)
        if not re.fullmatch(r"[\w.-]+", name) or name.startswith("."):
            raise Refused(f"marker {match.group(0)} does not name a file of the results folder")
        if match.start() not in starts:
            raise Refused(f"marker {match.group(0)} has no <!-- /compare:{name} --> after it")
    tables = {name: read_text(os.path.join(results, name), "a table the markers name")
              for name in closed}

    def replaced(match):
        table = tables[match.group(2)]
        return match.group(1) + table + ("" if table.endswith("\n") or not table else "\n") \
            + match.group(4)

    return SECTION.subn(replaced, text)


def main(argv):
    parser = benchjson.ArgumentParser(
        description="Puts the tables of a results folder between the markers of a Markdown file.")
    parser.add_argument("markdown", help="the file to fill, e.g. compare/README.md")
    parser.add_argument("results", help="the folder plot.py wrote, e.g. compare/results")
    args = parser.parse_args(argv)
    if not os.path.isdir(args.results):
        raise Refused(f"{args.results}: no such folder")
    text = read_text(args.markdown, "the file to fill")
    updated, count = filled(text, args.results)
    if count == 0:
        raise Refused(f"{args.markdown} has no <!-- compare:NAME --> markers")
    if updated != text:
        benchjson.write_whole(args.markdown, updated)
    print(f"{args.markdown}: {count} tables")
    return 0


if __name__ == "__main__":
    benchjson.run_main(main)
