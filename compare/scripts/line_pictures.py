"""The pictures of lines, one per engine, over a sweep of one corpus's headline workload:

  text_length.png    GB/s against text length, per corpus, with the roofline
  needle_length.png  GB/s against needle length at the longest text, per corpus

The fastest few engines and the project's own are drawn in their colours, the rest in grey;
the panels share their scale; marks at a panel's foot say where searches that ended early
stopped, thinned where they would overlap (placing.py).
"""

import os
import statistics
import sys

# The modules every script shares: one-line refusals, whole-file writes, marked sections.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                "util", "scripts"))

import drawing  # noqa: E402
import placing  # noqa: E402
import units  # noqa: E402
from analysis import CASE_IGNORED, FLAG_MARK  # noqa: E402
from command_line import library_only  # noqa: E402
from drawing import GREY  # noqa: E402

# Line plots colour this many of the fastest engines, with the project's own, and grey the rest.
LEADERS = 3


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
            what = f"needle of {units.size(m)}" if axis == "text_length" else \
                f"text of {units.size(n)}"
            shown.append((corpus, f"{corpus}: {mode}, {kind}, {what}", chosen))
    return shown


def leaders(run, shown):
    """The engines drawn in colour: the fastest few by their geometric mean GB/s over the
    points drawn, and the project's own."""
    rates = {}
    for _, _, chosen in shown:
        for bench in chosen:
            rates.setdefault(bench.get("engine"), []).append(bench.gbps)
    score = {e: statistics.geometric_mean(v) for e, v in rates.items()}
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


def early_marks(run, by_x):
    """[(x, "@N")]: where the exact searches stopped, for each length at which they stopped
    before half of their text: their figure counts only the bytes up to there."""
    marks = []
    for x, row in sorted(by_x.items()):
        exact = [b for e, b in row.items() if run.group_of(e) != CASE_IGNORED]
        bench = exact[0] if exact else next(iter(row.values()))
        match, n = bench.get("match"), bench.get("text_length")
        if bench.ended_early and match is not None and n and match < n / 2:
            marks.append((x, f"@{match:,}"))
    return marks


def engine_lines(axes, run, styles, coloured, chosen, axis, flagged, handles):
    """Each engine's line over the panel's points: in its colour, with hollow marks where its
    spread could change its place, or grey."""
    for engine in run.engine_order:
        points = sorted((b.get(axis), b) for b in chosen if b.get("engine") == engine)
        if not points:
            continue
        xs, ys = [x for x, _ in points], [b.gbps for _, b in points]
        if engine in coloured:
            style = styles[engine]
            (line,) = axes.plot(xs, ys, color=style["color"], linestyle=style["linestyle"],
                                marker=style["marker"], markersize=6, linewidth=1.8, zorder=3)
            drawing.mark_engine(line, engine)
            handles.setdefault(run.engine_label(engine), line)
            hollow = [(x, b.gbps) for x, b in points if id(b) in flagged]
            if hollow:
                axes.plot(*zip(*hollow), linestyle="none", marker=style["marker"],
                          markersize=8, color=style["color"], markerfacecolor="white",
                          zorder=4)
        else:
            (line,) = axes.plot(xs, ys, color=GREY, linewidth=1.0, zorder=2)
            handles.setdefault("other engines", line)


def lines_picture(plt, run, styles, axis):
    shown = sweep(run, axis)
    if not shown:
        return None
    coloured = set(leaders(run, shown))
    figure, cells = drawing.panels(plt, len(shown), 7.0, 5.0, columns=min(len(shown), 2),
                                   sharey=True)
    handles, marks = {}, []
    for axes, (corpus, heading, chosen) in zip(cells, shown):
        by_x = {}
        for bench in chosen:
            by_x.setdefault(bench.get(axis), {})[bench.get("engine")] = bench
        flagged = set()
        for row in by_x.values():
            flagged.update(id(row[e]) for e, mark in run.rank_marks(row).items() if mark)
        engine_lines(axes, run, styles, coloured, chosen, axis, flagged, handles)
        marks.append((axes, early_marks(run, by_x)))
        for scan, line in roofline_lines(axes, run, corpus, axis, chosen):
            handles.setdefault(f"roofline: {scan}", line)
        drawing.log_axis(axes, "x", "text length, bytes" if axis == "text_length"
                         else "needle length, bytes", base=2, lengths=True)
        drawing.log_axis(axes, "y", f"{units.RATE_NAMED},\nhigher is better")
        drawing.show_ticks(axes)
        axes.set_title(heading + early_note(chosen), fontsize=10)
        axes.grid(True, which="both", alpha=0.3)
    drawing.lay_out(figure, "Search speed against " + ("text length" if axis == "text_length"
                                                       else "needle length, longest text"), run)
    thinned = False
    for axes, found in marks:
        thinned |= bool(placing.place_marks(axes, found, fontsize=7, color="#555555"))
    handles["hollow mark: " + FLAG_MARK] = flag_handle()
    legend = drawing.legend_below(figure, list(handles.values()), list(handles))
    drawing.note(figure, f"In colour: the {LEADERS} fastest engines and the project's own; grey: "
                 "the others. @N at the foot: the searches of that length stopped at their first "
                 "match, at byte N, before half of their text"
                 + (" (where two marks would overlap, one is left out)" if thinned else "")
                 + ". " + drawing.FLAG_NOTE, under=legend)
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


if __name__ == "__main__":
    library_only(__file__)
