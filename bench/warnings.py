#!/usr/bin/env python3
"""Whether the report program's warnings tell a moved mean from a steady one.

Runs the programs pinned to one CPU in the conditions of the warnings' audit, interleaved so
that a slow stretch of the machine falls on all of them alike: idle as root; as root beside a
busy loop on the same CPU; unprivileged (who may not raise the priority) alone and beside that
loop; beside a neighbour CPU streaming a 256 MiB array; alone on a control CPU; and, given
--unknown, a build whose processor table lacks this processor (-DSEARCHBENCH_PROCESSOR_TABLE=OFF),
idle and beside the loop. Programs given as LABEL=PROGRAM alternate run by run.

Each case's steady figure is the median over the idle runs whose gauge read an unshared core
throughout of the median of its passes. A line covers a case only when it names it or speaks
of every figure; every mean further than the threshold from its steady figure should be covered,
and none near it, and a shared core's "up to N%" should hold for the figures of the passes it
bounds. The raw runs go beside the Markdown tables as JSON, with the host's load and the other
processes the guest saw on the measured CPUs; --replay makes the tables again from them.
--figures writes the paragraph the README quotes (the goal's figures, the machine, the date and
the conditions), and --readme puts it between the README's markers. Both give the first two
goals again with the clock's line judged against the audit's own idle range, through
searchbench-clock-replay: the host moves the clock between runs, and a goal missed against the
audit's own range is the rules' miss, not the processor table's. It reports; it asserts nothing.

  bench/warnings.py --cpu 13 --neighbour 14 --unknown build-unknown/searchbench \\
      --out bench/results/warnings.md --figures bench/results/warnings_figures.md \\
      --readme driver/WARNINGS.md new=build/searchbench
"""

import datetime
import json
import os
import statistics
import subprocess
import sys
import time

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


# How each condition runs: as an unprivileged user or not, what runs beside the program (a busy
# loop on its processor, or a neighbour core streaming memory), on the control processor
# instead of the measured one, and whether it is the build without the processor table.
HOW = {
    "idle": (False, None, False, False),
    "busy": (False, "busy", False, False),
    "unprivileged": (True, None, False, False),
    "unprivileged-busy": (True, "busy", False, False),
    "streaming": (False, "stream", False, False),
    "control": (False, None, True, False),
    "unknown": (False, None, False, True),
    "unknown-busy": (False, "busy", False, True),
}
BUSY_LOOP = ["/bin/sh", "-c", "while :; do :; done"]
# Two arrays of 256 MiB, one copied onto the other without end: reads and writes at the rate of
# memory, far past every cache.
STREAM = ["/usr/bin/python3", "-c",
          "a = bytearray(1 << 28)\nb = bytearray(1 << 28)\nwhile True:\n    a[:] = b"]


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
        count = counts.get(condition, 0)
        slots += [((i + 0.5) / count, condition) for i in range(count)]
    return [condition for _, condition in sorted(slots)]


def start_load(load, cpu, neighbour):
    if load is None:
        return None
    command = BUSY_LOOP if load == "busy" else STREAM
    started = subprocess.Popen(["taskset", "-c", str(cpu if load == "busy" else neighbour)]
                               + command)
    if load == "stream":
        # Past the allocation of its arrays, into the copying.
        time.sleep(1.0)
    return started


def measure(programs, unknown, cpus, counts):
    """The runs of each program, by label; the build without the processor table runs its
    conditions under the last label."""
    cpu, neighbour, control = cpus
    runs = {label: [] for label in programs}
    last = list(programs)[-1]
    for condition in schedule(counts):
        unprivileged, load, on_control, unknown_build = HOW[condition]
        chosen = {last: unknown} if unknown_build else programs
        load_process = start_load(load, cpu, neighbour)
        try:
            for label, program in chosen.items():
                run = run_once(program, control if on_control else cpu, unprivileged)
                run["condition"] = condition
                runs[label].append(run)
        finally:
            if load_process is not None:
                load_process.kill()
                load_process.wait()
    return runs


