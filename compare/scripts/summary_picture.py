"""summary.png: each engine per corpus, the geometric mean of its time per byte over the
fastest engine's, in words and shade. One panel per group of engines, each on a colour scale
of its own (heatmaps.py), since the engines that ignore case are ranked among themselves; a
column names how many workloads it is taken over, and a cell taken over fewer, because the
engine could not take them all, says how many.
"""

import os
import sys

# The modules every script shares: one-line refusals, whole-file writes, marked sections.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                "util", "scripts"))

import drawing  # noqa: E402
import units  # noqa: E402
from analysis import CASE_IGNORED  # noqa: E402
from command_line import library_only  # noqa: E402
from heatmaps import GROUPS_NOTE, cell, colour_bars, group_tops, shade_groups  # noqa: E402

# A row's height in inches: room around the cell's lines, and each line.
ROW_MARGIN = 0.16
LINE_HEIGHT = 0.13


def cell_lines(means, counts, engines, corpora):
    """{(engine, corpus): the lines of its cell}: its ratio, "fastest" on the lowest of the
    column, how many of the column's workloads where it ran fewer, "skipped" where none."""
    lines = {}
    for corpus in corpora:
        ran = {e: means[corpus][e] for e in engines if e in means[corpus]}
        lowest = min((mean for mean, _ in ran.values()), default=None)
        for engine in engines:
            if engine not in ran:
                lines[engine, corpus] = ["skipped"]
                continue
            mean, count = ran[engine]
            lines[engine, corpus] = [units.ratio(mean)] + (
                ["fastest"] if mean == lowest else []) + (
                [f"{count} of {counts[corpus]}"] if count < counts[corpus] else [])
    return lines


def summary_picture(plt, run, means):
    """Engines down, corpora across, one panel per group of engines, each cell the geometric
    mean of the engine's ratios on the corpus."""
    if not means:
        return None
    import numpy
    corpora = list(means)
    overall = run.overall(means)
    groups = run.groups(list(overall))
    totals = run.workload_counts()
    texts = {group: cell_lines(means, {c: totals[c].get(group, 0) for c in corpora},
                               members, corpora) for group, members in groups.items()}
    depth = max(len(lines) for found in texts.values() for lines in found.values())
    heights = [len(members) for members in groups.values()]
    figure, cells = plt.subplots(
        len(groups), 1, squeeze=False,
        figsize=(4.4 + 1.05 * len(corpora),
                 1.8 + 0.5 * len(groups) + (ROW_MARGIN + LINE_HEIGHT * depth) * sum(heights)),
        gridspec_kw={"height_ratios": heights})
    tops = group_tops(run, [(e, mean) for by_engine in means.values()
                            for e, (mean, _) in by_engine.items()])
    for axes, (group, members) in zip(cells[:, 0], groups.items()):
        engines = sorted(members, key=overall.get)
        values = numpy.full((len(engines), len(corpora)), numpy.nan)
        for i, engine in enumerate(engines):
            for j, corpus in enumerate(corpora):
                if engine in means[corpus]:
                    values[i, j] = means[corpus][engine][0]
        image = shade_groups(plt, axes, values, {group: list(range(len(corpora)))},
                             tops)[group]
        for i, engine in enumerate(engines):
            for j, corpus in enumerate(corpora):
                found = engine in means[corpus]
                cell(axes, image, i, j, "\n".join(texts[group][engine, corpus]),
                     means[corpus][engine][0] if found else None)
        axes.set_yticks(range(len(engines)))
        axes.set_yticklabels(engines, fontsize=9)
        axes.set_ylabel("ignore case,\namong themselves" if group == CASE_IGNORED else "exact",
                        fontsize=9)
        axes.set_xticks(range(len(corpora)))
        axes.set_xticklabels([f"{c}\n{units.counted(totals[c].get(group, 0), 'workload')}"
                              for c in corpora], fontsize=9)
        axes.xaxis.set_ticks_position("top")
        colour_bars(figure, {group: image}, axes)
    drawing.lay_out(figure, "Summary: each engine per corpus, times slower than the fastest",
                    run)
    drawing.note(figure, "Each cell: over the corpus's workloads, the geometric mean of the "
                 "engine's time per byte over the fastest engine's (1.00× = the fastest on "
                 "every workload); \"fastest\" marks the lowest of a column; \"N of M\": the "
                 "engine could take only that many of the column's workloads, and its figure is "
                 "over those alone. " + GROUPS_NOTE)
    return figure


if __name__ == "__main__":
    library_only(__file__)
