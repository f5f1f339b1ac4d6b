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
import tempfile

import benchjson
from benchjson import Refused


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
    output = run_program(pinned(cpu, [program]), capture_output=True).stdout.decode("ascii", "replace")
    lines = output.split("\r\n")
    passes = {}
    for line in lines:
        match = re.match(r"^(-?\d+) timing (.*)$", line)
        if match:
            passes.setdefault(match.group(2), []).append(int(match.group(1)))
    means = [int(line.split(" ")[0]) for line in lines
             if re.match(r"^-?\d+ (average|avg) ", line)]
    if not passes or len(means) != len(passes):
        raise Refused(f"{program} wrote no complete report")
    return [{"mean": mean, "passes": figures} for mean, figures in zip(means, passes.values())]


def benchmark_figures(program, cpu, extra):
    """Per family (Plan, PlanWarm), the case names in listed order and the median of their
    repetitions' real time per call in ticks; and the rate used."""
    with tempfile.TemporaryDirectory() as scratch:
        path = os.path.join(scratch, "plan.json")
        # Three repetitions of each, in random order: the machine runs slow in stretches
        # of a second and more, which would otherwise fall on neighbours in the list alike.
        run_program(pinned(cpu, [program, "--benchmark_filter=^Plan(Warm)?/",
                         "--benchmark_repetitions=3",
                         "--benchmark_enable_random_interleaving=true",
                         f"--benchmark_out={path}", "--benchmark_out_format=json"] + extra),
            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        data = benchjson.load(path)
    rate = float(data["context"]["tsc_ticks_per_second"])
    scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}
    repetitions = {"Plan": {}, "PlanWarm": {}}
    # Run in random order, so put back in the order of registration, which is the plan's.
    runs = sorted((run for run in data["benchmarks"]
                   if run.get("run_type", "iteration") == "iteration"),
                  key=lambda run: run["family_index"])
    for run in runs:
        family, name = run["run_name"].split("/")[:2]
        repetitions[family].setdefault(name, []).append(
            run["real_time"] * scale[run["time_unit"]] * rate)
    families = {family: {name: statistics.median(times) for name, times in names.items()}
                for family, names in repetitions.items()}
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
        "| case | report mean | median of passes | Plan | PlanWarm | median / Plan "
        "| median / PlanWarm | mean / median | report mean range |",
        "|---|---|---|---|---|---|---|---|---|",
    ]
    for name in rounds[0]["cases"]:
        means = [r["report"][name] for r in rounds]
        robust = statistics.median(statistics.median(r["passes"][name]) for r in rounds)
        mean = statistics.median(means)
        plan = statistics.median(r["plan"][name] for r in rounds)
        warm = statistics.median(r["warm"][name] for r in rounds)
        lines.append(
            f"| {name} | {mean:.0f} | {robust:.0f} | {plan:.0f} | {warm:.0f} "
            f"| {mark(robust / plan)} | {mark(robust / warm)} | {mark(mean / robust)} "
            f"| {min(means)}–{max(means)} |")
    return "\n".join(lines) + "\n"


def main(argv):
    parser = benchjson.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--report", help="the searchbench program")
    parser.add_argument("--compare", help="the searchbench-compare program")
    parser.add_argument("--replay", help="make the table from the raw rounds of an earlier run")
    parser.add_argument("--rounds", type=benchjson.positive_int, default=5)
    parser.add_argument("--cpu", type=int, help="run both pinned to this CPU")
    parser.add_argument("--out", required=True, help="Markdown table; raw rounds go beside it")
    parser.add_argument("benchmark_flags", nargs="*", help="more searchbench-compare flags")
    args = parser.parse_args(argv)

    if args.replay:
        rounds = load_rounds(args.replay)
        benchjson.write_whole(args.out, table(rounds))
        print(args.out)
        return 0
    if not args.report or not args.compare:
        parser.error("--report and --compare are needed unless --replay is given")

    rounds = [round_of(args.report, args.compare, args.cpu, args.benchmark_flags)
              for _ in range(args.rounds)]

    benchjson.write_whole(args.out, table(rounds))
    benchjson.write_whole(os.path.splitext(args.out)[0] + ".json", json.dumps(rounds, indent=1))
    print(args.out)
    return 0


def load_rounds(path):
    """The raw rounds an earlier run kept beside its table."""
    rounds = benchjson.read_json(path)
    if not isinstance(rounds, list) or not rounds or not all(
            isinstance(one, dict) and {"cases", "rate", "report", "passes", "plan", "warm"}
            <= one.keys() for one in rounds):
        raise Refused(f"{path} is not the JSON of an earlier agreement run")
    return rounds


if __name__ == "__main__":
    benchjson.run_main(main)
