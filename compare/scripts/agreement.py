#!/usr/bin/env python3
"""The report's figures beside Google Benchmark's, for each case of the plan.

Runs the report program and searchbench-compare's plan families alternately, ROUNDS times
each, on one CPU; converts Google Benchmark's real time per call into time-stamp ticks with
the rate the program measured in that run; and writes a Markdown table of the medians over
the rounds: the report's mean and the median of its passes, beside the plan family's figure
(Plan/, the report's calls in a steady loop) and the warmed one (PlanWarm/, each call run
untimed until steady first). The raw figures of every round are kept beside it as JSON.

The cases are the programs' own: the report's in the order of its pass lines, the compare
program's in the order it lists its Plan/ benchmarks, which is the plan's order too.
"""

import json
import os
import re
import statistics
import subprocess
import sys
import tempfile

# The modules every script shares: one-line refusals, whole-file writes, marked sections.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                "util", "scripts"))

import benchjson  # noqa: E402
import units  # noqa: E402
import whole_files  # noqa: E402
from benchjson import TICK_RATES, checked_number  # noqa: E402
from command_line import ArgumentParser, Refused, positive_int, reading, run_main  # noqa: E402

# A figure in ticks per call above this is no call of the plan's (a second at 10^15 ticks
# a second).
MAX_TICKS = 1e15
# A figure of the report: a line whose number is longer is none of its lines.
FIGURE = r"-?\d{1,15}"


def run_program(command, **streams):
    """Runs a measured program with no standard input; its failure is one line, not a
    traceback: the program's own last line of standard error, or its status."""
    try:
        done = subprocess.run(command, stdin=subprocess.DEVNULL, **streams)
    except OSError as error:
        raise Refused(f"cannot run {command[0]}: {error.strerror}") from None
    if done.returncode != 0:
        said = (done.stderr or b"").decode("utf-8", "replace").strip().splitlines()
        raise Refused(said[-1] if said else f"{command[0]} ended with status {done.returncode}")
    return done


def pinned(cpu, command):
    return (["taskset", "-c", str(cpu)] if cpu is not None else []) + command


def report_figures(program, cpu):
    """The report's cases in plan order, each with its summary mean and its pass figures."""
    done = run_program(pinned(cpu, [program]), capture_output=True)
    with reading(f"the report of {program}"):
        return report_cases(done.stdout.decode("ascii", "replace"), program)


def report_cases(output, program):
    """The cases of a report program's output, each with its summary mean and its pass
    figures; a report cut short or not the program's is refused."""
    lines = output.split("\r\n")
    passes = {}
    for line in lines:
        match = re.match(rf"^({FIGURE}) timing (.*)$", line)
        if match:
            passes.setdefault(match.group(2), []).append(int(match.group(1)))
    means = [int(line.split(" ")[0]) for line in lines
             if re.match(rf"^{FIGURE} (average|avg) ", line)]
    if not passes or len(means) != len(passes):
        raise Refused(f"{program} wrote no complete report")
    return [{"mean": mean, "passes": figures} for mean, figures in zip(means, passes.values())]


