"""What bench/warnings.py's runs say about the report program's warnings: each run read back,
the cases its warnings cover, each case's steady figure, the goal's table, the gauge against
each run's slowdown, and the figures the README quotes. Pure: runs in, text out.

A case is covered in a run when a line of its own names it, or when the line of a shared core
does: by name where the line names the means it moved, every case where it speaks of every
figure without naming any.
"""

import math
import re
import statistics
import textwrap

CONDITIONS = [
    ("idle", "idle, as root"),
    ("busy", "as root, beside a busy loop on the same processor"),
    ("unprivileged", "unprivileged, alone"),
    ("unprivileged-busy", "unprivileged, beside a busy loop"),
    ("streaming", "beside a neighbour core streaming a 256 MiB array"),
    ("control", "alone on a control processor"),
    ("unknown", "a build whose processor table lacks this processor, idle"),
    ("unknown-busy", "that build beside a busy loop"),
]

SHARED_LEAD = "the processor was shared during "
CLOCK_LEAD = "the core ran at "
WAITED_LEAD = "another process took the processor during "
# The lines that speak of the run rather than of one case.
RUN_LEADS = (SHARED_LEAD, CLOCK_LEAD, WAITED_LEAD)
# A figure of a report or of a line of the gauge: a longer number is none.
FIGURE = r"\d{1,15}"
READING = re.compile(rf"(?<!\d)({FIGURE})/({FIGURE})(?!\d)")
COST = re.compile(rf"; cost ({FIGURE}) of ({FIGURE}) ticks$")
NAMED = re.compile(r"; it moved the means? of (.*) by ")
COUNTER = re.compile(rf"^clock: counter ({FIGURE}) kHz; core MHz (.*)$")
WAIT = re.compile(rf"pass \d+ (-?{FIGURE}) ns")


def parse(output, errors, program_name):
    """One run: pass figures and means per case (plan order), the cases with lines of their own,
    the shared core's line, and the gauge's readings (pairs of ticks) and cost when shown."""
    lines = output.split("\r\n")
    names, figures = [], {}
    for line in lines:
        match = re.match(rf"^(-?{FIGURE}) timing (.*)$", line)
        if not match:
            continue
        name = match.group(2)
        if name not in figures:
            names.append(name)
            figures[name] = []
        figures[name].append(int(match.group(1)))
    summary = [line for line in lines if re.match(rf"^-?{FIGURE} (average|avg) ", line)]
    means = {name: int(line.split(" ")[0]) for name, line in zip(names, summary)}
    warning = f"{program_name}: warning: "
    gauge = f"{program_name}: gauge: "
    own, run_lines, readings, cost, clock, waits = set(), [], None, None, None, None
    for line in errors.splitlines():
        shown = line[len(program_name) + 2:] if line.startswith(program_name + ": ") else ""
        counter = COUNTER.match(shown)
        if counter:
            clock = {"counter_khz": int(counter.group(1)),
                     "megahertz": [int(v) for v in re.findall(r"(?<![\w])(\d{3,15})(?!\d)", counter.group(2))]}
            continue
        if shown.startswith("waited:"):
            waits = [int(v) for v in WAIT.findall(shown)] or None
            continue
        if line.startswith(gauge):
            readings = [[int(a), int(b)] for a, b in READING.findall(line)]
            found = COST.search(line)
            cost = [int(found.group(1)), int(found.group(2))] if found else None
            continue
        if not line.startswith(warning):
            continue
        subject = line[len(warning):]
        if subject.startswith(RUN_LEADS):
            run_lines.append(subject)
            continue
        # A case line names the case by its pass label, or by the label's first words where
        # the label adds the library in parentheses ("StrStrI (shlwapi.dll)").
        head = subject.split(": ")[0]
        for name in names:
            if name == head or name.startswith(head + " ("):
                own.add(name)
    shared_line = next((line for line in run_lines if line.startswith(SHARED_LEAD)), "")
    return {"names": names, "passes": figures, "means": means, "own": sorted(own),
            "shared": shared_line, "run_lines": run_lines, "readings": readings, "cost": cost,
            "clock": clock, "waits": waits, "errors": errors.splitlines()}


