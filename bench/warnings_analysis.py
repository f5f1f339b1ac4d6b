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
    ("idle", "idle core"),
    ("busy", "beside a busy loop"),
    ("unprivileged", "unprivileged, beside a busy loop"),
]

SHARED_LEAD = "the processor was shared during "
# A figure of a report or a gauge's line: a longer number is none.
FIGURE = r"\d{1,15}"
READING = re.compile(rf"(?<!\d)({FIGURE})/({FIGURE})(?!\d)")
COST = re.compile(rf"; cost ({FIGURE}) of ({FIGURE}) ticks$")
NAMED = re.compile(r"; it moved the means? of (.*) by ")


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
    own, shared_line, readings, cost = set(), "", None, None
    for line in errors.splitlines():
        if line.startswith(gauge):
            readings = [[int(a), int(b)] for a, b in READING.findall(line)]
            found = COST.search(line)
            cost = [int(found.group(1)), int(found.group(2))] if found else None
            continue
        if not line.startswith(warning):
            continue
        subject = line[len(warning):]
        if subject.startswith(SHARED_LEAD):
            shared_line = subject
            continue
        # A case line names the case by its pass label, or by the label's first words where
        # the label adds the library in parentheses ("StrStrI (shlwapi.dll)").
        head = subject.split(": ")[0]
        for name in names:
            if name == head or name.startswith(head + " ("):
                own.add(name)
    return {"names": names, "passes": figures, "means": means, "own": sorted(own),
            "shared": shared_line, "readings": readings, "cost": cost,
            "errors": errors.splitlines()}


def short(name):
    return name.split(" (")[0]


def covered(run):
    """The cases the run's warnings speak of."""
    cases = set(run["own"])
    line = run["shared"]
    if line:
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


def warned(run):
    """Whether the run said anything beyond the priority."""
    return bool(run["own"] or run["shared"])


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


def distance(run, steady, name):
    return run["means"][name] / steady[name] - 1


def goal_rows(runs, steady, threshold):
    """Per condition and in all: runs, quiet runs, means beyond the threshold, covered, means
    within, covered, and whether every run of the condition warned."""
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
                far = abs(distance(r, steady, name)) * 100 > threshold
                counts[2 if far else 4] += 1
                counts[3 if far else 5] += name in cover
        rows.append((title, counts))
        total = [a + b for a, b in zip(total, counts)]
    rows.append(("all", total))
    return rows


def percent(part, whole):
    return f"{100 * part / whole:.0f}%" if whole else "-"


def goal_table(label, runs, steady, threshold, steady_text):
    rows = goal_rows(runs, steady, threshold)
    lines = [
        f"### {label}, against {steady_text}",
        "",
        "| condition | runs | quiet runs | means beyond | covered | means within | covered |",
        "|---|---:|---:|---:|---:|---:|---:|",
    ]
    for title, (count, quiet, beyond, beyond_covered, within, within_covered) in rows:
        lines.append(f"| {title} | {count} | {quiet} | {beyond} | {beyond_covered} "
                     f"({percent(beyond_covered, beyond)}) | {within} | {within_covered} "
                     f"({percent(within_covered, within)}) |")
    _, (_, _, beyond, beyond_covered, within, within_covered) = rows[-1]
    busy = [r for r in runs if r["condition"] != "idle"]
    lines += ["", "The goal: at least 90% of the means beyond covered "
              f"({'met' if beyond and beyond_covered >= 0.9 * beyond else 'not met'}), at most "
              f"5% of those within ({'met' if within_covered <= 0.05 * within else 'not met'}), "
              f"every run beside a busy loop warned ({sum(map(warned, busy))} of {len(busy)})."]
    return "\n".join(lines) + "\n"


def slowdown(run, steady):
    """The run's figures against the steady ones: the geometric mean over the cases of the
    median of the passes over the steady figure."""
    return math.exp(statistics.fmean(math.log(statistics.median(run["passes"][n]) / steady[n])
                                     for n in run["names"]))


def pearson(xs, ys):
    mx, my = statistics.fmean(xs), statistics.fmean(ys)
    sx = math.sqrt(sum((x - mx) ** 2 for x in xs))
    sy = math.sqrt(sum((y - my) ** 2 for y in ys))
    return sum((x - mx) * (y - my) for x, y in zip(xs, ys)) / (sx * sy) if sx and sy else 0.0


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
        r_all = pearson([math.log(row[2]) for row in idle], [math.log(row[5]) for row in idle])
        lines.append(f"Idle runs: Pearson r = {r_all:.2f} between the log of the median ratio "
                     f"and the log of the slowdown, over {len(idle)} runs.")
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


def readme_figures(runs, machine, date, cpu):
    """The paragraph the README quotes: runs of the program with the gauge only."""
    idle = [r for r in runs if r["condition"] == "idle"]
    unshared = unshared_runs(runs)
    whole = [r for r in idle if r["shared"].startswith(SHARED_LEAD + "all ")]
    lines = [f"Measured by `bench/warnings.py` on {machine}, on {date}, pinned to CPU {cpu}:", ""]
    quiet = sum(1 for r in idle if not warned(r))
    lines.append(f"- On an idle processor {quiet} of {len(idle)} runs printed no line; the "
                 f"gauge read the core shared in {sum(1 for r in idle if r['shared'])} of them, "
                 f"in {len(whole)} for the whole run.")
    if len(unshared) >= 2:
        steady = steady_of(unshared)
        spread = sorted(abs(statistics.median(r["passes"][n]) / steady[n] - 1)
                        for r in unshared for n in r["names"])
        ninth = spread[int(0.9 * (len(spread) - 1))]
        lines.append(f"- In the {len(unshared)} runs on an unshared core, nine case medians in "
                     f"ten lay within {100 * ninth:.1f}% of their value over those runs, all "
                     f"within {100 * spread[-1]:.1f}%.")
        if whole:
            factors = {n: statistics.median(statistics.median(r["passes"][n]) / steady[n]
                                            for r in whole) for n in steady}
            low = min(factors, key=factors.get)
            high = max(factors, key=factors.get)
            lines.append(f"- In the {len(whole)} runs shared from start to end, the cases read "
                         f"{factors[low]:.2f} ({short(low)}) to {factors[high]:.2f} "
                         f"({short(high)}) times those figures.")
        for condition, title in (("busy", "Beside a busy loop on the same processor"),
                                 ("unprivileged", "Unprivileged beside that loop")):
            chosen = [r for r in runs if r["condition"] == condition]
            if not chosen:
                continue
            slow = sorted(slowdown(r, steady) for r in chosen)
            lines.append(f"- {title}, {sum(map(warned, chosen))} of {len(chosen)} runs warned; "
                         f"their figures read {slow[0]:.2f} to {slow[-1]:.2f} times the unshared "
                         f"ones (the geometric mean of the cases' medians), "
                         f"{sum(1 for r in chosen if r['shared'])} of them on a shared core.")
        rows = goal_rows(runs, steady, 5.0)
        _, (_, _, beyond, beyond_covered, within, within_covered) = rows[-1]
        lines.append(f"- Of the {beyond} means of all {len(runs)} runs further than 5% from those "
                     f"figures, {beyond_covered} were covered by a line; of the {within} within "
                     f"5%, {within_covered} were.")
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
