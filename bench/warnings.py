#!/usr/bin/env python3
"""Whether the report program's warnings tell a moved mean from a steady one.

Runs the programs on one CPU: idle, beside a busy loop on the same CPU, and as an unprivileged
user (who may not raise the priority) beside that loop, the conditions interleaved and the
programs, given as LABEL=PROGRAM, alternating run by run, so that a slow stretch of the machine
falls on all of them alike. Each case's steady figure is the median over the idle runs of the
median of its passes; every mean further than the threshold from it should be covered by a
warning, and no mean within it. A second table takes as steady the idle runs whose gauge read
an unshared core throughout. The raw runs go beside the Markdown tables as JSON; --replay makes
the tables again from them. --figures writes the paragraph the README quotes, with the machine
named, and --readme puts it between the README's markers. It reports; it asserts nothing.

  bench/warnings.py --out bench/results/warnings.md --figures bench/results/warnings_figures.md \\
      --readme README.md old=../old/build/searchbench new=build/searchbench
"""

import datetime
import json
import os
import statistics
import subprocess
import sys

# The modules every script shares: one-line refusals, whole-file writes, marked sections.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..",
                                "util", "scripts"))

import readme_figures  # noqa: E402
import warnings_analysis as analysis  # noqa: E402
# readme_figures put the comparison's scripts on the path: the writer and the error handling
# that every script shares.
import whole_files  # noqa: E402
from command_line import ArgumentParser, Refused, positive_int, reading, run_main  # noqa: E402

# The rule's limit and the unshared ratio of the processor measured, as driver/shared_core.hpp
# has them (kSharedLimitPermille, kUnsharedCores); for the gauge's table only.
SHARED_LIMIT = 0.75
UNSHARED_RATIO = 0.318


def run_once(program, cpu, unprivileged):
    command = ["taskset", "-c", str(cpu), program]
    if unprivileged:
        command = ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"] + command
    environment = dict(os.environ, SEARCHBENCH_SHOW_GAUGE="1")
    try:
        done = subprocess.run(command, stdin=subprocess.DEVNULL, capture_output=True,
                              env=environment)
    except OSError as error:
        raise Refused(f"cannot run {command[0]}: {error.strerror}") from None
    if done.returncode != 0:
        said = done.stderr.decode("utf-8", "replace").strip().splitlines()
        raise Refused(said[-1] if said else f"{program} ended with status {done.returncode}")
    with reading(f"the report of {program}"):
        return analysis.parse(done.stdout.decode("ascii", "replace"),
                              done.stderr.decode("ascii", "replace"), os.path.basename(program))


def schedule(counts):
    """The conditions in an order that spreads each evenly over the measurement."""
    slots = []
    for condition, _ in analysis.CONDITIONS:
        count = counts[condition]
        slots += [((i + 0.5) / count, condition) for i in range(count)]
    return [condition for _, condition in sorted(slots)]


def measure(programs, cpu, counts):
    """The runs of each program, by label."""
    runs = {label: [] for label in programs}
    for condition in schedule(counts):
        busy = None
        if condition != "idle":
            busy = subprocess.Popen(["taskset", "-c", str(cpu), "/bin/sh", "-c",
                                     "while :; do :; done"])
        try:
            for label, program in programs.items():
                run = run_once(program, cpu, condition == "unprivileged")
                run["condition"] = condition
                runs[label].append(run)
        finally:
            if busy is not None:
                busy.kill()
                busy.wait()
    return runs


def tables(runs, threshold):
    """Per program: the goal against both steady figures, the distances, and the gauge."""
    with_gauge = [label for label, program_runs in runs.items()
                  if analysis.unshared_runs(program_runs)]
    unshared = analysis.steady_of(analysis.unshared_runs(runs[with_gauge[0]])) \
        if with_gauge else None
    parts = [f"Threshold {threshold:g}%. A case is covered when a line of its own names it, or "
             "the line of a shared core names it or speaks of every figure. Quiet runs: runs "
             "with no warning besides the priority's.\n"]
    for label, program_runs in runs.items():
        idle = [r for r in program_runs if r["condition"] == "idle"]
        steady = analysis.steady_of(idle)
        parts.append(f"## {label}\n")
        parts.append(analysis.goal_table(label, program_runs, steady, threshold,
                                         "the median over all idle runs"))
        if unshared:
            parts.append(analysis.goal_table(
                label, program_runs, unshared, threshold,
                f"the median over the idle runs of {with_gauge[0]} whose gauge read an unshared "
                "core throughout (the timed code is the same in every program)"))
        if any(r.get("readings") for r in program_runs):
            parts.append(analysis.gauge_table(program_runs, unshared or steady, SHARED_LIMIT,
                                              UNSHARED_RATIO))
            costs = analysis.cost_shares(program_runs)
            parts.append(f"The gauge's readings took {100 * costs[len(costs) // 2]:.2f}% of a "
                         f"run's time in the median, {100 * costs[-1]:.2f}% at most.\n")
        parts.append(analysis.distances_table(label, program_runs, steady))
    return "\n".join(parts)


# The largest figure a run of the report holds: a pass's ticks per call, a gauge's reading.
LARGEST_FIGURE = 10 ** 15


def whole_numbers(values, length=None):
    return isinstance(values, list) and bool(values) and length in (None, len(values)) and all(
        isinstance(v, int) and not isinstance(v, bool) and abs(v) <= LARGEST_FIGURE
        for v in values)


