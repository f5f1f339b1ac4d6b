#!/usr/bin/env python3
"""Runs searchbench-time-away pinned to one CPU and writes what bench/README.md quotes of it:
the table of the next 100 calls after spinning, the control's spread and the largest excesses,
with the processor named, into a results folder; --readme puts it between the README's
markers. The program's whole table goes beside it. It reports; it asserts nothing.

  bench/time_away.py --cpu 12 --results bench/results --readme bench/README.md \\
      build/searchbench-time-away
"""

import datetime
import os
import re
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

CELL = re.compile(r"^(-?\d{1,15}) \(([+-]?\d{1,15})%\)$")
AWAY = re.compile(r"^(\d{1,9}) ms$")
CALLS = re.compile(r"^\d{1,15}$")


def parse(table):
    """Rows of the program's table: (case, calls, away as, [(ticks, excess percent) per time
    away]), and the times away in milliseconds; a table of another shape is refused."""
    def cells(line):
        return [cell.strip() for cell in line.strip().strip("|").split("|")]

    lines = [line for line in table.splitlines() if line.startswith("|")]
    header = cells(lines[0]) if lines else []
    if header[:3] != ["case", "calls", "away as"] or len(header) < 4 or len(lines) < 3:
        raise readme_figures.Refused("not the time-away table: no header of case, calls, away "
                                     "as and the times away, and rows under it")
    aways = []
    for cell in header[3:]:
        match = AWAY.match(cell)
        if not match:
            raise readme_figures.Refused(f"not a time away of the time-away table: {cell!r}")
        aways.append(int(match.group(1)))
    rows = []
    for line in lines[2:]:
        row = cells(line)
        if len(row) != len(header) or not CALLS.match(row[1]):
            raise readme_figures.Refused(f"not a row of the time-away table: {line!r}")
        figures = []
        for cell in row[3:]:
            match = CELL.match(cell)
            if not match:
                raise readme_figures.Refused(f"not a figure of the time-away table: {cell!r}")
            figures.append((int(match.group(1)), int(match.group(2))))
        rows.append((row[0], int(row[1]), row[2], figures))
    return rows, aways


def summary(rows, aways, machine, date, cpu, trials):
    """The README's block."""
    lines = [wrapped(f"Measured by `bench/time_away.py` on {machine}, on {date}, pinned to CPU "
                     f"{cpu}, {trials} trials; the next 100 calls after spinning:"), "",
             "| case | ticks at 0 ms | " + " | ".join(f"{ms} ms" for ms in aways[1:]) + " |",
             "|---|---:|" + "---:|" * (len(aways) - 1)]
    for case, calls, away, figures in rows:
        if calls == 100 and away == "work":
            lines.append(f"| {case} | {figures[0][0]} | "
                         + " | ".join(f"{excess:+d}%" for _, excess in figures[1:]) + " |")
    control = [figures[0][1] for _, _, _, figures in rows]
    closing = [f"The 0 ms column, the control, reads {min(control):+d}% to {max(control):+d}% of "
               "excess over all rows."]
    for calls, away, what in ((10000, "work", "Over the next 10000 calls after spinning"),
                              (100, "sleep", "Over the next 100 calls after sleeping")):
        chosen = [(figures[i][1], case, aways[i]) for case, c, a, figures in rows
                  if c == calls and a == away for i in range(1, len(aways))]
        if chosen:
            excess, case, ms = max(chosen)
            closing.append(f"{what} the largest excess is {excess:+d}% ({case}, {ms} ms).")
    return "\n".join(lines + ["", wrapped(" ".join(closing))]) + "\n"


def main(argv):
    parser = ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--cpu", type=int, default=max(os.sched_getaffinity(0)))
    parser.add_argument("--trials", type=positive_int, default=11)
    parser.add_argument("--results", required=True, help="the folder to write into")
    parser.add_argument("--readme", help="a Markdown file whose <!-- bench:NAME --> sections "
                                         "to fill from the results folder")
    parser.add_argument("--machine", help="searchbench-machine (default: beside the program)")
    parser.add_argument("program", help="searchbench-time-away")
    args = parser.parse_args(argv)
    machine = readme_figures.machine_text(readme_figures.machine(args.program, args.machine))
    full = os.path.join(args.results, "time_away_full.md")
    done = subprocess.run(["taskset", "-c", str(args.cpu), args.program, str(args.trials)],
                          capture_output=True, text=True)
    if done.returncode != 0:
        said = done.stderr.strip().splitlines()
        raise Refused(said[-1] if said else f"{args.program} ended with status "
                      f"{done.returncode}")
    table = done.stdout
    with reading(f"the table of {args.program}"):
        rows, aways = parse(table)
    out = os.path.join(args.results, "time_away.md")
    staging = whole_files.Staging()
    staging.add(full, table)
    staging.add(out, summary(rows, aways, machine, datetime.date.today().isoformat(), args.cpu,
                             args.trials))
    staging.commit()
    print(out)
    if args.readme:
        print(f"{args.readme}: {readme_figures.fill(args.readme, args.results)} sections")
    return 0


if __name__ == "__main__":
    run_main(main)
