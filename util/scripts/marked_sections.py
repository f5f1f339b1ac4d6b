"""The sections of a Markdown file that a script writes: the lines between <!-- KIND:NAME -->
and <!-- /KIND:NAME --> become the file NAME of the first results folder given that has it.

A file's links are relative to its folder; in the Markdown file they are made relative to that
file, so that a README beside the folders shows the same pictures. Every marked file must exist
before anything is written, and the Markdown file is replaced whole: a failure leaves it as it
was.
"""

import os
import re

import whole_files
from command_line import Refused, library_only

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


def filled(text, kind, folders, markdown):
    """text with every section marked <!-- kind:NAME --> replaced, and how many; refuses an
    opening marker without its end, or a name that is not a plain file of the folders."""
    # A marker is a line of its own; one quoted inside prose is text.
    opening = re.compile(rf"^<!-- {kind}:(.*?) -->$", re.M)
    section = re.compile(rf"^(<!-- {kind}:([^\s/]+) -->\n)(.*?)^(<!-- /{kind}:\2 -->)$",
                         re.S | re.M)
    sections = list(section.finditer(text))
    starts = {match.start() for match in sections}
    for match in opening.finditer(text):
        name = match.group(1)
        if not re.fullmatch(r"[\w.-]+", name) or name.startswith("."):
            raise Refused(f"marker {match.group(0)} does not name a file of the results folder")
        if match.start() not in starts:
            raise Refused(f"marker {match.group(0)} has no <!-- /{kind}:{name} --> after it")
    tables = {}
    for name in {match.group(2) for match in sections}:
        folder = next((f for f in folders if os.path.isfile(os.path.join(f, name))), folders[0])
        table = whole_files.read_text(os.path.join(folder, name), "a file a marker names")
        tables[name] = relinked(table, folder, markdown)

    def replaced(match):
        table = tables[match.group(2)]
        return match.group(1) + table + ("" if table.endswith("\n") or not table else "\n") \
            + match.group(4)

    return section.subn(replaced, text)


def fill(markdown, kind, folders):
    """Fills every section of markdown marked for kind from the folders; returns how many."""
    text = whole_files.read_text(markdown, "the file to fill")
    updated, count = filled(text, kind, folders, markdown)
    if count == 0:
        raise Refused(f"{markdown} has no <!-- {kind}:NAME --> markers")
    if updated != text:
        whole_files.write_whole(markdown, updated)
    return count


if __name__ == "__main__":
    library_only(__file__)
