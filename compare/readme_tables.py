#!/usr/bin/python3
"""Puts the results' tables into the README: the lines between <!-- compare:NAME --> and
<!-- /compare:NAME --> are replaced by the file NAME of the results folder."""

import os
import re
import sys


def main(readme, results):
    with open(readme, encoding="utf-8") as stream:
        text = stream.read()
    pattern = re.compile(r"(<!-- compare:(\S+) -->\n)(.*?)(<!-- /compare:\2 -->)", re.S)

    def replaced(match):
        with open(os.path.join(results, match.group(2)), encoding="utf-8") as stream:
            return match.group(1) + stream.read() + match.group(4)

    updated, count = pattern.subn(replaced, text)
    with open(readme, "w", encoding="utf-8") as stream:
        stream.write(updated)
    print(f"{readme}: {count} tables")


if __name__ == "__main__":
    main(*sys.argv[1:])