def checked_run(run, where, names):
    """One run as analysis.parse made it and measure() kept it, of the cases names: every field
    the tables read is checked, and each case's passes have a median above 0 to be measured
    against."""
    if not isinstance(run, dict) or run.get("names") != names:
        raise Refused(f"{where} is not a run of the cases of the first")
    conditions = [condition for condition, _ in analysis.CONDITIONS]
    if run.get("condition") not in conditions:
        raise Refused(f"{where}: its condition is not one of {', '.join(conditions)}")
    passes, means = run.get("passes"), run.get("means")
    if not isinstance(passes, dict) or not isinstance(means, dict) or not all(
            whole_numbers(passes.get(name)) and statistics.median(passes[name]) > 0
            and whole_numbers([means.get(name)]) for name in names):
        raise Refused(f"{where}: a case's passes or mean are not figures above 0")
    pairs = [run.get("cost")] if run.get("cost") is not None else []
    readings = run.get("readings")
    if not isinstance(readings, (list, type(None))) or not all(
            whole_numbers(pair, 2) for pair in (readings or []) + pairs):
        raise Refused(f"{where}: the gauge's readings are not pairs of whole numbers")
    if not isinstance(run.get("shared"), str) or not all(
            isinstance(run.get(field), list) and all(isinstance(line, str) for line in run[field])
            for field in ("own", "errors")):
        raise Refused(f"{where}: its lines are not text")


def read_replay(path):
    """The context and the runs an earlier run kept beside its tables, their shape checked."""
    with reading(path):
        saved = whole_files.read_json(path)
        if not isinstance(saved, dict) or not isinstance(saved.get("runs"), dict) \
                or not isinstance(saved.get("context"), dict):
            raise Refused(f"{path} is not the JSON of an earlier warnings run")
        context, runs = saved["context"], saved["runs"]
        machine = context.get("machine")
        if not isinstance(machine, dict) \
                or not all(isinstance(value, str) for value in machine.values()) \
                or not isinstance(context.get("date"), str) \
                or not isinstance(context.get("cpu"), int):
            raise Refused(f"{path}: its context does not name the machine, the date and the CPU")
        if not runs:
            raise Refused(f"{path} holds no runs")
        for label, program_runs in runs.items():
            first = program_runs[0] if isinstance(program_runs, list) and program_runs else {}
            names = first.get("names") if isinstance(first, dict) else None
            if not isinstance(names, list) or not names or not all(
                    isinstance(name, str) for name in names) or len(set(names)) < len(names):
                raise Refused(f"{path}: {label}'s first run names no cases")
            for index, run in enumerate(program_runs, 1):
                checked_run(run, f"{path}: {label}, run {index}", names)
            if not any(run["condition"] == "idle" for run in program_runs):
                raise Refused(f"{path}: {label} has no idle run, which the steady figures "
                              "come from")
    return context, runs


def main(argv):
    parser = ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--cpu", type=int, default=max(os.sched_getaffinity(0)),
                        help="the CPU every run is pinned to (default: the last one allowed)")
    parser.add_argument("--idle", type=positive_int, default=30)
    parser.add_argument("--busy", type=positive_int, default=10)
    parser.add_argument("--unprivileged", type=positive_int, default=10)
    parser.add_argument("--threshold", type=float, default=5.0, help="percent")
    parser.add_argument("--replay", help="make the tables from the raw runs of an earlier run")
    parser.add_argument("--out", required=True, help="Markdown tables; raw runs go beside them")
    parser.add_argument("--figures", help="the README's paragraph, from the runs of the last "
                                          "program given that has the gauge")
    parser.add_argument("--readme", help="a Markdown file whose <!-- bench:NAME --> sections to "
                                         "fill from the folder of --figures")
    parser.add_argument("--machine", help="searchbench-machine (default: beside the program)")
    parser.add_argument("programs", nargs="*", help="LABEL=PROGRAM, or a program alone")
    args = parser.parse_args(argv)
    raw = os.path.splitext(args.out)[0] + ".json"
    if args.replay:
        context, runs = read_replay(args.replay)
    else:
        if not args.programs:
            parser.error("a program is needed unless --replay is given")
        # Before the runs, which take a while: their tables must have somewhere to go.
        for path in (args.out, raw, args.figures):
            if path:
                whole_files.check_can_write(path)
        programs = dict(p.split("=", 1) if "=" in p else (os.path.basename(p), p)
                        for p in args.programs)
        last = list(programs.values())[-1]
        context = {"machine": readme_figures.machine(last, args.machine),
                   "date": datetime.date.today().isoformat(), "cpu": args.cpu,
                   "programs": programs}
        runs = measure(programs, args.cpu, {"idle": args.idle, "busy": args.busy,
                                            "unprivileged": args.unprivileged})
        whole_files.write_whole(raw, json.dumps({"context": context, "runs": runs}, indent=1))
    machine = readme_figures.machine_text(context["machine"])
    whole_files.write_whole(args.out, f"# The warnings against steady figures\n\nMeasured on "
                            f"{machine}, on {context['date']}, pinned to CPU {context['cpu']}."
                            "\n\n" + tables(runs, args.threshold))
    print(args.out)
    if args.figures:
        gauged = [r for r in runs.values() if any(run.get("readings") for run in r)]
        if not gauged:
            parser.error("--figures needs the runs of a program with the gauge")
        whole_files.write_whole(args.figures, analysis.readme_figures(
            gauged[-1], machine, context["date"], context["cpu"]))
        print(args.figures)
        if args.readme:
            count = readme_figures.fill(args.readme, os.path.dirname(args.figures) or ".")
            print(f"{args.readme}: {count} sections")
    return 0


if __name__ == "__main__":
    run_main(main)
