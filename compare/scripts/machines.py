#!/usr/bin/env python3
"""The committed machines side by side: reads RESULTS/<machine_id>/baseline.json of every
machine and writes RESULTS/machines.md, a table of the machines (the latest run first, each
linked to its report) and one of each engine's standing on each. Prints the folder of the
latest run, whose tables the README shows.
"""

import os
import sys

# The modules every script shares: one-line refusals, whole-file writes, marked sections.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                "util", "scripts"))

import analysis  # noqa: E402
import units  # noqa: E402
import whole_files  # noqa: E402
from command_line import ArgumentParser, Refused, run_main  # noqa: E402
from tables import markdown_table  # noqa: E402

BASELINE = "baseline.json"


def committed(results):
    """[(folder name, Run)] of every machine folder of results, the latest run first."""
    try:
        names = sorted(os.listdir(results))
    except FileNotFoundError:
        raise Refused(f"{results}: no such folder") from None
    runs = []
    for name in names:
        path = os.path.join(results, name, BASELINE)
        if os.path.isfile(path):
            run = analysis.load(path)
            if run.machine_id and run.machine_id != name:
                raise Refused(f"{path} was measured on {run.machine_id}, not {name}")
            runs.append((name, run))
    if not runs:
        raise Refused(f"{results} holds no <machine>/{BASELINE}")
    return sorted(runs, key=lambda entry: (entry[1].date, entry[0]), reverse=True)


def processor(run):
    document = run.document
    model = document["cpu_model"]
    return " ".join(part for part in (
        document["cpu_brand"], f"({document['cpu_vendor']} family {document['cpu_family']}"
        + (f" model {model})" if model.isdigit() else ")")) if part)


def flagged(run):
    count, timed = run.flagged_share()
    return f"{count} of {timed}"


def machines_table(runs):
    rows = [[f"`{name}`", processor(run), run.document["cpu_isas"], run.document["vector_isa"],
             run.document["libc"], run.document["compiler"], run.date, flagged(run),
             f"[report]({name}/report.md)"] for name, run in runs]
    return markdown_table(["machine", "processor", "instruction sets", "vector search",
                           "C library", "compiler", "run", "flagged", "results"], rows,
                          align=["---"] * 9)


def standing_table(runs):
    """Each engine on each machine: its geometric mean over the corpora and its place among
    the engines of its group there."""
    columns = []
    for _, run in runs:
        overall = run.overall(run.geometric_means())
        place = {}
        for members in run.groups(list(overall)).values():
            for index, engine in enumerate(sorted(members, key=overall.get), 1):
                place[engine] = index
        columns.append((run, overall, place))
    engines = list(dict.fromkeys(e for run, overall, _ in columns for e in run.engine_order
                                 if e in overall))
    rows = []
    for engine in engines:
        run = next(run for run, overall, _ in columns if engine in overall)
        row = [run.engine_label(engine)]
        for run, overall, place in columns:
            row.append(f"{units.number(overall[engine])} ({place[engine]})" if engine in overall
                       else "")
        rows.append(row)
    return markdown_table(["engine"] + [f"`{name}`" for name, _ in runs], rows)


def main(argv):
    parser = ArgumentParser(description="The committed machines side by side.")
    parser.add_argument("results", help="the folder of the machines' folders, compare/results")
    args = parser.parse_args(argv)
    runs = committed(args.results)
    text = ("The machines whose runs are committed, the latest first; each folder holds its "
            "baseline, pictures and tables. A benchmark is flagged where its figures may be off "
            "by more than their spread shows (its flagged.md says why for each); a run with more "
            "than a quarter flagged became the baseline only because it was asked to "
            "(`run.sh --accept-flagged`), where no quieter run could be had:\n\n"
            + machines_table(runs)
            + "\nEach engine on each machine: the geometric mean over the corpora of its time "
            "per byte over the fastest engine's (1.00 = the fastest everywhere), and in "
            "brackets its place among the engines of its kind (exact, or ignoring case). The "
            "C library picks its routines by the processor's features, so the same engine may "
            "stand elsewhere on another machine.\n\n" + standing_table(runs))
    whole_files.write_whole(os.path.join(args.results, "machines.md"), text)
    print(os.path.join(args.results, runs[0][0]))
    return 0


if __name__ == "__main__":
    run_main(main)
