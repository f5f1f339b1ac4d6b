"""The heatmaps, a table in colour per corpus of each engine's time per byte over the fastest
engine's on every workload, and the colour scales they share with the summary.

The exact engines and those that ignore case are ranked apart, so each group has a colour scale
of its own, in another hue, with its own colour bar: the fastest engine that ignores case is no
match for the fastest exact one. Each group's scale is the same in every heatmap of a run, so
that a shade means the same ratio in each; a cell says "fastest" or "skipped" in words.
"""
import math
import os
import sys

# The modules every script shares: one-line refusals, whole-file writes, marked sections.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                "util", "scripts"))

import benchjson  # noqa: E402
import drawing  # noqa: E402
import units  # noqa: E402
from analysis import CASE_IGNORED, EXACT, FLAG_MARK  # noqa: E402
from command_line import library_only  # noqa: E402

# The most workloads one heatmap shows; a corpus with more has more heatmaps, each as tall.
HEATMAP_ROWS = 48
# A corpus with fewer workloads shares one heatmap with the others like it.
HEATMAP_MIN_ROWS = 3
GROUPS_NOTE = ("The engines that ignore case look for the capitalised needle, which they may "
               "find elsewhere, and are ranked among themselves, on a colour scale of their own.")
# Each group's colours, and the part of the map it takes: the palest oranges would read as the
# grey of a skipped cell.
SCALES = {EXACT: ("viridis_r", 0.0), CASE_IGNORED: ("Oranges", 0.2)}
SKIPPED_SHADE = "#eeeeee"
# What a colour bar's ticks and label take beside it, in inches.
BAR_ROOM = 1.1
SCALE_LABELS = {EXACT: "times slower than the fastest",
                CASE_IGNORED: "times slower than\nthe fastest that\nignores case"}


def colour_scale(plt, group, top):
    """(colour map, norm) of a group's logarithmic scale from 1 to top; cells without a figure
    are left clear, over the panel's grey."""
    import numpy
    from matplotlib.colors import ListedColormap, LogNorm
    name, start = SCALES[group]
    cmap = ListedColormap(plt.get_cmap(name)(numpy.linspace(start, 1.0, 256)))
    cmap.set_bad((0, 0, 0, 0))
    return cmap, LogNorm(vmin=1.0, vmax=max(top, 2.0))


def shade_groups(plt, axes, values, groups, tops):
    """Draws values (rows by columns, NaN where none) on axes, each group's columns (groups:
    {group: [column index]}) on its own scale; {group: image}."""
    import numpy
    axes.set_facecolor(SKIPPED_SHADE)
    images = {}
    for group, columns in groups.items():
        mine = numpy.full(values.shape, numpy.nan)
        mine[:, columns] = values[:, columns]
        cmap, norm = colour_scale(plt, group, tops[group])
        images[group] = axes.imshow(mine, aspect="auto", cmap=cmap, norm=norm)
    return images


def colour_bars(figure, images, axes):
    """One colour bar per group's image, each labelled with what its ratio is over. Each bar
    takes its place between the panel and the bars before it, so those leave it room for its
    ticks and label."""
    width = axes.get_position().width * figure.get_figwidth()
    for index, (group, image) in enumerate(images.items()):
        room = BAR_ROOM / width if index < len(images) - 1 else 0.0
        bar = figure.colorbar(image, ax=axes, fraction=0.04, pad=0.02 + room)
        bar.set_label(SCALE_LABELS[group] + "\n(log colour scale)", fontsize=9)
        bar.ax.yaxis.set_major_formatter(_plain())
        bar.ax.yaxis.set_minor_formatter(_plain())


def grouped_engines(run, engines):
    """engines, the exact ones first, and {group: the indices of its engines in that order}."""
    ordered, columns = [], {}
    for group, members in run.groups(engines).items():
        columns[group] = list(range(len(ordered), len(ordered) + len(members)))
        ordered += members
    return ordered, columns


def cell(axes, image, i, j, text, value):
    """Text in a cell, white on a dark shade."""
    colour = "#666666" if value is None else \
        ("white" if drawing.dark(image.cmap(image.norm(value))) else "black")
    axes.text(j, i, text, ha="center", va="center", fontsize=7.5, color=colour,
              style="italic" if value is None else "normal")


def group_divider(axes, columns):
    """A white gap between the exact engines and those that ignore case."""
    if len(columns) > 1:
        axes.axvline(len(columns[EXACT]) - 0.5, color="white", linewidth=4)