def short(name):
    return name.split(" (")[0]


def covered(run):
    """The cases the run's warnings speak of: those a case's own line names, and for each line
    of the run those it names, or every case where it speaks of every figure."""
    cases = set(run["own"])
    for line in run.get("run_lines", [run["shared"]] if run["shared"] else []):
        named = NAMED.search(line)
        if named:
            text = named.group(1)
            at = text.rfind(" and ")
            if at >= 0:
                text = text[:at] + ", " + text[at + 5:]
            listed = {part.strip() for part in text.split(", ")}
            cases |= {name for name in run["names"] if short(name) in listed}
        elif "; it moved no case" not in line:
            cases |= set(run["names"])
    return cases


PASS_LIST = re.compile(r"^(?:pass|passes) ([0-9, and to]+?)(?: \(|: )")
UP_TO = re.compile(rf"may read up to ({FIGURE})% high")
WAITED_TOO = ", more in those this process waited to run"


def passes_of(text):
    """The passes a line names after its lead, 0-based: "all 8 passes", "pass 3", "passes 1, 3
    and 5 to 8"."""
    if text.startswith("all "):
        return set(range(8))
    found = PASS_LIST.match(text)
    if not found:
        return set()
    passes = set()
    for item in re.split(r", | and ", found.group(1)):
        first, _, last = item.partition(" to ")
        # A report has 8 passes: a number past them, in a line read back, names none.
        if re.fullmatch(r"\d{1,2}", first) and re.fullmatch(r"\d{0,2}", last):
            passes |= set(range(int(first) - 1, min(int(last or first), 8)))
    return passes


def up_to(run):
    """The shared core's "up to N%" and the passes it bounds, or None: those it speaks of, less
    those in which it says the process waited to run, which the line of another process names."""
    line = run["shared"]
    bound = UP_TO.search(line) if line else None
    if not bound:
        return None
    passes = passes_of(line[len(SHARED_LEAD):])
    if WAITED_TOO in line:
        for other in run.get("run_lines", []):
            if other.startswith(WAITED_LEAD):
                passes -= passes_of(other[len(WAITED_LEAD):])
    return int(bound.group(1)), passes


def bound_kept(runs, steady):
    """How many figures of the passes a shared core's line speaks of, and how many of them lie
    at most "up to N%" above their steady figure."""
    figures = kept = 0
    for r in runs:
        said = up_to(r)
        if not said:
            continue
        bound, passes = said
        for name in r["names"]:
            for index in passes:
                figures += 1
                kept += r["passes"][name][index] <= steady[name] * (1 + bound / 100)
    return figures, kept


def warned(run):
    """Whether the run said anything beyond the priority."""
    return bool(run["own"] or run.get("run_lines") or run["shared"])


def ratios(run):
    """The gauge's ratio at each reading around the passes (the one before the first pass left
    out), or [] for a program without a gauge."""
    if not run.get("readings"):
        return []
    return [a / b for a, b in run["readings"][1:] if a > 0 and b > 0]


def steady_of(runs):
    """Per case, the median over the runs of the median of its passes."""
    names = runs[0]["names"]
    return {name: statistics.median(statistics.median(r["passes"][name]) for r in runs)
            for name in names}


def unshared_runs(runs):
    """Idle runs whose gauge read no pass as shared."""
    return [r for r in runs if r["condition"] == "idle" and r.get("readings") and not r["shared"]]


# The gauge's readings of a run: start, before and after each of the 8 passes, end.
READINGS = 18


def replayable(run):
    """Whether searchbench-clock-replay can judge the run again: its counter's rate and all its
    gauge's readings were shown."""
    return bool(run.get("clock")) and len(run.get("readings") or []) == READINGS


