"""The pictures of a run, each a matplotlib figure with its file name and caption:

  corpora.png          GB/s per engine at each corpus's headline workload, beside the scan it
                       was held to
  text_length.png      GB/s against text length, per corpus, with the roofline
  needle_length.png    GB/s against needle length at the longest text, per corpus
  summary.png          each engine per corpus: times slower than the fastest, in words and shade
  heatmap_<corpus>.png each engine's time per byte over the fastest's, per workload
  worst.png            ns per byte on the worst cases

Compared panels share their scale; every logarithmic axis says so; an engine that did not run
a workload is shown as skipped; a search that ended at an early match says where.
"""

import math
import os
import sys

# The modules every script shares: one-line refusals, whole-file writes, marked sections.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                "util", "scripts"))

import benchjson  # noqa: E402
import drawing  # noqa: E402
from analysis import CASE_IGNORED, cost_per_byte, rank_may_change  # noqa: E402
from command_line import library_only  # noqa: E402
from drawing import FLAG_MARK, GREY, size_text  # noqa: E402
from heatmaps import heatmap_pictures, summary_picture  # noqa: E402

# Line plots colour this many of the fastest engines, with the project's own, and grey the rest.
LEADERS = 3
FLAG_NOTE = (f"{FLAG_MARK}: its spread ({benchjson.FLAG_RULE}) could change its place against "
             "the engine next to it.")


def ending(bench):
    """Where a search stopped, in words."""
    match, n = bench.get("match"), bench.get("text_length")
    if bench.get("mode") == "count":
        return "counts every match: reads the whole text"
    if bench.ended_early and match is not None:
        return f"ends at its first match, byte {match:,} of {n:,}"
    if match is not None and match < 0:
        return "no match: reads the whole text"
    if match is not None and n:
        return f"first match at byte {match:,} of {n:,}: reads to its end"
    return "reads the whole text"


def row_labels(run, engines):
    return [f"{engine} (ignores case)" if run.group_of(engine) == CASE_IGNORED else engine
            for engine in engines]


def ranked_marks(run, benches):
    """{engine: "†" or ""}: the mark only where the spread could change the engine's place
    among the engines of its group in benches ({engine: benchmark})."""
    marks = {}
    for members in run.groups(benches).values():
        rivals = [benches[e] for e in members]
        for engine in members:
            marks[engine] = FLAG_MARK if rank_may_change(benches[engine], cost_per_byte,
                                                         rivals) else ""
    return marks


def bars(axes, run, styles, engines, values, benches, skipped, left, unit):
    """One bar per engine from the axis' left end to its value, labelled past its end; the
    word "skipped" where the engine did not run; where it matched, for a search that ignores
    case and stopped elsewhere than the exact ones."""
    marks = ranked_marks(run, benches)
    exact = {b.get("match") for e, b in benches.items() if run.group_of(e) != CASE_IGNORED}
    for y, engine in enumerate(engines):
        if engine in benches:
            bench, value = benches[engine], values[engine]
            colour = styles[engine]["color"]
            axes.barh(y, value - left, left=left, color=colour, edgecolor="black",
                      linewidth=0.4)
            text = f"{value:.3g} {unit}{marks[engine]}"
            if bench.ended_early and bench.get("match") not in exact:
                text += f", matched at {bench.get('match'):,}"
            # On a white ground, so that a roofline drawn across it does not strike it out.
            axes.text(value * 1.08, y, text, va="center", fontsize=8, zorder=3,
                      bbox={"facecolor": "white", "edgecolor": "none", "pad": 0.5,
                            "alpha": 0.85})
        elif engine in skipped:
            axes.text(left * 1.15, y, "skipped", va="center", fontsize=8, style="italic",
                      color="#666666")
    axes.set_yticks(range(len(engines)))
    axes.set_yticklabels(row_labels(run, engines), fontsize=9)
    axes.set_ylim(len(engines) - 0.5, -0.5)
    axes.grid(True, axis="x", which="both", alpha=0.3)


