#!/usr/bin/python3
"""Writes vector_search/all/byte_ranks.hpp: every byte value ranked by how often it occurs in text.

The vector search filters on the two bytes of a pattern that are least likely to appear in
the text. It cannot count the text first (that would be a pass over it), so it ranks bytes by
a fixed table made here from seven kinds of text that Debian installs, each weighted
equally however long it is: English prose (the licence texts of base-files), German, Russian
and Chinese (the translated messages of coreutils), C source (the C library's headers from
libc6-dev, as dpkg lists them, not whatever else /usr/include holds), DNA (the lambda phage
genome of bowtie2-examples) and machine code (coreutils' programs). A byte's score is its mean
frequency over the seven; rank 0 is the rarest, ties go to the lower byte value. The packages'
versions are written into the header, so a later run can tell whether its inputs changed.

    vector_search/tools/byte_ranks.py [--output FILE | --check FILE]

--check writes nothing and exits 1 when FILE is not what the script would write, or 77
(a test's skip) when an input package is not installed or is not the version FILE records:
another version may hold other bytes, and the table is only as good as the inputs it names.
"""

import fnmatch
import gettext
import gzip
import os
import re
import subprocess
import sys

# The modules every script shares: one-line refusals, whole-file writes, marked sections.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                "util", "scripts"))

import whole_files  # noqa: E402
from command_line import ArgumentParser, Refused, run_main  # noqa: E402

# (kind, Debian package, files, or a pattern matched against the package's own files).
# Translations are read as their translated strings only, so the English originals inside the
# catalogue do not count twice.
SOURCES = [
    ("English prose", "base-files",
     ["/usr/share/common-licenses/GPL-3", "/usr/share/common-licenses/Apache-2.0",
      "/usr/share/common-licenses/MPL-2.0"]),
    ("German", "coreutils", ["/usr/share/locale/de/LC_MESSAGES/coreutils.mo"]),
    ("Russian", "coreutils", ["/usr/share/locale/ru/LC_MESSAGES/coreutils.mo"]),
    ("Chinese", "coreutils", ["/usr/share/locale/zh_CN/LC_MESSAGES/coreutils.mo"]),
    ("C source", "libc6-dev", "/usr/include/*.h"),
    ("DNA", "bowtie2-examples",
     ["/usr/share/doc/bowtie2/examples/reference/lambda_virus.fa.gz"]),
    ("machine code", "coreutils",
     ["/usr/bin/ls", "/usr/bin/cp", "/usr/bin/sort", "/usr/bin/date", "/usr/bin/stat"]),
]


class MissingInput(Refused):
    """An input package that is not installed: a test's skip when only checking."""


def read_bytes(path):
    try:
        if path.endswith(".mo"):
            with open(path, "rb") as catalogue:
                strings = gettext.GNUTranslations(catalogue)._catalog.values()
            return "".join(s for s in strings if isinstance(s, str)).encode("utf-8")
        if path.endswith(".gz"):
            with gzip.open(path, "rb") as packed:
                data = packed.read()
            # A FASTA file's header lines name the sequence; only the bases are DNA.
            return b"".join(line for line in data.split(b"\n") if not line.startswith(b">"))
        with open(path, "rb") as plain:
            return plain.read()
    except (OSError, EOFError) as error:
        raise Refused(f"cannot read {path}: {error.strerror or error}") from None


def package_files(package, pattern):
    """The package's installed files that match pattern, sorted; [] when it is not installed."""
    try:
        done = subprocess.run(["dpkg-query", "-L", package], capture_output=True, text=True,
                              check=False)
    except OSError:
        return []
    listed = done.stdout.split("\n") if done.returncode == 0 else []
    return sorted(path for path in listed if fnmatch.fnmatchcase(path, pattern)
                  and "/" not in path[len(os.path.dirname(pattern)) + 1:])


def package_version(package):
    try:
        done = subprocess.run(["dpkg-query", "-W", "-f=${Version}", package],
                              capture_output=True, text=True, check=False)
    except OSError:
        return "unknown"
    return done.stdout.strip() if done.returncode == 0 else "unknown"