def clock_replay(program, runs, idle_of):
    """Each run's fastest pass in MHz and the clock's line searchbench-clock-replay gives it
    against the idle range idle_of(run)."""
    text = "".join(analysis.clock_replay_line(r, idle_of(r)) + "\n" for r in runs)
    try:
        done = subprocess.run([program], input=text, capture_output=True, text=True)
    except OSError as error:
        raise Refused(f"cannot run {program}: {error.strerror}") from None
    said = done.stdout.splitlines()
    if done.returncode != 0 or len(said) != len(runs):
        errors = done.stderr.strip().splitlines()
        raise Refused(errors[-1] if errors else f"{program} did not judge every run")
    judged = []
    for line in said:
        fastest, _, clock_line = line.partition("\t")
        judged.append((int(fastest), clock_line))
    return judged


def against_own_range(program, runs):
    """The audit's own idle range and the runs with their clock's lines judged against it (the
    build without the processor table's against none, as it was), or None where the runs cannot
    be judged again."""
    chosen = [r for r in runs if analysis.replayable(r)]
    if not program or not chosen:
        return None
    fastest = [clock for clock, _ in clock_replay(program, chosen, lambda r: (0, 0))]
    idle = analysis.own_idle_range(chosen, fastest)
    if idle is None:
        return None
    judged = clock_replay(program, chosen, lambda r: (0, 0) if HOW[r["condition"]][3] else idle)
    lines = {id(r): line for r, (_, line) in zip(chosen, judged)}
    return idle, [analysis.with_clock_line(r, lines[id(r)]) if id(r) in lines else r
                  for r in runs]


def tables(runs, threshold, near, own=None):
    """Per program: the goal against both steady figures, the distances, and the gauge."""
    with_gauge = [label for label, program_runs in runs.items()
                  if analysis.unshared_runs(program_runs)]
    unshared = analysis.steady_of(analysis.unshared_runs(runs[with_gauge[0]])) \
        if with_gauge else None
    parts = [f"Threshold {threshold:g}%, near {near:g}%. A case is covered when a line names it "
             "or speaks of every figure: its own line, or a line of the run (a shared core, the "
             "core's clock, another process) that names it or names none. Quiet runs: runs with "
             "no warning besides the priority's.\n"]
    for label, program_runs in runs.items():
        idle = [r for r in program_runs if r["condition"] == "idle"]
        steady = analysis.steady_of(idle)
        parts.append(f"## {label}\n")
        parts.append(analysis.goal_table(label, program_runs, steady, threshold, near,
                                         "the median over all idle runs"))
        if unshared:
            parts.append(analysis.goal_table(
                label, program_runs, unshared, threshold, near,
                f"the median over the idle runs of {with_gauge[0]} whose gauge read an unshared "
                "core throughout (the timed code is the same in every program)"))
        if unshared and own and label in own:
            (low, high), judged = own[label]
            parts.append(analysis.goal_table(
                label, judged, unshared, threshold, near,
                "the same, the clock's line judged against this audit's own idle range (the "
                f"fastest pass of its idle, unshared runs: {low} to {high} MHz)"))
        if any(r.get("readings") for r in program_runs):
            parts.append(analysis.gauge_table(program_runs, unshared or steady, SHARED_LIMIT,
                                              UNSHARED_RATIO))
            costs = analysis.cost_shares(program_runs)
            parts.append(f"The gauge's readings took {100 * costs[len(costs) // 2]:.2f}% of a "
                         f"run's time in the median, {100 * costs[-1]:.2f}% at most.\n")
        parts.append(analysis.distances_table(label, program_runs, steady))
    return "\n".join(parts)


