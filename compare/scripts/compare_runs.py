#!/usr/bin/env python3
"""A new run beside a baseline of the same processor, through Google Benchmark's compare.py:
compare.py's whole table goes to a file, and a summary a person reads on one screen to
standard output: the geometric mean of new time over baseline time per engine and corpus,
and the workloads that moved significantly.

A baseline from another processor is refused: the C library picks its routines by the
processor's features, so its figures say nothing of this one. With --check-only, only that
is checked (before a run, so that nobody waits for a run that cannot be compared).

compare.py needs scipy, so this runs under an interpreter that has it.
"""

import math
import os
import re
import statistics
import subprocess
import sys
import tempfile

# The modules every script shares: one-line refusals, whole-file writes, marked sections.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                "util", "scripts"))

import analysis  # noqa: E402
import units  # noqa: E402
import whole_files  # noqa: E402
from benchjson import PLAN_FAMILIES, TEXT_SEARCHES  # noqa: E402
from command_line import ArgumentParser, Refused, fraction, run_main  # noqa: E402

COMPARE_PY = "/usr/share/benchmark/compare.py"
# A median that moved by less than this is not called moved, however sure the test.
MOVED = 0.05
# The most moved workloads the summary lists; the table in the file has them all.
SHOWN = 12
# compare.py's own warning on every row of a run with fewer repetitions than it asks for.
FEW_REPETITIONS = re.compile(r"\.?\s*WARNING: Results unreliable! \d+\+ repetitions recommended\.")
OPTIMAL_REPETITIONS = 9
COLOUR_CODES = re.compile(r"\x1b\[[0-9;]*m")


def check_same_processor(baseline, new):
    if not baseline.machine_id or not new.machine_id:
        raise Refused("a run without machine_id in its context cannot be compared")
    if baseline.machine_id != new.machine_id:
        raise Refused(f"{baseline.document.path} was measured on {baseline.machine_id}, this run "
                      f"on {new.machine_id}: a baseline from another processor says nothing of "
                      "this one")


def run_compare_py(compare_py, baseline_path, new_path, alpha):
    """compare.py's table, without colour, and its comparison as JSON."""
    if not os.path.isfile(compare_py):
        raise Refused(f"no {compare_py} (Debian: apt-get install libbenchmark-tools)")
    with tempfile.TemporaryDirectory() as scratch:
        dump = os.path.join(scratch, "difference.json")
        try:
            done = subprocess.run([sys.executable, compare_py, "--no-color", "--alpha",
                                   str(alpha), "-d", dump, "benchmarks", baseline_path, new_path],
                                  capture_output=True, text=True, stdin=subprocess.DEVNULL)
        except OSError as error:
            raise Refused(f"cannot run {compare_py}: {error.strerror}") from None
        if done.returncode != 0:
            said = done.stderr.strip().splitlines()
            if any("scipy" in line for line in said):
                raise Refused(f"{compare_py} needs scipy: apt-get install python3-scipy, or run "
                              "with an interpreter that has it")
            raise Refused(f"{compare_py} failed: {said[-1] if said else done.returncode}")
        difference = whole_files.read_json(dump, "compare.py's comparison")
    if not isinstance(difference, list):
        raise Refused(f"{compare_py} wrote no comparison")
    return done.stdout, difference


def p_values(difference):
    """{benchmark name: the U test's p-value on real time} of compare.py's comparison."""
    found = {}
    for entry in difference:
        if isinstance(entry, dict) and entry.get("run_type") != "aggregate" \
                and isinstance(entry.get("name"), str) and isinstance(entry.get("utest"), dict):
            value = entry["utest"].get("time_pvalue")
            if isinstance(value, (int, float)) and math.isfinite(value):
                found[entry["name"]] = value
    return found


def column_of(bench):
    family = bench.get("family")
    if family in TEXT_SEARCHES:
        return bench.get("corpus")
    return "worst" if family == "Worst" else None


def ratio_grid(baseline, new):
    """(engines, columns, {(engine, column): geometric mean of new / baseline median time}),
    and the geometric mean over the plan's calls, or None."""
    ratios, plan = {}, []
    for name, bench in new.timed.items():
        old = baseline.timed.get(name)
        if old is None:
            continue
        ratio = bench.median / old.median
        if bench.get("family") in PLAN_FAMILIES:
            plan.append(ratio)
        elif column_of(bench) is not None and bench.get("engine") is not None:
            ratios.setdefault((bench.get("engine"), column_of(bench)), []).append(ratio)
    present = {column for _, column in ratios}
    columns = [c for c in new.corpora if c in present] + (["worst"] if "worst" in present else [])
    engines = [e for e in new.engine_order if any(engine == e for engine, _ in ratios)]
    return engines, columns, {key: statistics.geometric_mean(v) for key, v in ratios.items()}, \
        statistics.geometric_mean(plan) if plan else None