def clock_replay_line(run, idle):
    """The run as a line of searchbench-clock-replay's input, to be judged against the idle range
    (low, high) in MHz, (0, 0) for a processor the table lacks."""
    numbers = [*idle, run["clock"]["counter_khz"]]
    numbers += [value for pair in run["readings"] for value in pair]
    numbers += [figure for name in run["names"] for figure in run["passes"][name]]
    return " ".join(str(number) for number in numbers)


def with_clock_line(run, line):
    """The run with the clock's line it printed replaced by line, or by none where it is empty."""
    lines = [other for other in run.get("run_lines", []) if not other.startswith(CLOCK_LEAD)]
    return {**run, "run_lines": lines + ([line] if line else [])}


def own_idle_range(runs, fastest):
    """The range the audit's own idle, unshared runs give the processor table: the lowest and the
    highest of their fastest passes' clocks (fastest: one per run, in MHz); None without them."""
    unshared = {id(r) for r in unshared_runs(runs)}
    chosen = [clock for r, clock in zip(runs, fastest) if id(r) in unshared and clock > 0]
    return (min(chosen), max(chosen)) if chosen else None


def distance(run, steady, name):
    return run["means"][name] / steady[name] - 1


# The goal: at least this share of the means beyond the threshold covered, at most this share
# of those near their steady figure, and "up to N%" kept by at least this share of the figures
# it speaks of.
GOAL_BEYOND = 0.90
GOAL_NEAR = 0.02
GOAL_BOUND = 0.99


def goal_rows(runs, steady, threshold, near):
    """Per condition and in all: runs, quiet runs, means beyond the threshold, covered, means
    within near, covered."""
    rows = []
    total = [0] * 6
    for condition, title in CONDITIONS:
        chosen = [r for r in runs if r["condition"] == condition]
        if not chosen:
            continue
        counts = [len(chosen), sum(1 for r in chosen if not warned(r)), 0, 0, 0, 0]
        for r in chosen:
            cover = covered(r)
            for name in r["names"]:
                apart = abs(distance(r, steady, name)) * 100
                if apart > threshold:
                    counts[2] += 1
                    counts[3] += name in cover
                elif apart <= near:
                    counts[4] += 1
                    counts[5] += name in cover
        rows.append((title, counts))
        total = [a + b for a, b in zip(total, counts)]
    rows.append(("all", total))
    return rows


def percent(part, whole, digits=0):
    return f"{100 * part / whole:.{digits}f}%" if whole else "-"


def goal_met(rows, bound):
    """Whether each of the three goals holds: the means beyond covered, the means near not, and
    "up to N%" kept."""
    _, (_, _, beyond, beyond_covered, near, near_covered) = rows[-1]
    figures, kept = bound
    return (bool(beyond) and beyond_covered >= GOAL_BEYOND * beyond,
            near_covered <= GOAL_NEAR * near, not figures or kept >= GOAL_BOUND * figures)


def goal_table(label, runs, steady, threshold, near, steady_text):
    rows = goal_rows(runs, steady, threshold, near)
    lines = [
        f"### {label}, against {steady_text}",
        "",
        f"| condition | runs | quiet runs | means beyond {threshold:g}% | covered "
        f"| means within {near:g}% | covered |",
        "|---|---:|---:|---:|---:|---:|---:|",
    ]
    for title, (count, quiet, beyond, beyond_covered, within, within_covered) in rows:
        lines.append(f"| {title} | {count} | {quiet} | {beyond} | {beyond_covered} "
                     f"({percent(beyond_covered, beyond)}) | {within} | {within_covered} "
                     f"({percent(within_covered, within, 1)}) |")
    bound = bound_kept(runs, steady)
    met = ["met" if m else "not met" for m in goal_met(rows, bound)]
    lines += ["", f"The goal: at least {GOAL_BEYOND:.0%} of the means beyond covered ({met[0]}), "
              f"at most {GOAL_NEAR:.0%} of those within {near:g}% ({met[1]}), \"up to N%\" kept "
              f"by at least {GOAL_BOUND:.0%} of the figures it speaks of: {bound[1]} of "
              f"{bound[0]} ({met[2]})."]
    return "\n".join(lines) + "\n"