def host_state(cpu, neighbour):
    """The load average and the other processes that kept the measured processors busy, as far
    as the guest can see; the host's own sharing of cores it cannot."""
    with open("/proc/loadavg", encoding="ascii") as stream:
        load = " ".join(stream.read().split()[:3])
    try:
        done = subprocess.run(["ps", "-eo", "pid=,psr=,pcpu=,comm="], capture_output=True,
                              text=True, check=True)
    except (OSError, subprocess.CalledProcessError):
        return {"load": load, "busy": []}
    busy = []
    for line in done.stdout.splitlines():
        parts = line.split(None, 3)
        # This script, unpinned, may be on either CPU as it asks, and so may ps.
        if len(parts) < 4 or int(parts[0]) == os.getpid() or parts[3] == "ps":
            continue
        if int(parts[1]) in (cpu, neighbour) and float(parts[2]) >= 10:
            busy.append(f"{parts[3]} on CPU {parts[1]} ({parts[2]}%)")
    return {"load": load, "busy": busy}


# The largest figure a run of the report holds: a pass's ticks per call, a gauge's reading.
LARGEST_FIGURE = 10 ** 15
# The passes of a report, each case's figure in each.
PASSES = 8


def whole_numbers(values, length=None):
    return isinstance(values, list) and bool(values) and length in (None, len(values)) and all(
        isinstance(v, int) and not isinstance(v, bool) and abs(v) <= LARGEST_FIGURE
        for v in values)


def lines_of(value):
    return isinstance(value, list) and all(isinstance(line, str) for line in value)


def checked_run(run, where, names):
    """One run as analysis.parse made it and measure() kept it, of the cases names: every field
    the tables read is checked, and each case has its 8 passes, with a median above 0 to be
    measured against."""
    if not isinstance(run, dict) or run.get("names") != names:
        raise Refused(f"{where} is not a run of the cases of the first")
    conditions = [condition for condition, _ in analysis.CONDITIONS]
    if run.get("condition") not in conditions:
        raise Refused(f"{where}: its condition is not one of {', '.join(conditions)}")
    passes, means = run.get("passes"), run.get("means")
    if not isinstance(passes, dict) or not isinstance(means, dict) or not all(
            whole_numbers(passes.get(name), PASSES) and statistics.median(passes[name]) > 0
            and whole_numbers([means.get(name)]) for name in names):
        raise Refused(f"{where}: a case's {PASSES} passes or its mean are not figures above 0")
    pairs = [run.get("cost")] if run.get("cost") is not None else []
    readings = run.get("readings")
    if not isinstance(readings, (list, type(None))) or not all(
            whole_numbers(pair, 2) for pair in (readings or []) + pairs):
        raise Refused(f"{where}: the gauge's readings are not pairs of whole numbers")
    clock, waits = run.get("clock"), run.get("waits")
    if clock is not None and not (isinstance(clock, dict) and whole_numbers(
            [clock.get("counter_khz")]) and whole_numbers(clock.get("megahertz"))) \
            or waits is not None and not whole_numbers(waits):
        raise Refused(f"{where}: its clock or its waits are not whole numbers")
    # An older run has no run_lines.
    if not isinstance(run.get("shared"), str) or not lines_of(run.get("own")) \
            or not lines_of(run.get("errors")) or not lines_of(run.get("run_lines", [])):
        raise Refused(f"{where}: its lines are not text")