def corpora_picture(plt, run, styles):
    shown = list(run.headline_picks())
    if not shown:
        return None
    engines = [e for e in run.engine_order if any(e in picked or e in skipped
                                                  for _, _, picked, skipped in shown)]
    bounds = {corpus: sorted({run.bound_of(b) for b in picked.values()} - {None}, key=str)
              for corpus, _, picked, _ in shown}
    values = [b.gbps for _, _, picked, _ in shown for b in picked.values()]
    values += [rate for found in bounds.values() for _, _, rate in found]
    left, right = drawing.log_span(values, 2, 5)
    figure, cells = drawing.panels(plt, len(shown), 6.0, 0.36 * len(engines) + 2.0,
                                   sharex=True, sharey=True)
    for axes, (corpus, (mode, kind, m, n), picked, skipped) in zip(cells, shown):
        bars(axes, run, styles, engines, {e: b.gbps for e, b in picked.items()}, picked,
             skipped, left, "GB/s")
        roof = []
        for length, scan, rate in bounds[corpus]:
            axes.axvline(rate, color=drawing.ROOFLINE_COLOUR, linestyle=(0, (5, 2)),
                         linewidth=1.6)
            roof.append(f"{scan} over {size_text(length) if length else '?'}: {rate:.3g} GB/s")
        exact = [b for e, b in picked.items() if run.group_of(e) != CASE_IGNORED]
        lines = [f"{corpus}: {mode}, {kind} needle of {size_text(m)}, text of {size_text(n)}",
                 ending(exact[0] if exact else next(iter(picked.values())))]
        if roof:
            lines.append("roofline: " + "; ".join(roof))
        axes.set_title("\n".join(lines), fontsize=9)
        drawing.log_axis(axes, "x", "GB/s, higher is better", span=(left, right))
        drawing.show_ticks(axes)
    drawing.title(figure, "Search speed per corpus, longest text", run)
    drawing.tight(figure)
    drawing.note(figure, "Dashed line: the roofline, the fastest scan (memchr of an absent byte, "
                 "or a plain read) of a text about as long as what the search reads, in the "
                 "same run. " + FLAG_NOTE)
    return figure


def sweep(run, axis):
    """Per corpus whose headline workload was measured at several lengths along axis: the
    corpus, a title, and its benchmarks."""
    shown = []
    for corpus in run.corpora:
        choice = run.headline(corpus)
        if choice is None:
            continue
        mode, kind, m, n = choice
        fixed = {"text_length": ("needle_length", m), "needle_length": ("text_length", n)}[axis]
        chosen = [b for b in run.kept_of_corpus(corpus)
                  if (b.get("mode"), b.get("kind"), b.get(fixed[0])) == (mode, kind, fixed[1])]
        if len({b.get(axis) for b in chosen}) > 1:
            what = f"needle of {size_text(m)}" if axis == "text_length" else \
                f"text of {size_text(n)}"
            shown.append((corpus, f"{corpus}: {mode}, {kind}, {what}", chosen))
    return shown


def leaders(run, shown):
    """The engines drawn in colour: the fastest few by their geometric mean GB/s over the
    points drawn, and the project's own."""
    rates = {}
    for _, _, chosen in shown:
        for bench in chosen:
            rates.setdefault(bench.get("engine"), []).append(bench.gbps)
    score = {e: math.fsum(math.log(r) for r in v) / len(v) for e, v in rates.items()}
    fastest = sorted(score, key=score.get, reverse=True)[:LEADERS]
    return [e for e in run.engine_order if e in rates and (e in fastest or e in run.ours)]


def early_note(chosen):
    """Where the searches of a panel end, in words, when they end before their texts do."""
    shares = [b.get("match") / b.get("text_length") for b in chosen
              if b.ended_early and b.get("match") is not None and b.get("text_length")]
    if not shares:
        return ""
    low, high = min(shares), max(shares)
    where = f"{low:.0%}" if high - low < 0.01 else f"{low:.0%}–{high:.0%}"
    return f"\nends at its first match, {where} into the text"


def early_marks(axes, run, by_x):
    """At the foot of a panel, where the exact searches stopped, for each length at which they
    stopped before half of their text: their figure counts only the bytes up to there.
    Neighbours alternate in height, so that their numbers do not run together."""
    marked = 0
    for x, row in sorted(by_x.items()):
        exact = [b for e, b in row.items() if run.group_of(e) != CASE_IGNORED]
        bench = exact[0] if exact else next(iter(row.values()))
        match, n = bench.get("match"), bench.get("text_length")
        if bench.ended_early and match is not None and n and match < n / 2:
            axes.annotate(f"@{match:,}", (x, 0), xycoords=("data", "axes fraction"),
                          xytext=(0, 3 + 9 * (marked % 2)), textcoords="offset points",
                          ha="center", va="bottom", fontsize=7, color="#555555")
            marked += 1


