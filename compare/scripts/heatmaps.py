"""The pictures that are tables in colour: a heatmap per corpus of each engine's time per byte
over the fastest engine's on every workload, and the summary, the geometric mean of those
ratios per engine and corpus. One logarithmic colour scale serves every heatmap of a run, so
that a shade means the same ratio in each; a cell says "fastest" or "skipped" in words.
"""
import os
import sys

# The modules every script shares: one-line refusals, whole-file writes, marked sections.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                "util", "scripts"))

import benchjson  # noqa: E402
import drawing  # noqa: E402
from analysis import CASE_IGNORED, cost_per_byte, rank_may_change  # noqa: E402
from command_line import library_only  # noqa: E402
from drawing import FLAG_MARK  # noqa: E402

# The most workloads one heatmap shows; a corpus with more has more heatmaps, each as tall.
HEATMAP_ROWS = 48
# A corpus with fewer workloads shares one heatmap with the others like it.
HEATMAP_MIN_ROWS = 3
GROUPS_NOTE = ("The engines that ignore case look for the capitalised needle, which they may "
               "find elsewhere, and are ranked among themselves.")


def ratio_text(ratio):
    return f"{ratio:.2g}×" if ratio < 10 else f"{ratio:.0f}×"


def grouped_engines(run, engines):
    """engines, the exact ones first, and where the group that ignores case starts."""
    groups = run.groups(engines)
    ordered = [e for members in groups.values() for e in members]
    cut = len(groups.get("exact", [])) if CASE_IGNORED in groups and len(groups) > 1 else None
    return ordered, cut


def colour_scale(plt, top):
    from matplotlib.colors import LogNorm
    cmap = plt.get_cmap("viridis_r").copy()
    cmap.set_bad("#eeeeee")
    return cmap, LogNorm(vmin=1.0, vmax=max(top, 2.0))


def cell(axes, image, i, j, text, value):
    """Text in a cell, white on a dark shade."""
    colour = "#666666" if value is None else \
        ("white" if drawing.dark(image.cmap(image.norm(value))) else "black")
    axes.text(j, i, text, ha="center", va="center", fontsize=7.5, color=colour,
              style="italic" if value is None else "normal")


def group_divider(axes, cut):
    """A white gap between the exact engines and those that ignore case."""
    if cut is not None:
        axes.axvline(cut - 0.5, color="white", linewidth=4)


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


def heatmap_picture(plt, run, corpus, rows, top):
    import numpy
    engines, cut = grouped_engines(run, run.search_engines)
    values = numpy.full((len(rows), len(engines)), numpy.nan)
    for i, (_, row) in enumerate(rows):
        for j, engine in enumerate(engines):
            if engine in row:
                values[i, j] = row[engine][0]
    figure, axes = plt.subplots(figsize=(4.6 + 0.78 * len(engines),
                                         max(4.5, 2.2 + 0.3 * len(rows))))
    cmap, norm = colour_scale(plt, top)
    image = axes.imshow(values, aspect="auto", cmap=cmap, norm=norm)
    for i, (_, row) in enumerate(rows):
        marks = {}
        for members in run.groups([e for e in engines if e in row]).values():
            rivals = [row[e][1] for e in members]
            marks.update({e: FLAG_MARK if rank_may_change(row[e][1], cost_per_byte, rivals)
                          else "" for e in members})
        for j, engine in enumerate(engines):
            if engine not in row:
                cell(axes, image, i, j, "skipped", None)
                continue
            ratio = row[engine][0]
            text = "fastest" if ratio == 1 else ratio_text(ratio)
            cell(axes, image, i, j, text + marks[engine], ratio)
    axes.set_xticks(range(len(engines)))
    axes.set_xticklabels([f"{e} (ignores case)" if run.group_of(e) == CASE_IGNORED else e
                          for e in engines], rotation=40, ha="right", fontsize=9)
    axes.set_yticks(range(len(rows)))
    axes.set_yticklabels([row_label(run, w, row) for w, row in rows], fontsize=8)
    group_divider(axes, cut)
    bar = figure.colorbar(image, ax=axes, fraction=0.04, pad=0.02)
    bar.set_label("time per byte over the fastest's\n(log colour scale)")
    bar.ax.yaxis.set_major_formatter(_plain())
    bar.ax.yaxis.set_minor_formatter(_plain())
    axes.set_xlabel("engine")
    axes.set_ylabel("workload")
    axes.set_title(f"Time per byte over the fastest engine's, per workload: {corpus}\n"
                   f"{run.machine}", fontsize=10)
    figure.tight_layout()
    drawing.note(figure, f"{FLAG_MARK}: its spread ({benchjson.FLAG_RULE}) could change its place "
                 "in the row. skipped: the engine cannot "
                 "take the workload. " + GROUPS_NOTE)
    return figure


