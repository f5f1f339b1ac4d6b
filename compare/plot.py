#!/usr/bin/python3
"""Plots and tables from searchbench-compare's JSON output (--benchmark_out_format=json).

Writes into the results folder:
  scaling_pattern_<m>.png  ns per byte against text length, one line per engine (log axes)
  worst_cases.png          ns per byte on the worst cases, one bar per engine (log axis)
  ratios_to_memmem.md      each engine's time over memmem's, per workload
  worst_cases.md           ns per byte on the worst cases, and how a longer pattern scales it
  machine.md               the date of the run, the processor, the C library and the compiler

Before it draws anything it checks that every figure agrees with the others: the bytes per
iteration are the workload's text length, ticks per byte times bytes per second is the
recorded time-stamp rate, and that rate is near the processor clock Google Benchmark reports.
A run whose counters disagree is refused, not plotted.

Needs Debian's python3-matplotlib; runs headless (Agg backend).
"""

import argparse
import json
import math
import os
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402  (after the backend is chosen)

PLAN_TEXT_LENGTH = 2661
WORST_TEXT_LENGTH = 64 << 10
# How far two ways of computing one figure may drift: rounding in the JSON and the double
# arithmetic of the counters stay far below it; a unit slip or a missing division does not.
TOLERANCE = 0.01

OURS = ["finstr", "InStringL", "InstrCi1", "InstrCi2", "BoyerMoore"]
C_LIBRARY = ["strstr", "memmem", "strcasestr"]
CXX_LIBRARY = ["string_view::find", "std::search", "boyer_moore_searcher", "horspool_searcher"]
ENGINES = OURS + C_LIBRARY + CXX_LIBRARY + ["sse2"]


class Refused(Exception):
    pass


def load(path):
    with open(path, encoding="utf-8") as stream:
        return json.load(stream)