def read_replay(path):
    """The context and the runs an earlier run kept beside its tables, their shape checked."""
    with reading(path):
        saved = whole_files.read_json(path)
        if not isinstance(saved, dict) or not isinstance(saved.get("runs"), dict) \
                or not isinstance(saved.get("context"), dict):
            raise Refused(f"{path} is not the JSON of an earlier warnings run")
        context, runs = saved["context"], saved["runs"]
        machine, host = context.get("machine"), context.get("host", {})
        if not isinstance(machine, dict) \
                or not all(isinstance(value, str) for value in machine.values()) \
                or not isinstance(context.get("date"), str) \
                or not isinstance(context.get("cpu"), int) \
                or not isinstance(host, dict) or not lines_of(host.get("busy", [])):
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
    parser.add_argument("--neighbour", type=int,
                        help="the CPU that streams memory beside the runs (default: one below)")
    parser.add_argument("--control", type=int,
                        help="the control processor, idle, for its condition (default: the "
                             "neighbour)")
    parser.add_argument("--unknown", help="the program built without the processor table "
                                          "(-DSEARCHBENCH_PROCESSOR_TABLE=OFF), for its two "
                                          "conditions")
    parser.add_argument("--idle", type=positive_int, default=40, help="idle runs as root")
    parser.add_argument("--rounds", type=positive_int, default=10,
                        help="runs of each other condition, interleaved with the idle ones")
    parser.add_argument("--threshold", type=float, default=5.0,
                        help="percent: a mean further from its steady figure should be covered")
    parser.add_argument("--near", type=float, default=2.0,
                        help="percent: a mean this close to its steady figure should not be")
    parser.add_argument("--replay", help="make the tables from the raw runs of an earlier run")
    parser.add_argument("--out", required=True, help="Markdown tables; raw runs go beside them")
    parser.add_argument("--figures", help="the README's paragraph, from the runs of the last "
                                          "program given that has the gauge")
    parser.add_argument("--readme", help="a Markdown file whose <!-- bench:NAME --> sections to "
                                         "fill from the folder of --figures")
    parser.add_argument("--machine", help="searchbench-machine (default: beside the program)")
    parser.add_argument("--clock-replay",
                        help="searchbench-clock-replay, which judges the runs' clock again "
                             "against the audit's own idle range (default: beside the program, "
                             "where there is one)")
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
        neighbour = args.cpu - 1 if args.neighbour is None else args.neighbour
        control = neighbour if args.control is None else args.control
        context = {"machine": readme_figures.machine(last, args.machine),
                   "date": datetime.date.today().isoformat(), "cpu": args.cpu,
                   "neighbour": neighbour, "control": control, "programs": programs,
                   "unknown": args.unknown, "host": host_state(args.cpu, neighbour)}
        counts = {condition: args.rounds for condition in HOW}
        counts["idle"] = args.idle
        if not args.unknown:
            counts["unknown"] = counts["unknown-busy"] = 0
        runs = measure(programs, args.unknown, (args.cpu, neighbour, control), counts)
        context["host after"] = host_state(args.cpu, neighbour)
        whole_files.write_whole(raw, json.dumps({"context": context, "runs": runs}, indent=1))
    machine = readme_figures.machine_text(context["machine"])
    replayer = args.clock_replay
    if replayer is None and context.get("programs"):
        beside = os.path.join(os.path.dirname(list(context["programs"].values())[-1]),
                              "searchbench-clock-replay")
        replayer = beside if os.access(beside, os.X_OK) else None
    own = {label: judged for label, judged in
           ((label, against_own_range(replayer, r)) for label, r in runs.items()) if judged}
    whole_files.write_whole(args.out, f"# The warnings against steady figures\n\nMeasured on "
                            f"{machine}, on {context['date']}, pinned to CPU {context['cpu']}."
                            "\n\n" + tables(runs, args.threshold, args.near, own))
    print(args.out)
    if args.figures:
        gauged = [label for label, r in runs.items() if any(run.get("readings") for run in r)]
        if not gauged:
            parser.error("--figures needs the runs of a program with the gauge")
        whole_files.write_whole(args.figures, analysis.readme_figures(
            runs[gauged[-1]], context, machine, own.get(gauged[-1])))
        print(args.figures)
        if args.readme:
            count = readme_figures.fill(args.readme, os.path.dirname(args.figures) or ".")
            print(f"{args.readme}: {count} sections")
    return 0


if __name__ == "__main__":
    run_main(main)