def smallest_p(n, m):
    """The smallest two-sided p-value a U test of n against m values can give: one set wholly
    beyond the other, 2 of the C(n + m, n) orders."""
    return min(1.0, 2 / math.comb(n + m, n))


def moved(baseline, new, pvalues, alpha, tested):
    """[(ratio, name)] of the benchmarks whose median moved by more than MOVED, with a U test
    below alpha where the repetitions allow one, the largest move first."""
    found = []
    for name, bench in new.timed.items():
        old = baseline.timed.get(name)
        if old is None or (tested and pvalues.get(name, 1.0) >= alpha):
            continue
        ratio = bench.median / old.median
        if abs(ratio - 1) > MOVED:
            found.append((ratio, name))
    return sorted(found, key=lambda entry: -abs(math.log(entry[0])))


def summary(baseline, new, pvalues, alpha, table_path):
    engines, columns, grid, plan = ratio_grid(baseline, new)
    both = sum(1 for name in new.timed if name in baseline.timed)
    lines = [f"new run:  {new.document.path}", f"baseline: {baseline.document.path}",
             f"both on {new.machine_id}, {both} benchmarks in both.",
             "Geometric mean of new median time over the baseline's (below 1: faster now):", ""]
    width = max([len("engine")] + [len(e) for e in engines]) + 2
    lines.append("engine".ljust(width) + "".join(c[:7].rjust(8) for c in columns))
    for engine in engines:
        lines.append(engine.ljust(width) + "".join(
            (f"{grid[(engine, c)]:.2f}" if (engine, c) in grid else "-").rjust(8)
            for c in columns))
    if plan is not None:
        lines.append(f"the report's calls (Plan, PlanWarm): {plan:.2f}")
    least = [min(b.repetitions for b in run.timed.values()) for run in (baseline, new)]
    floor = smallest_p(*least)
    tested = floor < alpha
    found = moved(baseline, new, pvalues, alpha, tested)
    what = f"U test p < {alpha:g}" if tested else \
        (f"untested: with {least[0]} and {least[1]} repetitions\nno U test goes below "
         f"{units.number(floor, 2)}")
    lines += [""] + (f"Moved (median by more than {MOVED:.0%}, {what}): {len(found)} of {both}"
                     + (":" if found else ".")).split("\n")
    for ratio, name in found[:SHOWN]:
        lines.append(f"  {(ratio - 1) * 100:+7.1f}%  {name}")
    if len(found) > SHOWN:
        lines.append(f"  and {len(found) - SHOWN} more, in the table")
    if min(least) < OPTIMAL_REPETITIONS:
        lines += [f"compare.py asks for {OPTIMAL_REPETITIONS} repetitions or more before it "
                  f"trusts its U test; these runs have {min(least)}",
                  f"at least (SEARCHBENCH_REPETITIONS={OPTIMAL_REPETITIONS} for more)."]
    lines.append(f"compare.py's whole table: {table_path}")
    return "\n".join(lines) + "\n"


def table_file(text, fewest):
    """compare.py's table for a file: no colour codes, and its warning on few repetitions
    said once above rather than on every row."""
    text = COLOUR_CODES.sub("", text)
    note = ""
    if FEW_REPETITIONS.search(text):
        text = FEW_REPETITIONS.sub("", text)
        note = (f"compare.py asks for {OPTIMAL_REPETITIONS} repetitions or more before it trusts "
                f"its U test (these runs have {fewest} at least); its warning is dropped from "
                "each row below.\n\n")
    return note + text


def main(argv):
    parser = ArgumentParser(description="A new run beside a baseline of the same processor.")
    parser.add_argument("baseline", help="the baseline's JSON")
    parser.add_argument("new", help="the new run's JSON")
    parser.add_argument("--table", help="the file for compare.py's whole table")
    parser.add_argument("--compare-py", default=COMPARE_PY, help=f"default {COMPARE_PY}")
    parser.add_argument("--alpha", type=fraction, default=0.05,
                        help="the U test's level of significance (default 0.05)")
    parser.add_argument("--check-only", action="store_true",
                        help="only check that both runs are of one processor")
    args = parser.parse_args(argv)
    baseline, new = analysis.load(args.baseline), analysis.load(args.new)
    check_same_processor(baseline, new)
    if args.check_only:
        return 0
    if not args.table:
        parser.error("--table is needed unless --check-only is given")
    # compare.py would draw an overall mean from the benchmarks of either run alone.
    if not any(name in baseline.timed for name in new.timed):
        raise Refused(f"{args.new} and {args.baseline} have no benchmark in common: nothing to "
                      "compare")
    text, difference = run_compare_py(args.compare_py, args.baseline, args.new, args.alpha)
    fewest = min(min(b.repetitions for b in run.timed.values()) for run in (baseline, new))
    whole_files.write_whole(args.table, table_file(text, fewest))
    sys.stdout.write(summary(baseline, new, p_values(difference), args.alpha, args.table))
    return 0


if __name__ == "__main__":
    run_main(main)