def slowdown(run, steady):
    """The run's figures against the steady ones: the geometric mean over the cases of the
    median of the passes over the steady figure."""
    return statistics.geometric_mean(statistics.median(run["passes"][n]) / steady[n]
                                     for n in run["names"])


def gauge_rows(runs, steady):
    """Per run with a gauge: its condition, the median of its ratios, the lowest and highest,
    its slowdown and whether it warned of a shared core."""
    rows = []
    for index, r in enumerate(runs):
        values = ratios(r)
        if values:
            rows.append((index + 1, r["condition"], statistics.median(values), min(values),
                         max(values), slowdown(r, steady), bool(r["shared"])))
    return rows


def gauge_table(runs, steady, limit, unshared_ratio):
    rows = gauge_rows(runs, steady)
    idle = [row for row in rows if row[1] == "idle"]
    lines = ["### The gauge against each run's slowdown", ""]
    if len(idle) >= 3:
        try:
            r_all = statistics.correlation([math.log(row[2]) for row in idle],
                                           [math.log(row[5]) for row in idle])
            lines.append(f"Idle runs: Pearson r = {r_all:.2f} between the log of the median "
                         f"ratio and the log of the slowdown, over {len(idle)} runs.")
        except statistics.StatisticsError:
            pass
    lines.append(
        f"A reading is shared below {limit:.2f} of the unshared ratio {unshared_ratio:.3f}, "
        f"that is above a ratio of {unshared_ratio / limit:.3f}.")
    unshared = sorted(v for r in runs for v in ratios(r) if v < unshared_ratio / limit)
    shared = sorted(v for r in runs for v in ratios(r) if v >= unshared_ratio / limit)
    if unshared:
        lines.append(f"Readings below it: {len(unshared)}, from {unshared[0]:.3f} to "
                     f"{unshared[-1]:.3f}; above it: {len(shared)}"
                     + (f", from {shared[0]:.3f} to {shared[-1]:.3f}." if shared else "."))
    lines += ["", "| run | condition | median ratio | lowest | highest | slowdown | shared line |",
              "|---:|---|---:|---:|---:|---:|---|"]
    for index, condition, median, low, high, slow, said in rows:
        lines.append(f"| {index} | {condition} | {median:.3f} | {low:.3f} | {high:.3f} "
                     f"| {slow:.3f} | {'yes' if said else ''} |")
    return "\n".join(lines) + "\n"


def cost_shares(runs):
    return sorted(r["cost"][0] / r["cost"][1] for r in runs if r.get("cost") and r["cost"][1])


def distances_table(label, runs, steady):
    names = runs[0]["names"]
    lines = [f"### {label}: each mean's distance from its steady figure, in percent", "",
             "`*` marks a covered case; `s` a run with the shared core's line.", "",
             "| run | " + " | ".join(names) + " |", "|---" * (len(names) + 1) + "|",
             "| steady | " + " | ".join(f"{steady[n]:.0f}" for n in names) + " |"]
    for index, r in enumerate(runs):
        cover = covered(r)
        cells = [f"{100 * distance(r, steady, n):+.1f}{'*' if n in cover else ''}" for n in names]
        lines.append(f"| {r['condition']} {index + 1}{' s' if r['shared'] else ''} | "
                     + " | ".join(cells) + " |")
    return "\n".join(lines) + "\n"


