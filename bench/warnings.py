#!/usr/bin/env python3
"""Whether the report program's warnings tell a moved mean from a steady one.

Runs the program on one CPU: idle, beside a busy loop on the same CPU, and as an
unprivileged user (who may not raise the priority) beside that loop. Each case's steady
figure is the median over the idle runs of its robust figure (the median of its passes);
every printed mean further than the threshold from its steady figure should carry a warning
about that case, and no mean within it should. Writes a Markdown table; the raw runs go
beside it as JSON, and --replay makes the table again from them. Several programs, given
as LABEL=PROGRAM, run in alternation, so that a slow stretch of the machine falls on all of
them alike, and get a table each. It reports; it asserts nothing.

  bench/warnings.py --out results.md old=../old/build/searchbench new=build/searchbench
"""

import json
import os
import re
import statistics
import subprocess
import sys

# The comparison's scripts hold the writer and the error handling that every script shares.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "compare",
                                "scripts"))
import whole_files  # noqa: E402
from command_line import ArgumentParser, Refused, run_main  # noqa: E402

CONDITIONS = [
    ("idle", "idle core"),
    ("busy", "beside a busy loop"),
    ("unprivileged", "unprivileged, beside a busy loop"),
]


def parse(output, errors, program_name):
    """Pass figures per case (plan order, names from the pass lines) and warned cases."""
    lines = output.split("\r\n")
    names, figures = [], {}
    for line in lines:
        match = re.match(r"^(-?\d+) timing (.*)$", line)
        if not match:
            continue
        name = match.group(2)
        if name not in figures:
            names.append(name)
            figures[name] = []
        figures[name].append(int(match.group(1)))
    means = {}
    summary = [line for line in lines if re.match(r"^-?\d+ (average|avg) ", line)]
    for name, line in zip(names, summary):
        means[name] = int(line.split(" ")[0])
    # A warning names the case by its pass label, or by the label's first words where the
    # label adds the library in parentheses ("StrStrI (shlwapi.dll)").
    lead = f"{program_name}: warning: "
    warned = set()
    for line in errors.splitlines():
        if not line.startswith(lead):
            continue
        subject = line[len(lead):].split(": ")[0]
        for name in names:
            if name == subject or name.startswith(subject + " ("):
                warned.add(name)
    return {"names": names, "passes": figures, "means": means, "warned": sorted(warned),
            "errors": errors.splitlines()}


def run_once(program, cpu, unprivileged):
    command = ["taskset", "-c", str(cpu), program]
    if unprivileged:
        command = ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"] + command
    try:
        done = subprocess.run(command, stdin=subprocess.DEVNULL, capture_output=True)
    except OSError as error:
        raise Refused(f"cannot run {command[0]}: {error.strerror}") from None
    if done.returncode != 0:
        said = done.stderr.decode("utf-8", "replace").strip().splitlines()
        raise Refused(said[-1] if said else f"{program} ended with status {done.returncode}")
    return parse(done.stdout.decode("ascii"), done.stderr.decode("ascii"),
                 os.path.basename(program))


def measure(programs, cpu, counts):
    """The runs of each program, by label."""
    runs = {label: [] for label in programs}
    for condition, _ in CONDITIONS:
        busy = None
        if condition != "idle":
            busy = subprocess.Popen(["taskset", "-c", str(cpu), "/bin/sh", "-c",
                                     "while :; do :; done"])
        try:
            for _ in range(counts[condition]):
                for label, program in programs.items():
                    run = run_once(program, cpu, condition == "unprivileged")
                    run["condition"] = condition
                    runs[label].append(run)
        finally:
            if busy is not None:
                busy.kill()
                busy.wait()
    return runs


def robust(passes):
    return statistics.median(passes)


def table(label, runs, threshold):
    names = runs[0]["names"]
    steady = {name: statistics.median(robust(r["passes"][name]) for r in runs
                                      if r["condition"] == "idle") for name in names}
    lines = [
        f"## {label}",
        "",
        f"Threshold {threshold:g}%. Per condition: runs; runs with no warning besides the "
        "priority's; means beyond the threshold from their steady figure, and how many of them "
        "were warned; means within it, and how many of them were warned (false alarms).",
        "",
        "| condition | runs | quiet runs | means beyond | warned | means within | warned |",
        "|---|---|---|---|---|---|---|",
    ]
    for condition, title in CONDITIONS:
        chosen = [r for r in runs if r["condition"] == condition]
        if not chosen:
            continue
        quiet = sum(1 for r in chosen if not r["warned"])
        beyond = beyond_warned = within = within_warned = 0
        for r in chosen:
            for name in names:
                far = abs(r["means"][name] / steady[name] - 1) * 100 > threshold
                warned = name in r["warned"]
                beyond += far
                beyond_warned += far and warned
                within += not far
                within_warned += (not far) and warned
        lines.append(f"| {title} | {len(chosen)} | {quiet} | {beyond} | {beyond_warned} "
                     f"| {within} | {within_warned} |")
    lines += ["", "Each mean's distance from its steady figure, in percent, per run; "
              "`*` marks a warned case.", ""]
    lines.append("| run | " + " | ".join(names) + " |")
    lines.append("|---" * (len(names) + 1) + "|")
    lines.append("| steady | " + " | ".join(f"{steady[n]:.0f}" for n in names) + " |")
    for index, r in enumerate(runs):
        cells = []
        for name in names:
            distance = (r["means"][name] / steady[name] - 1) * 100
            cells.append(f"{distance:+.1f}{'*' if name in r['warned'] else ''}")
        lines.append(f"| {r['condition']} {index + 1} | " + " | ".join(cells) + " |")
    return "\n".join(lines) + "\n"


def main(argv):
    parser = ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--cpu", type=int, default=max(os.sched_getaffinity(0)),
                        help="the CPU every run is pinned to (default: the last one allowed)")
    parser.add_argument("--idle", type=int, default=20)
    parser.add_argument("--busy", type=int, default=10)
    parser.add_argument("--unprivileged", type=int, default=10)
    parser.add_argument("--threshold", type=float, default=5.0, help="percent")
    parser.add_argument("--replay", help="make the table from the raw runs of an earlier run")
    parser.add_argument("--out", required=True, help="Markdown table; raw runs go beside it")
    parser.add_argument("programs", nargs="*", help="LABEL=PROGRAM, or a program alone")
    args = parser.parse_args(argv)
    if args.replay:
        runs = whole_files.read_json(args.replay)
        if isinstance(runs, list):
            runs = {os.path.basename(args.replay): runs}
    else:
        if not args.programs:
            parser.error("a program is needed unless --replay is given")
        programs = dict(p.split("=", 1) if "=" in p else (os.path.basename(p), p)
                        for p in args.programs)
        runs = measure(programs, args.cpu, {"idle": args.idle, "busy": args.busy,
                                            "unprivileged": args.unprivileged})
        whole_files.write_whole(os.path.splitext(args.out)[0] + ".json",
                                json.dumps(runs, indent=1))
    whole_files.write_whole(args.out, "\n".join(table(label, program_runs, args.threshold)
                                                 for label, program_runs in runs.items()))
    print(args.out)
    return 0


if __name__ == "__main__":
    run_main(main)
