"""The pictures of bars, one per engine and panel:

  corpora.png  GB/s per engine at each corpus's headline workload, beside the scan it was held to
  worst.png    ns per byte on the worst cases

Every panel shares its scale with the others; each bar's figure stands where no roofline and
no panel's edge cuts it (placing.py); an engine that did not run a workload says "skipped".
"""

import os
import sys

# The modules every script shares: one-line refusals, whole-file writes, marked sections.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                "util", "scripts"))

import drawing  # noqa: E402
import placing  # noqa: E402
import units  # noqa: E402
from analysis import CASE_IGNORED  # noqa: E402
from command_line import library_only  # noqa: E402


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


def bars(axes, run, styles, engines, values, benches, skipped, left, unit):
    """One bar per engine from the axis' left end to its value, its figure past its end; the
    word "skipped" where the engine did not run; where it matched, for a search that ignores
    case and stopped elsewhere than the exact ones. Returns the figures, for placing.py once
    the panels are laid out: [(label, value, left, colour)]."""
    marks = run.rank_marks(benches)
    exact = {b.get("match") for e, b in benches.items() if run.group_of(e) != CASE_IGNORED}
    figures = []
    for y, engine in enumerate(engines):
        if engine in benches:
            bench, value = benches[engine], values[engine]
            colour = styles[engine]["color"]
            (bar,) = axes.barh(y, value - left, left=left, color=colour, edgecolor="black",
                               linewidth=0.4)
            drawing.mark_engine(bar, engine)
            text = f"{units.number(value)} {unit}{marks[engine]}"
            if bench.ended_early and bench.get("match") not in exact:
                text += f", matched at {bench.get('match'):,}"
            label = axes.text(value * placing.OFFSET, y, text, va="center", fontsize=8, zorder=3,
                              bbox={"facecolor": "white", "edgecolor": "none", "pad": 0.5})
            figures.append((label, value, left, colour))
        elif engine in skipped:
            axes.text(left * 1.15, y, "skipped", va="center", fontsize=8, style="italic",
                      color="#666666")
    axes.set_yticks(range(len(engines)))
    axes.set_yticklabels([run.engine_label(e) for e in engines], fontsize=9)
    axes.set_ylim(len(engines) - 0.5, -0.5)
    axes.grid(True, axis="x", which="both", alpha=0.3)
    return figures


def place_figures(placed):
    """Once the panels are laid out: every bar's figure where nothing cuts it."""
    for axes, figures in placed:
        for label, value, left, colour in figures:
            placing.place_bar_label(axes, label, value, left, colour)


def corpora_picture(plt, run, styles):
    shown = list(run.headline_picks())
    if not shown:
        return None
    engines = [e for e in run.engine_order if any(e in picked or e in skipped
                                                  for _, _, picked, skipped in shown)]
    bounds = {corpus: run.column_bounds(picked) for corpus, _, picked, _ in shown}
    values = [b.gbps for _, _, picked, _ in shown for b in picked.values()]
    values += [rate for found in bounds.values() for _, _, rate in found]
    left, right = drawing.log_span(values, 2, 5)
    figure, cells = drawing.panels(plt, len(shown), 6.0, 0.36 * len(engines) + 2.0,
                                   sharex=True, sharey=True)
    placed = []
    for axes, (corpus, (mode, kind, m, n), picked, skipped) in zip(cells, shown):
        placed.append((axes, bars(axes, run, styles, engines,
                                  {e: b.gbps for e, b in picked.items()}, picked, skipped, left,
                                  units.RATE)))
        roof = []
        for length, scan, rate in bounds[corpus]:
            axes.axvline(rate, color=drawing.ROOFLINE_COLOUR, linestyle=(0, (5, 2)),
                         linewidth=1.6, gid=drawing.ROOFLINE_GID)
            where = units.size(length) if length else "?"
            roof.append(f"{scan} over {where}: {units.number(rate)} {units.RATE}")
        exact = [b for e, b in picked.items() if run.group_of(e) != CASE_IGNORED]
        lines = [f"{corpus}: {mode}, {kind} needle of {units.size(m)}, text of {units.size(n)}",
                 ending(exact[0] if exact else next(iter(picked.values())))]
        if roof:
            lines.append("roofline: " + "; ".join(roof))
        axes.set_title("\n".join(lines), fontsize=9)
        drawing.log_axis(axes, "x", f"{units.RATE_NAMED}, higher is better", span=(left, right))
        drawing.show_ticks(axes)
    drawing.lay_out(figure, "Search speed per corpus, longest text", run)
    place_figures(placed)
    drawing.note(figure, "Dashed line: the roofline, the rate a search would show had it taken "
                 "the time a plain read of the bytes it must read took beside it (the median of the "
                 "reads, one timed beside each search). "
                 + drawing.FLAG_NOTE)
    return figure


def worst_picture(plt, run, styles):
    if not run.worst:
        return None
    table = run.by_workload(run.worst)
    engines = run.engines_of("Worst")
    left, right = drawing.log_span([b.ns_per_byte for b in run.worst], 2, 12)
    figure, cells = drawing.panels(plt, len(table), 6.0, 0.32 * len(engines) + 1.8,
                                   sharex=True, sharey=True)
    placed = []
    for axes, (workload, by_engine) in zip(cells, table.values()):
        skipped = run.missing(by_engine.values(), engines)
        placed.append((axes, bars(axes, run, styles, engines,
                                  {e: b.ns_per_byte for e, b in by_engine.items()}, by_engine,
                                  skipped, left, "ns/B")))
        axes.set_title(f"Worst/{workload.label}\n" + ending(next(iter(by_engine.values()))),
                       fontsize=9)
        drawing.log_axis(axes, "x", "ns per byte, lower is better", span=(left, right))
        drawing.show_ticks(axes)
    drawing.lay_out(figure, "Worst cases", run)
    place_figures(placed)
    drawing.note(figure, drawing.FLAG_NOTE)
    return figure


if __name__ == "__main__":
    library_only(__file__)