def readme_figures(runs, context, machine, own=None):
    """The paragraph the README quotes: the goal's figures, with the machine, the date, the
    conditions and what the host was doing, from the runs of the program with the gauge; given
    own, the audit's own idle range and the runs with their clock's lines judged against it, the
    first two figures again with those lines."""
    unshared = unshared_runs(runs)
    idle = [r for r in runs if r["condition"] == "idle"]
    counts = "; ".join(f"{sum(1 for r in runs if r['condition'] == condition)} {title}"
                       for condition, title in CONDITIONS
                       if any(r["condition"] == condition for r in runs))
    host = context.get("host", {})
    busy = ", ".join(host.get("busy", [])) or "no other process the guest could see"
    lines = [f"Measured by `bench/warnings.py` on {machine}, on {context['date']}: {len(runs)} "
             f"runs pinned to CPU {context['cpu']} ({counts}), interleaved; the neighbour "
             f"streamed on CPU {context.get('neighbour', '?')}, the control processor was CPU "
             f"{context.get('control', '?')}. The guest's load average was "
             f"{host.get('load', '?')} at the start, with {busy} on those CPUs; the host shared "
             f"the core in {sum(1 for r in idle if r['shared'])} of the {len(idle)} idle runs. "
             "A record of that day: another day, another host state, other figures.", ""]
    if len(unshared) < 2:
        lines.append("- Fewer than two idle runs on an unshared core: no steady figures.")
        return "\n".join(wrapped(line) for line in lines) + "\n"
    steady = steady_of(unshared)
    rows = goal_rows(runs, steady, 5.0, 2.0)
    _, (_, _, beyond, beyond_covered, near, near_covered) = rows[-1]
    figures, kept = bound = bound_kept(runs, steady)
    met = ["met" if m else "not met" for m in goal_met(rows, bound)]
    lines += [
        f"- Steady figures: per case, the median over the {len(unshared)} idle runs whose gauge "
        "read an unshared core throughout of the median of its passes.",
        f"- Of the {beyond} means more than 5% from their steady figure, {beyond_covered} "
        f"({percent(beyond_covered, beyond)}) carried a line that covers them (goal "
        f"{GOAL_BEYOND:.0%}: {met[0]}); a line covers a case when it names it or speaks of every "
        "figure.",
        f"- Of the {near} within 2%, {near_covered} ({percent(near_covered, near, 1)}) did (goal "
        f"at most {GOAL_NEAR:.0%}: {met[1]}).",
        f"- \"Up to N%\" held for {kept} of the {figures} figures of the passes it speaks of "
        f"({percent(kept, figures, 1)}; goal {GOAL_BOUND:.0%}: {met[2]}).",
    ]
    for title, (count, _, far, far_covered, close, close_covered) in rows[:-1]:
        lines.append(f"- {title[0].upper() + title[1:]}: {far_covered} of {far} means beyond "
                     f"covered, {close_covered} of {close} within.")
    if own:
        (low, high), judged = own
        rows = goal_rows(judged, steady, 5.0, 2.0)
        _, (_, _, beyond, beyond_covered, near, near_covered) = rows[-1]
        lines.append(
            f"- With the clock's line judged again against this audit's own idle range (the "
            f"fastest pass of each of those {len(unshared)} runs: {low / 1000:.2f} to "
            f"{high / 1000:.2f} GHz) in place of the processor table's: {beyond_covered} of the "
            f"{beyond} means beyond covered ({percent(beyond_covered, beyond)}), {near_covered} of "
            f"the {near} within ({percent(near_covered, near, 1)}); a goal missed here as well is "
            "missed by the rules on this host, not by the table's range.")
    clocks = sorted(statistics.median(r["clock"]["megahertz"]) for r in idle if r.get("clock"))
    if clocks:
        lines.append(f"- The core's clock, the median of each idle run's readings: "
                     f"{clocks[0] / 1000:.2f} to {clocks[-1] / 1000:.2f} GHz, "
                     f"{statistics.median(clocks) / 1000:.2f} GHz in the median run.")
    costs = cost_shares(runs)
    if costs:
        lines.append(f"- The gauge took {100 * statistics.median(costs):.2f}% of a run's time "
                     f"(at most {100 * costs[-1]:.2f}%).")
    return "\n".join(wrapped(line) for line in lines) + "\n"


def wrapped(line, width=100):
    """A paragraph or a bullet of Markdown, wrapped as the READMEs are."""
    if not line:
        return line
    indent = "  " if line.startswith("- ") else ""
    return textwrap.fill(line, width=width, subsequent_indent=indent, break_long_words=False,
                         break_on_hyphens=False)
