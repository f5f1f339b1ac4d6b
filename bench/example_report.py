#!/usr/bin/env python3
"""Runs the report program pinned to one CPU until a run prints no warning, and writes what
the README shows of it: the first pass, the summary and the prompt, with the processor named,
into a results folder; --readme puts it between the README's markers. It reports; it asserts
nothing.

  bench/example_report.py --cpu 12 --results bench/results --readme README.md build/searchbench
"""

import datetime
import os
import subprocess
import sys

# The modules every script shares: one-line refusals, whole-file writes, marked sections.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..",
                                "util", "scripts"))

import readme_figures  # noqa: E402
from warnings_analysis import wrapped  # noqa: E402
# readme_figures put the comparison's scripts on the path: the writer and the error handling
# that every script shares.
import whole_files  # noqa: E402
from command_line import ArgumentParser, Refused, positive_int, reading, run_main  # noqa: E402

PASS_LINES = 11  # ten cases and the empty line that ends a pass


def quiet_report(program, cpu, tries):
    """The report of the first run that warned of nothing, and how many runs it took; the last
    report and its warnings when none was quiet."""
    for attempt in range(1, tries + 1):
        done = subprocess.run(["taskset", "-c", str(cpu), program], stdin=subprocess.DEVNULL,
                              capture_output=True)
        if done.returncode != 0:
            said = done.stderr.decode("utf-8", "replace").strip().splitlines()
            raise Refused(said[-1] if said else f"{program} ended with status {done.returncode}")
        if not done.stderr:
            return report_text(program, done.stdout), attempt, ""
    return report_text(program, done.stdout), tries, done.stderr.decode("utf-8", "replace")


def report_text(program, output):
    """The report a run wrote, which is ASCII, or one line saying it wrote none."""
    try:
        report = output.decode("ascii")
    except UnicodeDecodeError:
        report = ""
    if "\r\n" not in report:
        raise Refused(f"{program} wrote no report")
    return report


def shown(report):
    """The first pass, a line standing for the other seven, and the summary with the prompt."""
    lines = report.split("\r\n")
    first = lines[:PASS_LINES]
    rest = lines[PASS_LINES * 8:]
    return "\n".join(first + ["... passes 2 to 8, eleven lines each ..."] + rest).rstrip() + "\n"


def main(argv):
    parser = ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--cpu", type=int, default=max(os.sched_getaffinity(0)))
    parser.add_argument("--tries", type=positive_int, default=10,
                        help="runs to make at most until one prints no warning")
    parser.add_argument("--results", required=True, help="the folder to write into")
    parser.add_argument("--readme", help="a Markdown file whose <!-- bench:NAME --> sections "
                                         "to fill from the results folder")
    parser.add_argument("--machine", help="searchbench-machine (default: beside the program)")
    parser.add_argument("program", help="searchbench or searchbench39")
    args = parser.parse_args(argv)
    machine = readme_figures.machine_text(readme_figures.machine(args.program, args.machine))
    with reading(f"the report of {args.program}"):
        report, runs, warnings = quiet_report(args.program, args.cpu, args.tries)
        quiet = ("the first run that printed no warning" if not warnings else
                 f"the last of {runs} runs, none of which was without a warning")
        text = (wrapped(f"From `{os.path.basename(args.program)}` on {machine}, on "
                        f"{datetime.date.today().isoformat()}, pinned to CPU {args.cpu}: "
                        f"{quiet}.") + f"\n\n```text\n{shown(report)}```\n")
    if warnings:
        text += "\nIts warnings:\n\n```text\n" + warnings + "```\n"
    out = os.path.join(args.results, "example_report.md")
    whole_files.write_whole(out, text)
    print(out)
    if args.readme:
        print(f"{args.readme}: {readme_figures.fill(args.readme, args.results)} sections")
    return 0


if __name__ == "__main__":
    run_main(main)