def lines_picture(plt, run, styles, axis):
    shown = sweep(run, axis)
    if not shown:
        return None
    coloured = drawing.line_colours(leaders(run, shown), plt)
    figure, cells = drawing.panels(plt, len(shown), 7.0, 5.0, columns=min(len(shown), 2),
                                   sharey=True)
    handles = {}
    for axes, (corpus, heading, chosen) in zip(cells, shown):
        by_x = {}
        for bench in chosen:
            by_x.setdefault(bench.get(axis), {})[bench.get("engine")] = bench
        flagged = set()
        for row in by_x.values():
            flagged.update(id(row[e]) for e, mark in ranked_marks(run, row).items() if mark)
        for engine in run.engine_order:
            points = sorted((b.get(axis), b) for b in chosen if b.get("engine") == engine)
            if not points:
                continue
            xs, ys = [x for x, _ in points], [b.gbps for _, b in points]
            if engine in coloured:
                style = styles[engine]
                (line,) = axes.plot(xs, ys, color=coloured[engine],
                                    linestyle=style["linestyle"], marker=style["marker"],
                                    markersize=6, linewidth=1.8, zorder=3)
                handles.setdefault(row_labels(run, [engine])[0], line)
                hollow = [(x, b.gbps) for x, b in points if id(b) in flagged]
                if hollow:
                    axes.plot(*zip(*hollow), linestyle="none", marker=style["marker"],
                              markersize=8, color=coloured[engine], markerfacecolor="white",
                              zorder=4)
            else:
                (line,) = axes.plot(xs, ys, color=GREY, linewidth=1.0, zorder=2)
                handles.setdefault("other engines", line)
        early_marks(axes, run, by_x)
        for scan, line in roofline_lines(axes, run, corpus, axis, chosen):
            handles.setdefault(f"roofline: {scan}", line)
        drawing.log_axis(axes, "x", "text length, bytes" if axis == "text_length"
                         else "needle length, bytes", base=2, lengths=True)
        drawing.log_axis(axes, "y", "GB/s, higher is better")
        drawing.show_ticks(axes)
        axes.set_title(heading + early_note(chosen), fontsize=10)
        axes.grid(True, which="both", alpha=0.3)
    drawing.title(figure, "Search speed against " + ("text length" if axis == "text_length"
                                                     else "needle length, longest text"), run)
    drawing.tight(figure)
    handles["hollow mark: " + FLAG_MARK] = flag_handle()
    drawing.legend_below(figure, list(handles.values()), list(handles))
    drawing.note(figure, f"In colour: the {LEADERS} fastest engines and the project's own; grey: "
                 "the others. @N at the foot: the searches of that length stopped at their first "
                 "match, at byte N, before half of their text. " + FLAG_NOTE,
                 below=-1.0 / figure.get_figheight())
    return figure


def roofline_lines(axes, run, corpus, axis, chosen):
    """The corpus's scans: a line over text length, or one level at the sweep's text length."""
    by_scan = {}
    for bench in run.scans:
        if bench.get("corpus") == corpus:
            by_scan.setdefault(bench.get("engine"), {})[bench.get("text_length")] = bench.gbps
    drawn = []
    for index, (scan, by_length) in enumerate(sorted(by_scan.items())):
        style = {"color": drawing.ROOFLINE_COLOUR if index == 0 else "#999999",
                 "linestyle": (0, (5, 2)) if index == 0 else "-",
                 "linewidth": 1.8 if index == 0 else 3.0, "zorder": 1}
        if axis == "text_length":
            points = sorted(by_length.items())
            (line,) = axes.plot([n for n, _ in points], [v for _, v in points], **style)
            drawn.append((scan, line))
        elif by_length.get(chosen[0].get("text_length")):
            drawn.append((scan, axes.axhline(by_length[chosen[0].get("text_length")], **style)))
    return drawn


def flag_handle():
    from matplotlib.lines import Line2D
    return Line2D([], [], marker="o", markersize=7, color="black", markerfacecolor="white",
                  linestyle="none")


def worst_picture(plt, run, styles):
    if not run.worst:
        return None
    table = run.by_workload(run.worst)
    engines = run.engines_of("Worst")
    left, right = drawing.log_span([b.ns_per_byte for b in run.worst], 2, 12)
    figure, cells = drawing.panels(plt, len(table), 6.0, 0.32 * len(engines) + 1.8,
                                   sharex=True, sharey=True)
    for axes, (workload, by_engine) in zip(cells, table.values()):
        skipped = run.missing(by_engine.values(), engines)
        bars(axes, run, styles, engines, {e: b.ns_per_byte for e, b in by_engine.items()},
             by_engine, skipped, left, "ns/B")
        axes.set_title(f"Worst/{workload.label}\n" + ending(next(iter(by_engine.values()))),
                       fontsize=9)
        drawing.log_axis(axes, "x", "ns per byte, lower is better", span=(left, right))
        drawing.show_ticks(axes)
    drawing.title(figure, "Worst cases", run)
    drawing.tight(figure)
    drawing.note(figure, FLAG_NOTE)
    return figure


CAPTIONS = {
    "corpora.png": "GB/s per engine and corpus at the longest text, with the roofline",
    "text_length.png": "GB/s against text length, with the roofline",
    "needle_length.png": "GB/s against needle length",
    "summary.png": "Summary: times slower than the fastest, per engine and corpus",
    "worst.png": "ns per byte on the worst cases",
}


def caption(name):
    return CAPTIONS.get(name, "Heatmap: " + name[len("heatmap_"):-len(".png")].replace("_", " "))


def all_pictures(plt, run, means):
    """[(file name, figure)] of every picture the run has the benchmarks for."""
    styles = drawing.engine_styles(run.engines, plt)
    made = [("corpora.png", corpora_picture(plt, run, styles)),
            ("text_length.png", lines_picture(plt, run, styles, "text_length")),
            ("needle_length.png", lines_picture(plt, run, styles, "needle_length")),
            ("summary.png", summary_picture(plt, run, means))]
    made += heatmap_pictures(plt, run)
    made.append(("worst.png", worst_picture(plt, run, styles)))
    return [(name, figure) for name, figure in made if figure is not None]


if __name__ == "__main__":
    library_only(__file__)
