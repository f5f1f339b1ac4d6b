#!/usr/bin/env python3
"""Pictures, tables and a report from searchbench-compare's JSON (--benchmark_out_format=json,
every repetition kept), into a results folder: the pictures pictures.py lists,
the tables of tables.py (each also a Markdown file for readme_tables.py), benchmarks.csv and
report.md, which holds them all.

Every figure is read and checked, every picture and table made, before the first file is
written; then all are put in place together, so a run that fails leaves the folder's old
results whole. A run the program refused (a search faster than the scans that bound it) or
whose counters contradict each other is refused, and nothing is drawn.

A folder of an earlier run keeps none of its pictures: those this run does not draw are
removed once the new results are in place, so that none passes for this run's.

With --flag-limit SHARE, the results are written and the status is 3 when more than that share
of the benchmarks is flagged (noisy, or timed on a shared core): such a run is no baseline.
"""

import os
import re
import sys

# The modules every script shares: one-line refusals, whole-file writes, marked sections.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                "util", "scripts"))

import analysis  # noqa: E402
import drawing  # noqa: E402
import pictures  # noqa: E402
import tables  # noqa: E402
import whole_files  # noqa: E402
from command_line import ArgumentParser, Refused, fraction, run_main  # noqa: E402

FLAGGED_STATUS = 3
# The names of the pictures this script draws, of any run.
PICTURE = re.compile(r"heatmap_[\w.-]+\.png|" + "|".join(map(re.escape, pictures.CAPTIONS)))


def older_pictures(folder, drawn):
    """The pictures in folder that an earlier run drew and this one does not."""
    try:
        names = sorted(os.listdir(folder))
    except FileNotFoundError:
        return []
    return [os.path.join(folder, name) for name in names
            if name not in drawn and PICTURE.fullmatch(name)
            and os.path.isfile(os.path.join(folder, name))]


def main(argv):
    parser = ArgumentParser(
        description="Pictures, tables and a report from searchbench-compare's JSON output.")
    parser.add_argument("json", help="searchbench-compare --benchmark_out file, repetitions kept")
    parser.add_argument("results", help="folder for the pictures, tables and report")
    parser.add_argument("--flag-limit", type=fraction, metavar="SHARE",
                        help=f"end with status {FLAGGED_STATUS} when more than this share of "
                             "the benchmarks is flagged")
    args = parser.parse_args(argv)
    whole_files.check_folder(args.results)

    run = analysis.load(args.json)
    plt = drawing.pyplot()
    means = run.geometric_means()
    staging = whole_files.Staging()
    made = pictures.all_pictures(plt, run, means)
    try:
        for name, figure in made:
            staging.add(os.path.join(args.results, name), drawing.png(plt, figure))
    finally:
        plt.close("all")
    for name, text in tables.all_tables(run, means, [name for name, _ in made],
                                        pictures.caption).items():
        staging.add(os.path.join(args.results, name), text)
    for path in older_pictures(args.results, {name for name, _ in made}):
        staging.remove(path)
    whole_files.make_folder(args.results)
    for path in staging.commit():
        print(path)

    flagged, timed = run.flagged_share()
    if args.flag_limit is not None and flagged > args.flag_limit * timed:
        raise Refused.with_status(
            f"{flagged} of {timed} benchmarks flagged, more than {args.flag_limit:.0%}: the run "
            "is drawn, but its figures are not to be trusted", FLAGGED_STATUS)
    return 0


if __name__ == "__main__":
    run_main(main)
