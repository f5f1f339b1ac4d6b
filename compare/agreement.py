#!/usr/bin/python3
"""The report's figure beside Google Benchmark's, for each of the ten plan cases.

Runs the report program and searchbench-compare's plan family alternately, ROUNDS times
each, on one CPU; converts Google Benchmark's real time per call into time-stamp ticks with
the rate the program measured in that run; and writes a Markdown table of the medians over
the rounds and their ratio. The raw figures of every round are kept beside it as JSON.
"""

import argparse
import json
import os
import statistics
import subprocess
import sys
import tempfile

# The report's summary labels, in plan order, and the compare program's names for them.
CASES = [
    ("average crt_strstr", "crt_strstr"),
    ("average finstr", "finstr"),
    ("average InStringL", "InStringL"),
    ("average InstrCi 1s", "InstrCi_1s"),
    ("average InstrCi 2s", "InstrCi_2s"),
    ("average InstrCi 1L", "InstrCi_1L"),
    ("average InstrCi 2L", "InstrCi_2L"),
    ("avg Boyer-Moore s", "Boyer-Moore_short"),
    ("avg Boyer-Moore L", "Boyer-Moore_long"),
    ("average StrStrI", "StrStrI"),
]


def pinned(cpu, command):
    return (["taskset", "-c", str(cpu)] if cpu is not None else []) + command


def report_figures(program, cpu):
    """The report's summary means, by plan name."""
    output = subprocess.run(pinned(cpu, [program]), stdin=subprocess.DEVNULL,
                            capture_output=True, check=True).stdout.decode("ascii")
    figures = {}
    for line in output.split("\r\n"):
        number, _, rest = line.partition(" ")
        label = rest.split("\t")[0]
        for summary, name in CASES:
            if label == summary:
                figures[name] = int(number)
    if len(figures) != len(CASES):
        raise SystemExit(f"agreement.py: {program} wrote no complete summary")
    return figures


def benchmark_figures(program, cpu, extra):
    """Google Benchmark's real time per call in ticks, by plan name, and the rate used."""
    with tempfile.TemporaryDirectory() as scratch:
        path = os.path.join(scratch, "plan.json")
        subprocess.run(pinned(cpu, [program, "--benchmark_filter=^Plan/",
                                    f"--benchmark_out={path}", "--benchmark_out_format=json"]
                            + extra), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       check=True)
        with open(path, encoding="utf-8") as stream:
            data = json.load(stream)
    rate = float(data["context"]["tsc_ticks_per_second"])
    scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}
    figures = {}
    for run in data["benchmarks"]:
        name = run["run_name"].split("/")[1]
        figures[name] = run["real_time"] * scale[run["time_unit"]] * rate
    return figures, rate


def table(rounds):
    """Medians over the rounds and their ratio, marked beyond 5%; and the ratio of the
    minima, which the shared machine's interruptions, always additions, disturb less."""
    lines = [
        "| case | report (ticks) | Google Benchmark (ticks) | ratio GB / report "
        "| ratio of the minima | report range | GB range |",
        "|---|---|---|---|---|---|---|",
    ]
    for _, name in CASES:
        report = [r["report"][name] for r in rounds]
        gb = [r["benchmark"][name] for r in rounds]
        ratio = statistics.median(gb) / statistics.median(report)
        mark = " **" if abs(ratio - 1) > 0.05 else ""
        lines.append(
            f"| {name} | {statistics.median(report):.0f} | {statistics.median(gb):.0f} "
            f"| {ratio:.3f}{mark} | {min(gb) / min(report):.3f} | {min(report)}–{max(report)} "
            f"| {min(gb):.0f}–{max(gb):.0f} |")
    return "\n".join(lines) + "\n"


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--report", help="the searchbench program")
    parser.add_argument("--compare", help="the searchbench-compare program")
    parser.add_argument("--replay", help="make the table from the raw rounds of an earlier run")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--cpu", type=int, help="run both pinned to this CPU")
    parser.add_argument("--out", required=True, help="Markdown table; raw rounds go beside it")
    parser.add_argument("benchmark_flags", nargs="*", help="more searchbench-compare flags")
    args = parser.parse_args(argv)

    if args.replay:
        with open(args.replay, encoding="utf-8") as stream:
            rounds = json.load(stream)
        with open(args.out, "w", encoding="utf-8") as stream:
            stream.write(table(rounds))
        print(args.out)
        return 0
    if not args.report or not args.compare:
        parser.error("--report and --compare are needed unless --replay is given")

    rounds = []
    for _ in range(args.rounds):
        report = report_figures(args.report, args.cpu)
        benchmark, rate = benchmark_figures(args.compare, args.cpu, args.benchmark_flags)
        rounds.append({"report": report, "benchmark": benchmark, "rate": rate})

    with open(args.out, "w", encoding="utf-8") as stream:
        stream.write(table(rounds))
    with open(os.path.splitext(args.out)[0] + ".json", "w", encoding="utf-8") as stream:
        json.dump(rounds, stream, indent=1)
    print(args.out)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