def heatmap_parts(title, stem, ratios):
    """(title, file name, rows) of the heatmaps of one group of workloads, sorted by mode, kind,
    needle and text length: one, or as many of nearly equal height as keep each readable, every
    workload on one of them."""
    rows = sorted(ratios.values(), key=lambda entry: entry[0].sort_key())
    parts = -(-len(rows) // HEATMAP_ROWS)
    if parts <= 1:
        return [(title, f"heatmap_{stem}.png", rows)]
    size = -(-len(rows) // parts)
    return [(f"{title} ({index + 1} of {parts})",
             f"heatmap_{stem}.png" if index == 0 else f"heatmap_{stem}_{index + 1}.png",
             rows[index * size:(index + 1) * size]) for index in range(parts)]


def heatmap_groups(run):
    """(title, file name, rows) per heatmap: one per corpus with several workloads, more where
    it has too many to read on one, and the corpora with only a few gathered into one, where a
    heatmap of a row or two says little."""
    groups, few = [], {}
    for corpus in run.corpora:
        ratios = run.ratios(run.of_corpus(corpus))
        if len(ratios) >= HEATMAP_MIN_ROWS:
            groups += heatmap_parts(corpus, drawing.safe_file_name(corpus), ratios)
        else:
            few.update(ratios)
    if few:
        groups += heatmap_parts("other corpora", "other_corpora", few)
    return groups


def row_label(run, workload, row):
    exact = [b for e, (_, b) in row.items() if run.group_of(e) != CASE_IGNORED]
    bench = exact[0] if exact else next(iter(row.values()))[1]
    if bench.ended_early:
        return f"{workload.label}  (match at {bench.get('match'):,})"
    return workload.label


def heatmap_picture(plt, run, corpus, rows, tops):
    import numpy
    engines, columns = grouped_engines(run, run.search_engines)
    values = numpy.full((len(rows), len(engines)), numpy.nan)
    for i, (_, row) in enumerate(rows):
        for j, engine in enumerate(engines):
            if engine in row:
                values[i, j] = row[engine][0]
    figure, axes = plt.subplots(figsize=(5.6 + 0.78 * len(engines),
                                         max(4.5, 2.6 + 0.3 * len(rows))))
    images = shade_groups(plt, axes, values, columns, tops)
    for i, (_, row) in enumerate(rows):
        marks = run.rank_marks({e: bench for e, (_, bench) in row.items()})
        for j, engine in enumerate(engines):
            image = images[run.group_of(engine)]
            if engine not in row:
                cell(axes, image, i, j, "skipped", None)
                continue
            ratio = row[engine][0]
            text = "fastest" if ratio == 1 else units.ratio(ratio)
            cell(axes, image, i, j, text + marks[engine], ratio)
    axes.set_xticks(range(len(engines)))
    axes.set_xticklabels([run.engine_label(e) for e in engines], rotation=90, fontsize=9)
    axes.set_yticks(range(len(rows)))
    axes.set_yticklabels([row_label(run, w, row) for w, row in rows], fontsize=8)
    group_divider(axes, columns)
    colour_bars(figure, images, axes)
    axes.set_xlabel("engine")
    axes.set_ylabel("workload")
    heading = axes.set_title(f"Time per byte over the fastest engine's, per workload: {corpus}\n"
                             f"{run.machine}", fontsize=10)
    drawing.fit_width(figure, heading, 0.7)
    figure.tight_layout()
    drawing.note(figure, f"{FLAG_MARK}: its spread ({benchjson.FLAG_RULE}) could change its place "
                 "in the row. skipped: the engine cannot take the workload. " + GROUPS_NOTE)
    return figure


def _plain():
    """Colour-bar ticks as plain numbers, only those of 1, 2 and 5 named: more crowd it."""
    from matplotlib.ticker import FuncFormatter

    def named(value, _position):
        mantissa = value / 10 ** math.floor(math.log10(value)) if value > 0 else 0
        return units.plain_tick(value) if round(mantissa, 6) in (1, 2, 5) else ""
    return FuncFormatter(named)


def group_tops(run, ratios):
    """{group: the highest ratio of its engines}, over (engine, ratio) pairs."""
    tops = {EXACT: 2.0, CASE_IGNORED: 2.0}
    for engine, ratio in ratios:
        group = run.group_of(engine)
        tops[group] = max(tops[group], ratio)
    return tops


def heatmap_pictures(plt, run):
    groups = heatmap_groups(run)
    tops = group_tops(run, [(engine, ratio) for _, _, rows in groups for _, row in rows
                            for engine, (ratio, _) in row.items()])
    return [(name, heatmap_picture(plt, run, corpus, rows, tops))
            for corpus, name, rows in groups]


if __name__ == "__main__":
    library_only(__file__)