def representative_runs(benchmarks):
    """One entry per benchmark: the median aggregate when repetitions were aggregated,
    otherwise the median of its iteration runs by real time."""
    medians = {}
    iterations = {}
    for run in benchmarks:
        name = run["run_name"]
        if run.get("run_type") == "aggregate":
            if run.get("aggregate_name") == "median":
                medians[name] = run
        else:
            iterations.setdefault(name, []).append(run)
    chosen = {}
    for name, runs in iterations.items():
        runs = sorted(runs, key=lambda run: run["real_time"])
        chosen[name] = runs[(len(runs) - 1) // 2]
    chosen.update(medians)
    return chosen


def parse_name(run_name):
    """(family, engine or plan label, workload, text length) from a benchmark's name."""
    parts = run_name.split("/")
    if parts[-1] == "real_time":
        parts = parts[:-1]
    family = parts[0]
    if family == "Plan":
        return family, parts[1], None, PLAN_TEXT_LENGTH
    workload = "/".join(parts[2:])
    if family == "Scaling":
        length = int(parts[3].split(":")[1])
    elif family == "Worst":
        length = WORST_TEXT_LENGTH
    else:
        raise Refused(f"unknown benchmark family in {run_name!r}")
    return family, parts[1], workload, length


def seconds(run, key):
    scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[run["time_unit"]]
    return run[key] * scale


def check_counters(data, runs):
    """Raises Refused when a benchmark's figures contradict each other or the recorded rate."""
    context = data["context"]
    if "tsc_ticks_per_second" not in context:
        raise Refused("no tsc_ticks_per_second in the context")
    rate = float(context["tsc_ticks_per_second"])
    clock = float(context.get("mhz_per_cpu", 0)) * 1e6
    # The time-stamp counter runs at a fixed rate near the nominal clock, not at turbo or idle
    # speeds: within a factor of two of what the library reads as the processor's clock.
    if clock > 0 and not clock / 2 <= rate <= clock * 2:
        raise Refused(f"time-stamp rate {rate:.4g}/s is far from the clock of {clock:.4g} Hz")
    for name, run in runs.items():
        _, _, _, length = parse_name(name)
        per_iteration = run["bytes_per_second"] * seconds(run, "real_time")
        if abs(per_iteration / length - 1) > TOLERANCE:
            raise Refused(f"{name}: {per_iteration:.6g} bytes per call, but its text has {length}")
        implied = run["ticks_per_byte"] * run["bytes_per_second"]
        if abs(implied / rate - 1) > TOLERANCE:
            raise Refused(
                f"{name}: ticks per byte times bytes per second is {implied:.6g}, "
                f"but the time-stamp rate is {rate:.6g}"
            )
    return rate


def ns_per_byte(run):
    return 1e9 / run["bytes_per_second"]


def style(engine):
    if engine in OURS:
        return {"linestyle": "-", "linewidth": 2.0, "marker": "o"}
    if engine in C_LIBRARY:
        return {"linestyle": "--", "linewidth": 1.3, "marker": "s"}
    if engine in CXX_LIBRARY:
        return {"linestyle": ":", "linewidth": 1.6, "marker": "^"}
    return {"linestyle": "-", "linewidth": 2.0, "marker": "D", "color": "black"}


def engine_order(engines):
    known = [engine for engine in ENGINES if engine in engines]
    return known + sorted(set(engines) - set(known))


def plot_scaling(table, machine, results):
    """table: {(engine, pattern length, text length): ns per byte}."""
    written = []
    colours = plt.get_cmap("tab20").colors
    for pattern in sorted({key[1] for key in table}):
        figure, axes = plt.subplots(figsize=(9, 5))
        engines = engine_order({key[0] for key in table if key[1] == pattern})
        for index, engine in enumerate(engines):
            points = sorted((n, v) for (e, m, n), v in table.items() if e == engine and m == pattern)
            options = {"color": colours[index % len(colours)], "markersize": 4}
            options.update(style(engine))
            axes.plot([n for n, _ in points], [v for _, v in points], label=engine, **options)
        axes.set_xscale("log")
        axes.set_yscale("log")
        axes.set_xlabel("text length (bytes), pattern only at the end")
        axes.set_ylabel("ns per byte")
        axes.set_title(f"Scaling, pattern of {pattern} bytes\n{machine}", fontsize=9)
        axes.grid(True, which="both", alpha=0.3)
        axes.legend(fontsize=7, loc="upper left", bbox_to_anchor=(1.01, 1.0))
        path = os.path.join(results, f"scaling_pattern_{pattern}.png")
        figure.tight_layout()
        figure.savefig(path, dpi=72)
        plt.close(figure)
        written.append(path)
    return written


def plot_worst(table, machine, results):
    """table: {(engine, workload): ns per byte}."""
    workloads = list(dict.fromkeys(key[1] for key in table))
    engines = engine_order({key[0] for key in table})
    colours = plt.get_cmap("tab20").colors
    figure, axes = plt.subplots(figsize=(10, 5))
    width = 0.8 / max(len(engines), 1)
    for index, engine in enumerate(engines):
        xs = [w + (index - (len(engines) - 1) / 2) * width for w in range(len(workloads))]
        ys = [table.get((engine, workload), math.nan) for workload in workloads]
        hatch = "//" if engine in OURS else None
        colour = "black" if engine == "sse2" else colours[index % len(colours)]
        axes.bar(xs, ys, width, label=engine, color=colour, hatch=hatch)
    axes.set_xticks(range(len(workloads)))
    axes.set_xticklabels(workloads, fontsize=8)
    axes.set_yscale("log")
    axes.set_ylabel("ns per byte (64 KB text)")
    axes.set_title(f"Worst cases, pattern at the end\n{machine}", fontsize=9)
    axes.grid(True, axis="y", which="both", alpha=0.3)
    axes.legend(fontsize=7, ncol=5, loc="upper center", bbox_to_anchor=(0.5, -0.08))
    path = os.path.join(results, "worst_cases.png")
    figure.tight_layout()
    figure.savefig(path, dpi=72)
    plt.close(figure)
    return path


def markdown_table(header, rows):
    lines = ["| " + " | ".join(header) + " |", "|" + "|".join("---" for _ in header) + "|"]
    lines += ["| " + " | ".join(row) + " |" for row in rows]
    return "\n".join(lines) + "\n"


def ratio_table(times):
    """times: {(workload, engine): seconds per call}; rows are workloads, columns engines."""
    workloads = list(dict.fromkeys(key[0] for key in times))
    engines = engine_order({key[1] for key in times})
    rows = []
    for workload in workloads:
        base = times.get((workload, "memmem"))
        row = [workload]
        for engine in engines:
            value = times.get((workload, engine))
            row.append("" if value is None or base is None else f"{value / base:.2g}")
        rows.append(row)
    return markdown_table(["workload"] + engines, rows)


def worst_table(table):
    """ns per byte per engine and worst case, and the factor a longer pattern costs."""
    workloads = list(dict.fromkeys(key[1] for key in table))
    engines = engine_order({key[0] for key in table})
    # The same text with a longer pattern: a search linear in the text keeps its cost.
    pairs = [(short, long) for short in workloads for long in workloads
             if short.split(":")[0] == long.split(":")[0]
             and int(short.split(":")[1]) < int(long.split(":")[1])]
    header = ["engine"] + workloads + [f"{l.split(':')[1]} vs {s.split(':')[1]} ({s.split('/')[0]})"
                                       for s, l in pairs]
    rows = []
    for engine in engines:
        row = [engine] + [f"{table[(engine, w)]:.3g}" if (engine, w) in table else ""
                          for w in workloads]
        for short, long in pairs:
            if (engine, short) in table and (engine, long) in table:
                row.append(f"{table[(engine, long)] / table[(engine, short)]:.2g}x")
            else:
                row.append("")
        rows.append(row)
    return markdown_table(header, rows)


def machine_line(context):
    parts = [context.get(key) for key in ("processor", "libc", "compiler")]
    return ", ".join(part for part in parts if part) or context.get("host_name", "")


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("json", help="searchbench-compare --benchmark_out file")
    parser.add_argument("results", help="folder for the pictures and tables")
    args = parser.parse_args(argv)

    data = load(args.json)
    runs = representative_runs(data["benchmarks"])
    if not runs:
        raise Refused(f"{args.json} holds no benchmark")
    check_counters(data, runs)
    machine = machine_line(data["context"])

    scaling = {}
    worst = {}
    times = {}
    for name, run in runs.items():
        family, engine, workload, _ = parse_name(name)
        if family == "Scaling":
            pattern = int(workload.split("/")[0].split(":")[1])
            length = int(workload.split("/")[1].split(":")[1])
            scaling[(engine, pattern, length)] = ns_per_byte(run)
        elif family == "Worst":
            worst[(engine, workload)] = ns_per_byte(run)
        if family != "Plan":
            times[(f"{family}/{workload}", engine)] = seconds(run, "real_time")

    os.makedirs(args.results, exist_ok=True)
    written = plot_scaling(scaling, machine, args.results)
    if worst:
        written.append(plot_worst(worst, machine, args.results))
        path = os.path.join(args.results, "worst_cases.md")
        with open(path, "w", encoding="utf-8") as stream:
            stream.write(worst_table(worst))
        written.append(path)
    path = os.path.join(args.results, "machine.md")
    with open(path, "w", encoding="utf-8") as stream:
        stream.write(f"Run of {data['context'].get('date', '')[:10]} on {machine}.\n")
    written.append(path)
    path = os.path.join(args.results, "ratios_to_memmem.md")
    with open(path, "w", encoding="utf-8") as stream:
        stream.write(ratio_table(times))
    written.append(path)
    for path in written:
        print(path)
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main(sys.argv[1:]))
    except Refused as refusal:
        print(f"plot.py: {refusal}", file=sys.stderr)
        sys.exit(1)