def _plain():
    """Colour-bar ticks as plain numbers, only those of 1, 2 and 5 named: more crowd it."""
    from matplotlib.ticker import FuncFormatter

    def named(value, _position):
        leading = f"{value:e}"[0]
        return f"{value:g}" if leading in "125" else ""
    return FuncFormatter(named)


def heatmap_pictures(plt, run):
    groups = heatmap_groups(run)
    ratios = [ratio for _, _, rows in groups for _, row in rows for ratio, _ in row.values()]
    top = max(ratios, default=2.0)
    return [(name, heatmap_picture(plt, run, corpus, rows, top)) for corpus, name, rows in groups]


def summary_picture(plt, run, means):
    """Engines down, corpora across, one panel per group of engines: each cell the geometric
    mean of the engine's ratios on the corpus, "fastest" on the lowest of a column, "skipped"
    where the engine ran no workload of the corpus."""
    if not means:
        return None
    import numpy
    corpora = list(means)
    overall = run.overall(means)
    groups = run.groups(list(overall))
    heights = [len(members) for members in groups.values()]
    figure, cells = plt.subplots(len(groups), 1, squeeze=False, sharex=True,
                                 figsize=(3.2 + 1.05 * len(corpora), 1.6 + 0.42 * sum(heights)),
                                 gridspec_kw={"height_ratios": heights})
    top = max(mean for by_engine in means.values() for mean, _ in by_engine.values())
    cmap, norm = colour_scale(plt, top)
    image = None
    for axes, (group, members) in zip(cells[:, 0], groups.items()):
        engines = sorted(members, key=overall.get)
        values = numpy.full((len(engines), len(corpora)), numpy.nan)
        for i, engine in enumerate(engines):
            for j, corpus in enumerate(corpora):
                if engine in means[corpus]:
                    values[i, j] = means[corpus][engine][0]
        image = axes.imshow(values, aspect="auto", cmap=cmap, norm=norm)
        for j, corpus in enumerate(corpora):
            column = [means[corpus][e][0] for e in engines if e in means[corpus]]
            for i, engine in enumerate(engines):
                if engine not in means[corpus]:
                    cell(axes, image, i, j, "skipped", None)
                    continue
                mean = means[corpus][engine][0]
                text = f"{mean:.2f}×" + ("\nfastest" if mean == min(column) else "")
                cell(axes, image, i, j, text, mean)
        axes.set_yticks(range(len(engines)))
        axes.set_yticklabels(engines, fontsize=9)
        axes.set_ylabel("ignore case" if group == CASE_IGNORED else "exact", fontsize=9)
        axes.set_xticks(range(len(corpora)))
        axes.set_xticklabels(corpora, fontsize=9)
        axes.xaxis.set_ticks_position("top")
    bar = figure.colorbar(image, ax=list(cells[:, 0]), fraction=0.05, pad=0.02)
    bar.set_label("times slower than the fastest (log colour scale)")
    bar.ax.yaxis.set_major_formatter(_plain())
    bar.ax.yaxis.set_minor_formatter(_plain())
    figure.suptitle("Summary: each engine per corpus, times slower than the fastest\n"
                    f"{run.machine}", fontsize=10)
    drawing.note(figure, "Each cell: over the corpus's workloads, the geometric mean of the "
                 "engine's time per byte over the fastest engine's (1.00× = the fastest on "
                 "every workload); \"fastest\" marks the lowest of a column. " + GROUPS_NOTE)
    return figure


if __name__ == "__main__":
    library_only(__file__)