def ranks():
    scores = [0.0] * 256
    described = []
    for kind, package, paths in SOURCES:
        if isinstance(paths, str):
            paths = package_files(package, paths)
        elif not all(os.path.exists(path) for path in paths):
            paths = []
        if not paths:
            raise MissingInput(f"no files for {kind} (install the Debian package {package})")
        counts = [0] * 256
        for path in paths:
            for value, count in enumerate(byte_counts(read_bytes(path))):
                counts[value] += count
        total = sum(counts)
        if total == 0:
            raise Refused(f"the files for {kind} are empty")
        for value in range(256):
            scores[value] += counts[value] / total / len(SOURCES)
        described.append(f"{kind}: {package} {package_version(package)}, {len(paths)} file(s), "
                         f"{total} bytes")
    order = sorted(range(256), key=lambda value: (scores[value], value))
    rank = [0] * 256
    for position, value in enumerate(order):
        rank[value] = position
    return rank, described


def byte_counts(data):
    counts = [0] * 256
    for value in range(256):
        counts[value] = data.count(bytes([value]))
    return counts


def header(rank, described):
    lines = [
        "// Generated by vector_search/tools/byte_ranks.py; do not edit. Each byte value's rank",
        "// by how often it occurs in text, 0 for the rarest, from these inputs, each weighted",
        "// equally:",
    ]
    lines += [f"//   {line}" for line in described]
    lines += [
        "#pragma once",
        "",
        "#include <cstdint>",
        "",
        "namespace vector_search {",
        "",
        "// clang-format off",
        "inline constexpr uint8_t kByteRank[256] = {",
    ]
    # Four rows of 64, one a quarter of the byte values.
    for row in range(0, 256, 64):
        lines.append("    " + " ".join(f"{value}," for value in rank[row:row + 64]))
    lines += ["};", "// clang-format on", "", "}  // namespace vector_search", ""]
    return "\n".join(lines)


def recorded_versions(text):
    """The package versions a written table names, as {package: version}."""
    return dict(re.findall(r"^//   [^:]+: (\S+) (\S+), ", text, re.M))


def changed_packages(recorded):
    """'package version (the table has version)' for each input installed at another version."""
    changed = []
    for package, version in sorted(recorded.items()):
        installed = package_version(package)
        if installed != version:
            changed.append(f"{package} {installed} (the table has {version})")
    return changed


def main(argv):
    parser = ArgumentParser(description=__doc__.split("\n")[0])
    here = os.path.dirname(os.path.abspath(__file__))
    where = parser.add_mutually_exclusive_group()
    where.add_argument("--output",
                       default=os.path.join(os.path.dirname(here), "all", "byte_ranks.hpp"))
    where.add_argument("--check", metavar="FILE")
    arguments = parser.parse_args(argv)
    if arguments.check is not None:
        checked = whole_files.read_text(arguments.check, "the table to check")
        changed = changed_packages(recorded_versions(checked))
        if changed:
            raise Refused.with_status("not checked: the inputs here are other versions: "
                                      + ", ".join(changed), 77)
    try:
        text = header(*ranks())
    except MissingInput as missing:
        raise Refused.with_status(str(missing), 77 if arguments.check else 1) from None
    if arguments.check is None:
        whole_files.write_whole(arguments.output, text)
        return 0
    if checked != text:
        raise Refused(f"{arguments.check} is not what the script writes from the packages "
                      f"installed here: {first_difference(checked, text)}")
    return 0


def first_difference(checked, written):
    """Where the checked table first parts from the one written here, for the refusal."""
    old, new = checked.split("\n"), written.split("\n")
    line = next((n for n, (a, b) in enumerate(zip(old, new)) if a != b), min(len(old), len(new)))
    def shown(lines):
        return repr(lines[line][:100]) if line < len(lines) else "nothing"
    return f"line {line + 1} holds {shown(old)}, the script writes {shown(new)}"


if __name__ == "__main__":
    run_main(main)