def benchmark_figures(program, cpu, extra):
    """Per family (Plan, PlanWarm), the case names in registered order and the median of their
    repetitions' real time per call in ticks; and the rate used."""
    with tempfile.TemporaryDirectory() as scratch:
        path = os.path.join(scratch, "plan.json")
        # Three repetitions of each, in random order: the machine runs slow in stretches
        # of a second and more, which would otherwise fall on neighbours in the list alike.
        run_program(pinned(cpu, [program, "--benchmark_filter=^Plan(Warm)?/",
                                 "--benchmark_repetitions=3",
                                 "--benchmark_enable_random_interleaving=true",
                                 f"--benchmark_out={path}", "--benchmark_out_format=json"]
                           + extra),
                    stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        document = benchjson.load(path)
    rate = document.tick_rate
    if rate is None:
        raise Refused(f"{program} recorded no tsc_ticks_per_second")
    families = {"Plan": {}, "PlanWarm": {}}
    for bench in document.benchmarks.values():
        family = bench.get("family")
        if family in families and bench.timed:
            families[family][bench.get("case") or bench.name] = bench.median * 1e-9 * rate
    return families, rate


def round_of(report_program, compare_program, cpu, extra):
    """One run of each, the report's cases paired with the plan family's by position."""
    report = report_figures(report_program, cpu)
    families, rate = benchmark_figures(compare_program, cpu, extra)
    names = list(families["Plan"])
    if len(names) != len(report) or list(families["PlanWarm"]) != names:
        raise Refused(f"{len(report)} report cases, {len(names)} Plan/ and "
                      f"{len(families['PlanWarm'])} PlanWarm/ benchmarks")
    return {"cases": names, "rate": rate,
            "report": dict(zip(names, (case["mean"] for case in report))),
            "passes": dict(zip(names, (case["passes"] for case in report))),
            "plan": families["Plan"], "warm": families["PlanWarm"]}


def mark(ratio):
    return f"{ratio:.3f}" + (" **" if abs(ratio - 1) > 0.05 else "")


def table(rounds):
    """Medians over the rounds. The median of a run's passes is the figure its warnings
    measure the mean against; ratios beyond 5% are marked."""
    lines = [
        "| case | report mean, ticks | median of passes, ticks | Plan, ticks | PlanWarm, ticks "
        "| median / Plan | median / PlanWarm | mean / median | report mean range, ticks |",
        "|---|---|---|---|---|---|---|---|---|",
    ]
    for name in rounds[0]["cases"]:
        means = [r["report"][name] for r in rounds]
        robust = statistics.median(statistics.median(r["passes"][name]) for r in rounds)
        mean = statistics.median(means)
        plan = statistics.median(r["plan"][name] for r in rounds)
        warm = statistics.median(r["warm"][name] for r in rounds)
        lines.append(
            f"| {name} | {units.number(mean)} | {units.number(robust)} | {units.number(plan)} "
            f"| {units.number(warm)} "
            f"| {mark(robust / plan)} | {mark(robust / warm)} | {mark(mean / robust)} "
            f"| {units.number(min(means))}–{units.number(max(means))} |")
    return "\n".join(lines) + "\n"


def main(argv):
    parser = ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--report", help="the searchbench program")
    parser.add_argument("--compare", help="the searchbench-compare program")
    parser.add_argument("--replay", help="make the table from the raw rounds of an earlier run")
    parser.add_argument("--rounds", type=positive_int, default=5)
    parser.add_argument("--cpu", type=int, help="run both pinned to this CPU")
    parser.add_argument("--out", required=True, help="Markdown table; raw rounds go beside it")
    parser.add_argument("benchmark_flags", nargs="*", help="more searchbench-compare flags")
    args = parser.parse_args(argv)

    if args.replay:
        rounds = load_rounds(args.replay)
        whole_files.write_whole(args.out, table(rounds))
        print(args.out)
        return 0
    if not args.report or not args.compare:
        parser.error("--report and --compare are needed unless --replay is given")

    rounds = [round_of(args.report, args.compare, args.cpu, args.benchmark_flags)
              for _ in range(args.rounds)]
    check_rounds(rounds, "the run")

    staging = whole_files.Staging()
    staging.add(args.out, table(rounds))
    staging.add(os.path.splitext(args.out)[0] + ".json", json.dumps(rounds, indent=1))
    staging.commit()
    print(args.out)
    return 0


def check_figure(value, where, field, low=0.0):
    return checked_number(value, where, field, low, MAX_TICKS)


def check_round(one, where, cases):
    """Refuses a round that lacks a case or holds a figure no table can be made of: a time of
    zero or less, a NaN, an infinity, no passes."""
    checked_number(one["rate"], where, "rate", *TICK_RATES)
    for field in ("report", "passes", "plan", "warm"):
        if not isinstance(one[field], dict):
            raise Refused(f"{where}: {field} is not an object of cases")
        for case in cases:
            if case not in one[field]:
                raise Refused(f"{where}: {field} has no figure for the case {case}")
    for case in cases:
        check_figure(one["report"][case], where, f"report[{case}]", low=-MAX_TICKS)
        check_figure(one["plan"][case], where, f"plan[{case}]")
        check_figure(one["warm"][case], where, f"warm[{case}]")
        passes = one["passes"][case]
        if not isinstance(passes, list) or not passes:
            raise Refused(f"{where}: passes[{case}] holds no pass")
        for figure in passes:
            check_figure(figure, where, f"passes[{case}]", low=-MAX_TICKS)
        if statistics.median(passes) <= 0:
            raise Refused(f"{where}: the median of passes[{case}] is "
                          f"{statistics.median(passes):g}, not a positive figure")


def check_rounds(rounds, source):
    """Every round of source holds the same cases, each with figures a table can be made of."""
    if not rounds:
        raise Refused(f"{source} holds no round")
    first = rounds[0]["cases"]
    if not isinstance(first, list) or not first or not all(isinstance(c, str) for c in first):
        raise Refused(f"{source}: round 1 names no cases")
    for index, one in enumerate(rounds, 1):
        where = f"{source}: round {index}"
        if one["cases"] != first:
            missing = [case for case in first if case not in one["cases"]]
            raise Refused(f"{where} lacks the case {missing[0]}" if missing else
                          f"{where} names other cases than round 1")
        check_round(one, where, first)


def load_rounds(path):
    """The raw rounds an earlier run kept beside its table, every figure checked."""
    rounds = whole_files.read_json(path)
    if not isinstance(rounds, list) or not all(
            isinstance(one, dict) and {"cases", "rate", "report", "passes", "plan", "warm"}
            <= one.keys() for one in rounds):
        raise Refused(f"{path} is not the JSON of an earlier agreement run")
    check_rounds(rounds, path)
    return rounds


if __name__ == "__main__":
    run_main(main)
