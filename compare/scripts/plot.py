#!/usr/bin/env python3
"""Pictures, tables and a report from searchbench-compare's JSON (--benchmark_out_format=json,
every repetition kept).

Writes into the results folder:
  report.md            the pictures and tables below, with the machine named
  benchmarks.csv       every benchmark: median, minimum, coefficient of variation, GB/s, flags
  corpora.png          GB/s per engine and corpus at the longest text, with the roofline
  text_length.png      GB/s against text length, per corpus, with the roofline
  needle_length.png    GB/s against needle length at the longest text, per corpus
  heatmap_<corpus>.png each engine's time per byte over the fastest engine's, per workload
                       (heatmap_other_corpora.png: the corpora of one or two workloads)
  summary.png          the geometric mean of those ratios, per engine and corpus
  worst.png            ns per byte on the worst cases
  *.md                 the tables alone, for compare/scripts/readme_tables.py

Statistics come from the repetitions, not from Google Benchmark's aggregates: a benchmark is
flagged noisy when its coefficient of variation is above 5%, descheduled when its real time
exceeds its CPU time by more than 2%. A search faster than the roofline of its text (the
Roofline family of the same run) is refused, and nothing is drawn.
"""

import csv
import io
import math
import os
import statistics

import benchjson
from benchjson import Refused, format_figure, markdown_table

DPI = 160
# The headline workload: a needle of this length, over the whole text when it can be had.
HEADLINE_NEEDLE = 16
HEADLINE_KINDS = ("rare", "absent", "common", "many")
HEADLINE_MODES = ("first", "count")
# A heatmap taller than this many workloads keeps only the longest text of its corpus.
HEATMAP_ROWS = 48
# A corpus with fewer workloads shares one heatmap with the others like it.
HEATMAP_MIN_ROWS = 3
# How far ticks per byte times bytes per second may drift from the recorded rate: rounding in
# the JSON stays far below it; a unit slip or a missing division does not.
TICKS_TOLERANCE = 0.01

NOISY_MARK = "†"
DESCHEDULED_MARK = "‡"
MARKS_LEGEND = (f"{NOISY_MARK} coefficient of variation above {benchjson.CV_LIMIT:.0%}; "
                f"{DESCHEDULED_MARK} real time above CPU time by more than "
                f"{benchjson.DESCHEDULED_LIMIT:.0%} (descheduled).")

# Engines by family; each has its own colour and marker, each family its line style.
FAMILIES = [
    ("this project", "-", [("finstr", "#1f77b4", "o"), ("InStringL", "#ff7f0e", "s"),
                           ("InstrCi1", "#2ca02c", "^"), ("InstrCi2", "#d62728", "v"),
                           ("BoyerMoore", "#9467bd", "D")]),
    ("C library", "--", [("strstr", "#8c564b", "P"), ("memmem", "#e377c2", "X"),
                         ("strcasestr", "#7f7f7f", "*")]),
    ("C++ library", ":", [("string_view::find", "#bcbd22", "h"), ("std::search", "#17becf", "<"),
                          ("boyer_moore_searcher", "#393b79", ">"),
                          ("horspool_searcher", "#e7ba52", "p")]),
    ("vectorised", "-.", [("sse2", "#000000", "d"), ("vector", "#00a087", "8")]),
]
SPARE_COLOURS = ["#a6761d", "#666666", "#e41a1c", "#4daf4a", "#984ea3", "#377eb8"]
SPARE_MARKERS = ["1", "2", "3", "4", "+", "x"]
ROOFLINE_STYLE = {"memchr": {"color": "#555555", "linestyle": (0, (6, 2)), "linewidth": 2.2},
                  "read": {"color": "#bbbbbb", "linestyle": "-", "linewidth": 3.0}}
OURS = [engine for engine, _, _ in FAMILIES[0][2]]


def engine_styles(engines):
    styles = {}
    for _, linestyle, members in FAMILIES:
        for engine, colour, marker in members:
            styles[engine] = {"color": colour, "marker": marker, "linestyle": linestyle}
    spare = 0
    for engine in engines:
        if engine not in styles:
            styles[engine] = {"color": SPARE_COLOURS[spare % len(SPARE_COLOURS)],
                              "marker": SPARE_MARKERS[spare % len(SPARE_MARKERS)],
                              "linestyle": "-"}
            spare += 1
    return styles


def engine_order(engines):
    known = [engine for _, _, members in FAMILIES for engine, _, _ in members]
    present = set(engines)
    return [e for e in known if e in present] + sorted(present - set(known))


def edge_colour(colour):
    """Black edges and hatching, white on a dark bar where black would not show."""
    red, green, blue = (int(colour[i:i + 2], 16) for i in (1, 3, 5))
    return "white" if 0.299 * red + 0.587 * green + 0.114 * blue < 80 else "black"


def marks(bench):
    return ((NOISY_MARK if bench.noisy else "") + (DESCHEDULED_MARK if bench.descheduled else ""))


def pyplot():
    try:
        import matplotlib
    except ImportError:
        raise Refused("needs matplotlib: apt-get install python3-matplotlib, "
                      "or pip install matplotlib") from None
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    return plt


class Run:
    """The benchmarks of one JSON file, sorted by family."""

    def __init__(self, data, path):
        self.context = data["context"]
        self.all = benchjson.benchmarks(data, path)
        self.timed = {n: b for n, b in self.all.items() if b.times}
        self.skipped = {n: b for n, b in self.all.items() if not b.times}
        self.machine = benchjson.machine(self.context)
        self.date = str(self.context.get("date", ""))[:10]
        benchjson.check_roofline(self.timed)
        self.check_ticks()
        self.corpus = [b for b in self.timed.values() if b.get("family") == "Corpus"]
        self.roofline = [b for b in self.timed.values() if b.get("family") == "Roofline"]
        self.worst = [b for b in self.timed.values() if b.get("family") == "Worst"]
        self.plan = [b for b in self.timed.values() if b.get("family") in ("Plan", "PlanWarm")]
        self.corpora = list(dict.fromkeys(b.get("corpus") for b in self.corpus + self.roofline))
        self.engines = engine_order({b.get("engine") for b in self.corpus + self.worst})
        self.styles = engine_styles(self.engines)

    @property
    def tick_rate(self):
        try:
            rate = float(self.context.get("tsc_ticks_per_second", "nan"))
        except (TypeError, ValueError):
            return None
        return rate if math.isfinite(rate) and rate > 0 else None

    def check_ticks(self):
        """Refuses a run whose two counters contradict the time-stamp rate it recorded."""
        rate = self.tick_rate
        if rate is None:
            return
        for bench in self.timed.values():
            for ticks, per_second in zip(bench.ticks, bench.rates):
                if abs(ticks * per_second / rate - 1) > TICKS_TOLERANCE:
                    raise Refused(f"{bench.name}: ticks per byte times bytes per second is "
                                  f"{ticks * per_second:.6g}, but the time-stamp rate is "
                                  f"{rate:.6g}")

    def headline(self, corpus_benches):
        """The (mode, kind, needle length) the headline pictures use for a corpus: the needle
        nearest HEADLINE_NEEDLE bytes, read to the end where that kind exists."""
        lengths = {b.get("m") for b in corpus_benches}
        if not lengths:
            return None
        m = min(lengths, key=lambda length: (abs(length - HEADLINE_NEEDLE), length))
        pairs = {(b.get("mode"), b.get("kind")) for b in corpus_benches if b.get("m") == m}
        for mode in HEADLINE_MODES:
            for kind in HEADLINE_KINDS:
                if (mode, kind) in pairs:
                    return mode, kind, m
        mode, kind = sorted(pairs)[0]
        return mode, kind, m

    def of_corpus(self, corpus):
        return [b for b in self.corpus if b.get("corpus") == corpus]

    def roofs_of(self, corpus):
        """{scan: {text length: GB/s}} of the corpus's roofline."""
        roofs = {}
        for bench in self.roofline:
            if bench.get("corpus") == corpus:
                roofs.setdefault(bench.get("engine"), {})[bench.get("n")] = bench.gbps
        return roofs

    def ratios(self, corpus):
        """{workload: {engine: (time per byte over the fastest engine's, benchmark)}}.

        Per byte, because the engines that ignore case look for the capitalised needle and
        may find it earlier, and so read fewer bytes; the others read the same bytes, where
        time per byte is time."""
        table = {}
        for bench in self.of_corpus(corpus):
            table.setdefault(bench.get("workload"), {})[bench.get("engine")] = bench

        def cost(bench):
            return bench.ns_per_byte if bench.ns_per_byte else bench.median
        ratios = {}
        for workload, by_engine in table.items():
            fastest = min(cost(b) for b in by_engine.values())
            if fastest > 0:
                ratios[workload] = {e: (cost(b) / fastest, b) for e, b in by_engine.items()}
        return ratios

    def geometric_means(self):
        """{corpus: {engine: (geometric mean of ratios, workloads)}}."""
        means = {}
        for corpus in self.corpora:
            logs = {}
            for by_engine in self.ratios(corpus).values():
                for engine, (ratio, _) in by_engine.items():
                    logs.setdefault(engine, []).append(math.log(ratio))
            if logs:
                means[corpus] = {e: (math.exp(statistics.fmean(v)), len(v))
                                 for e, v in logs.items()}
        return means


# Pictures ---------------------------------------------------------------------------------


def save(plt, figure, results, name):
    buffer = io.BytesIO()
    figure.savefig(buffer, format="png", dpi=DPI, bbox_inches="tight")
    plt.close(figure)
    path = os.path.join(results, name)
    benchjson.write_whole(path, buffer.getvalue())
    return path


def reciprocal(values):
    import numpy
    values = numpy.asarray(values, dtype=float)
    with numpy.errstate(divide="ignore"):
        return 1.0 / numpy.maximum(values, 1e-12)


def byte_count(value, _position=None):
    """256, 64Ki, 1Mi: text and needle lengths as people say them."""
    for unit, size in (("Mi", 1 << 20), ("Ki", 1 << 10)):
        if value >= size and value % size == 0:
            return f"{value / size:g}{unit}"
    return f"{value:g}"


def plain_numbers(axis, log=True):
    """Ticks as 0.5, 2, 10 rather than powers of ten; the minor ticks named on a short span."""
    from matplotlib.ticker import FuncFormatter, LogLocator
    axis.set_major_formatter(FuncFormatter(lambda v, _: f"{v:g}"))
    if log:
        axis.set_minor_locator(LogLocator(base=10, subs=(2, 5)))
        axis.set_minor_formatter(FuncFormatter(lambda v, _: f"{v:g}"))


def length_axis(axis):
    from matplotlib.ticker import FuncFormatter, LogLocator, NullFormatter
    axis.set_major_locator(LogLocator(base=4))
    axis.set_major_formatter(FuncFormatter(byte_count))
    axis.set_minor_formatter(NullFormatter())


def flag_legend_handle():
    from matplotlib.lines import Line2D
    return Line2D([], [], marker="o", markersize=7, color="black", markerfacecolor="white",
                  linestyle="none")


def second_axis(axes, where):
    """ns per byte beside GB/s: the one is the other's reciprocal."""
    if where in ("top", "bottom"):
        other = axes.secondary_xaxis(where, functions=(reciprocal, reciprocal))
        other.set_xlabel("ns per byte (lower is better)")
        plain_numbers(other.xaxis)
    else:
        other = axes.secondary_yaxis(where, functions=(reciprocal, reciprocal))
        other.set_ylabel("ns per byte (lower is better)")
        plain_numbers(other.yaxis)
    return other


def panels(plt, count, width=5.2, height=3.8, columns=None):
    columns = columns or min(count, 3)
    rows = math.ceil(count / columns)
    figure, grid = plt.subplots(rows, columns, figsize=(width * columns, height * rows),
                                squeeze=False)
    cells = [cell for row in grid for cell in row]
    for cell in cells[count:]:
        cell.set_visible(False)
    return figure, cells[:count]


def legend_below(figure, handles, labels):
    columns = min(len(labels), 6)
    figure.legend(handles, labels, loc="upper center", bbox_to_anchor=(0.5, 0.0), ncol=columns,
                  fontsize=11, frameon=False)


def title(figure, text, run):
    figure.suptitle(f"{text}\n{run.machine}" + (f" — run of {run.date}" if run.date else ""),
                    fontsize=12)


def tight(figure):
    """Lays the panels out below the two lines of the figure's title."""
    figure.tight_layout(rect=(0, 0, 1, 1 - 0.5 / figure.get_figheight()))


def headline_picks(run):
    """Per corpus with a headline workload: the corpus, that workload's (mode, kind, m), the
    corpus's longest text and each engine's benchmark there."""
    for corpus in run.corpora:
        benches = run.of_corpus(corpus)
        choice = run.headline(benches)
        if choice is None:
            continue
        n = max(b.get("n") for b in benches)
        picked = {b.get("engine"): b for b in benches
                  if (b.get("mode"), b.get("kind"), b.get("m")) == choice and b.get("n") == n}
        yield corpus, choice, n, picked


def engine_bar(axes, run, y, engine, bench, value, left, label):
    """One engine's bar from the axis' left end to its value, in the engine's colour, hatched
    when its figure is flagged, labelled just past its end with the flags' marks."""
    colour = run.styles[engine]["color"]
    axes.barh(y, value - left, left=left, color=colour, edgecolor=edge_colour(colour),
              linewidth=0.5, hatch="///" if bench.flagged else None)
    axes.text(value * 1.05, y, label + marks(bench), va="center", fontsize=8)


def engine_axes(axes, engines, left, right, label):
    """The engines down the side, first at the top, on a logarithmic axis from left to right."""
    axes.set_yticks(range(len(engines)))
    axes.set_yticklabels(engines, fontsize=9)
    axes.invert_yaxis()
    axes.set_xscale("log")
    axes.set_xlim(left, right)
    plain_numbers(axes.xaxis, log=False)
    axes.set_xlabel(label)


def plot_corpora(plt, run, results):
    """GB/s per engine at the headline workload of each corpus's longest text."""
    shown = list(headline_picks(run))
    if not shown:
        return None
    figure, cells = panels(plt, len(shown), width=5.6,
                           height=max(3.2, 0.34 * len(run.engines) + 1.4))
    for axes, (corpus, (mode, kind, m), n, picked) in zip(cells, shown):
        engines = [e for e in run.engines if e in picked]
        roofs = {scan: by_length[n] for scan, by_length in sorted(run.roofs_of(corpus).items())
                 if by_length.get(n)}
        values = [picked[e].gbps for e in engines] + list(roofs.values())
        left, right = min(values) / 2, max(values) * 4
        for y, engine in enumerate(engines):
            bench = picked[engine]
            # A logarithmic axis: the engines differ by factors, and the roofline sits far off.
            # Both units on the bar: the axis is GB/s only.
            engine_bar(axes, run, y, engine, bench, bench.gbps, left,
                       f"{bench.gbps:.3g} GB/s, {bench.ns_per_byte:.3g} ns/B")
        for scan, gbps in roofs.items():
            axes.axvline(gbps, **ROOFLINE_STYLE.get(scan, ROOFLINE_STYLE["read"]))
        engine_axes(axes, engines, left, right, "GB/s (higher is better)")
        roof_text = ", ".join(f"{scan} {gbps:.3g}" for scan, gbps in roofs.items())
        axes.set_title(f"{corpus}/{mode}/{kind}:{m}/text:{n}"
                       + (f"\nroofline: {roof_text} GB/s" if roof_text else ""), fontsize=10)
        axes.grid(True, axis="x", alpha=0.3)
    title(figure, "Search speed per corpus, longest text", run)
    figure.text(0.5, -0.01, "Roofline, the scans of the same text in the same run: memchr of an "
                "absent byte (dashed), a plain read (thick grey). Hatched bar: coefficient of "
                "variation above 5% or descheduled.", ha="center", va="top", fontsize=10)
    tight(figure)
    return save(plt, figure, results, "corpora.png")


def plot_lines(plt, run, results, name, axis, heading):
    """GB/s against text length (axis "n") or needle length (axis "m"), one panel per
    corpus, one line per engine; the roofline as a line where its text length is the axis."""
    shown = []
    for corpus in run.corpora:
        benches = run.of_corpus(corpus)
        choice = run.headline(benches)
        if choice is None:
            continue
        mode, kind, m = choice
        if axis == "n":
            chosen = [b for b in benches if (b.get("mode"), b.get("kind"), b.get("m")) == choice]
            label = f"{corpus}/{mode}/{kind}:{m}/text:<n>"
        else:
            n = max(b.get("n") for b in benches)
            chosen = [b for b in benches if (b.get("mode"), b.get("kind"), b.get("n"))
                      == (mode, kind, n)]
            label = f"{corpus}/{mode}/{kind}:<m>/text:{n}"
        if len({b.get(axis) for b in chosen}) > 1:
            shown.append((corpus, label, chosen))
    if not shown:
        return None
    figure, cells = panels(plt, len(shown), width=7.5, height=5.2, columns=min(len(shown), 2))
    handles = {}
    for axes, (corpus, label, chosen) in zip(cells, shown):
        for engine in run.engines:
            points = sorted((b.get(axis), b) for b in chosen if b.get("engine") == engine)
            if not points:
                continue
            style = run.styles[engine]
            xs = [x for x, _ in points]
            (line,) = axes.plot(xs, [b.gbps for _, b in points], color=style["color"],
                                linestyle=style["linestyle"], linewidth=1.6, label=engine,
                                marker=style["marker"], markersize=6)
            handles[engine] = line
            flagged = [(x, b) for x, b in points if b.flagged]
            if flagged:
                axes.plot([x for x, _ in flagged], [b.gbps for _, b in flagged],
                          linestyle="none", marker=style["marker"], markersize=7,
                          color=style["color"], markerfacecolor="white")
        for scan, by_length in sorted(run.roofs_of(corpus).items()):
            style = ROOFLINE_STYLE.get(scan, ROOFLINE_STYLE["read"])
            if axis == "n":
                points = sorted((n, v) for n, v in by_length.items() if v)
                if points:
                    (line,) = axes.plot([n for n, _ in points], [v for _, v in points],
                                        label=f"roofline: {scan}", **style)
                    handles[f"roofline: {scan}"] = line
            elif by_length.get(chosen[0].get("n")):
                # Every needle searches the same text: its scan is one figure.
                handles[f"roofline: {scan}"] = axes.axhline(by_length[chosen[0].get("n")],
                                                            label=f"roofline: {scan}", **style)
        axes.set_xscale("log", base=2)
        axes.set_yscale("log")
        length_axis(axes.xaxis)
        plain_numbers(axes.yaxis)
        axes.set_xlabel("text length, bytes" if axis == "n" else "needle length, bytes")
        axes.set_ylabel("GB/s (higher is better)")
        second_axis(axes, "right")
        axes.set_title(label, fontsize=10)
        axes.grid(True, which="both", alpha=0.3)
    title(figure, heading, run)
    tight(figure)
    handles["hollow: CV above 5% or descheduled"] = flag_legend_handle()
    legend_below(figure, list(handles.values()), list(handles))
    return save(plt, figure, results, name)


def heatmap_rows(ratios):
    """The workloads a heatmap shows, sorted by mode, kind, needle and text length; the longest
    text only when there are too many to read."""
    def key(workload):
        corpus, mode, needle, text = workload.split("/")
        kind, _, m = needle.partition(":")
        return mode, kind, int(m), int(text.partition(":")[2]), corpus
    rows = sorted(ratios, key=key)
    if len(rows) > HEATMAP_ROWS:
        longest = max(key(w)[3] for w in rows)
        rows = [w for w in rows if key(w)[3] == longest]
    return rows


def heatmap_groups(run):
    """(title, file name, ratios) per heatmap: one per corpus with several workloads, and the
    corpora with only a few gathered into one, where a heatmap of a row or two says little."""
    groups = []
    few = {}
    for corpus in run.corpora:
        ratios = run.ratios(corpus)
        if len(ratios) >= HEATMAP_MIN_ROWS:
            groups.append((corpus, f"heatmap_{safe_file_name(corpus)}.png", ratios))
        else:
            few.update(ratios)
    if few:
        groups.append(("other corpora", "heatmap_other_corpora.png", few))
    return groups


def plot_heatmap(plt, run, results, corpus, file_name, ratios):
    if not ratios:
        return None
    import numpy
    rows = heatmap_rows(ratios)
    engines = [e for e in run.engines if any(e in ratios[w] for w in rows)]
    values = numpy.full((len(rows), len(engines)), numpy.nan)
    for i, workload in enumerate(rows):
        for j, engine in enumerate(engines):
            if engine in ratios[workload]:
                values[i, j] = ratios[workload][engine][0]
    from matplotlib.colors import LogNorm
    top = max(numpy.nanmax(values), 2.0)
    figure, axes = plt.subplots(figsize=(1.0 + 0.72 * len(engines) + 3.2,
                                         max(4.5, 1.9 + 0.3 * len(rows))))
    cmap = plt.get_cmap("viridis_r").copy()
    cmap.set_bad("#eeeeee")
    image = axes.imshow(values, aspect="auto", cmap=cmap, norm=LogNorm(vmin=1.0, vmax=top))
    for i, workload in enumerate(rows):
        for j, engine in enumerate(engines):
            if engine not in ratios[workload]:
                axes.text(j, i, "skip", ha="center", va="center", fontsize=7, color="#777777")
                continue
            ratio, bench = ratios[workload][engine]
            shade = math.log(ratio) / math.log(top) if top > 1 else 0
            axes.text(j, i, f"{ratio_text(ratio)}{marks(bench)}", ha="center", va="center",
                      fontsize=8,
                      color="black" if shade < 0.5 else "white")
    axes.set_xticks(range(len(engines)))
    axes.set_xticklabels(engines, rotation=40, ha="right", fontsize=9)
    axes.set_yticks(range(len(rows)))
    axes.set_yticklabels(rows, fontsize=8)
    bar = figure.colorbar(image, ax=axes, fraction=0.04, pad=0.02)
    bar.set_label("time per byte over the fastest engine's\n(lower is better)")
    plain_numbers(bar.ax.yaxis)
    axes.set_xlabel("engine")
    axes.set_ylabel("workload")
    axes.set_title(f"Time per byte relative to the fastest engine, per workload: {corpus}\n"
                   f"{run.machine}",
                   fontsize=11)
    figure.text(0.5, 0.0, MARKS_LEGEND + " skip: the engine cannot take the workload.",
                ha="center", va="top", fontsize=8)
    figure.tight_layout()
    return save(plt, figure, results, file_name)


def ratio_text(ratio):
    return f"{ratio:.2g}" if ratio < 10 else f"{ratio:.0f}"


def safe_file_name(name):
    return "".join(c if c.isalnum() or c in "-_." else "_" for c in name)


def plot_summary(plt, run, results, means):
    if not means:
        return None
    corpora = list(means)
    overall = {}
    for engine in run.engines:
        logs = [math.log(means[c][engine][0]) for c in corpora if engine in means[c]]
        if logs:
            overall[engine] = math.exp(statistics.fmean(logs))
    engines = sorted(overall, key=overall.get)
    colours = plt.get_cmap("tab10").colors
    hatches = ["", "//", "..", "xx", "\\\\", "oo", "++", "--"]
    width = 0.84 / len(corpora)
    figure, axes = plt.subplots(figsize=(max(10.0, 0.95 * len(engines) + 2), 6.5))
    for k, corpus in enumerate(corpora):
        xs = [i - 0.42 + width * (k + 0.5) for i, e in enumerate(engines) if e in means[corpus]]
        ys = [means[corpus][e][0] for e in engines if e in means[corpus]]
        # Bars rise from 1, the fastest engine's figure, on a logarithmic axis of ratios.
        axes.bar(xs, [y - 1 for y in ys], width, bottom=1, label=corpus,
                 color=colours[k % len(colours)],
                 hatch=hatches[(k // len(colours)) % len(hatches)], edgecolor="white",
                 linewidth=0.3)
    axes.axhline(1.0, color="black", linewidth=1)
    axes.set_xticks(range(len(engines)))
    axes.set_xticklabels(engines, rotation=30, ha="right", fontsize=10)
    axes.set_xlim(-0.6, len(engines) - 0.4)
    axes.set_yscale("log")
    axes.set_ylim(bottom=1.0, top=max(max(v[0] for v in m.values()) for m in means.values()) * 1.3)
    plain_numbers(axes.yaxis)
    axes.set_ylabel("geometric mean of time per byte over the fastest\n"
                    "engine's, per workload (lower is better)")
    axes.set_xlabel("engine, by its geometric mean over every corpus (best first)")
    axes.grid(True, axis="y", which="both", alpha=0.3)
    axes.legend(title="corpus", fontsize=9, ncol=min(len(corpora), 4), loc="upper left")
    axes.set_title(f"Summary: each engine against the fastest, per corpus\n{run.machine}",
                   fontsize=12)
    figure.tight_layout()
    return save(plt, figure, results, "summary.png")


def plot_worst(plt, run, results):
    if not run.worst:
        return None
    workloads = list(dict.fromkeys(b.get("workload") for b in run.worst))
    engines = [e for e in run.engines if any(b.get("engine") == e for b in run.worst)]
    by_key = {(b.get("workload"), b.get("engine")): b for b in run.worst}
    figure, cells = panels(plt, len(workloads), width=5.6,
                           height=max(3.2, 0.3 * len(engines) + 1.4))
    values = [b.ns_per_byte for b in run.worst if b.ns_per_byte]
    left, right = min(values) / 1.5, max(values) * 6
    for axes, workload in zip(cells, workloads):
        present = [e for e in engines
                   if (workload, e) in by_key and by_key[(workload, e)].ns_per_byte]
        for y, engine in enumerate(present):
            bench = by_key[(workload, engine)]
            engine_bar(axes, run, y, engine, bench, bench.ns_per_byte, left,
                       f"{bench.ns_per_byte:.3g} ns/B, {bench.gbps:.3g} GB/s")
        engine_axes(axes, present, left, right, "ns per byte (lower is better)")
        axes.set_title(f"Worst/{workload}", fontsize=10)
        axes.grid(True, axis="x", alpha=0.3)
    title(figure, "Worst cases", run)
    figure.text(0.5, -0.01, "Hatched bar: coefficient of variation above 5% or descheduled.",
                ha="center", va="top", fontsize=9)
    tight(figure)
    return save(plt, figure, results, "worst.png")


# Tables -----------------------------------------------------------------------------------


def figure_with_marks(value, bench, digits=3):
    return format_figure(value, digits) + marks(bench)


def headline_table(run):
    """Engines by corpus, GB/s on each corpus's headline workload at its longest text."""
    columns = []
    for corpus, choice, n, picked in headline_picks(run):
        mode, kind, m = choice
        columns.append((f"{corpus}/{mode}/{kind}:{m}/text:{n}", picked, corpus, n))
    if not columns:
        return ""
    rows = []
    for engine in run.engines:
        if any(engine in picked for _, picked, _, _ in columns):
            rows.append([engine] + [figure_with_marks(picked[engine].gbps, picked[engine])
                                    if engine in picked else "skip"
                                    for _, picked, _, _ in columns])
    for scan in ("memchr", "read"):
        row = [f"roofline: {scan}"]
        for _, _, corpus, n in columns:
            row.append(format_figure(run.roofs_of(corpus).get(scan, {}).get(n)))
        if any(row[1:]):
            rows.append(row)
    headers = [c[0] for c in columns]
    suffixes = {h.split("/", 1)[1] for h in headers}
    intro = "GB/s, median of the repetitions (higher is better)"
    if len(suffixes) == 1:
        # One workload on every corpus: the columns need only the corpus.
        intro += f", on `Corpus/<engine>/<corpus>/{suffixes.pop()}`"
        headers = [h.split("/", 1)[0] for h in headers]
    return (intro + ":\n\n" + markdown_table(["engine"] + headers, rows)
            + "\n" + MARKS_LEGEND + "\n")


def statistics_table(run):
    """Every repetition's spread for the headline workloads: median and best GB/s, the minimum
    and median time, the coefficient of variation."""
    rows = []
    for corpus in run.corpora:
        benches = run.of_corpus(corpus)
        choice = run.headline(benches)
        if choice is None:
            continue
        n = max(b.get("n") for b in benches)
        for bench in benches:
            if (bench.get("mode"), bench.get("kind"), bench.get("m")) == choice and \
                    bench.get("n") == n:
                rows.append([bench.name, str(bench.repetitions), format_figure(bench.gbps),
                             format_figure(bench.best_gbps), f"{bench.median:.4g}",
                             f"{bench.minimum:.4g}",
                             format_figure(bench.cv * 100 if bench.cv is not None else None, 2),
                             ", ".join(bench.flags)])
    if not rows:
        return ""
    return ("The headline workloads, from their repetitions:\n\n" + markdown_table(
        ["benchmark", "repetitions", "GB/s median", "GB/s best", "ns median", "ns minimum",
         "CV %", "flag"], rows, align=["---"] + ["--:"] * 6 + ["---"]))


def summary_table(run, means):
    if not means:
        return ""
    corpora = list(means)
    rows = []
    for engine in run.engines:
        if any(engine in means[c] for c in corpora):
            rows.append([engine] + [f"{means[c][engine][0]:.2f} ({means[c][engine][1]})"
                                    if engine in means[c] else "" for c in corpora])
    return ("Geometric mean over each corpus's workloads of the engine's time per byte over the "
            "fastest engine's (1.00 = fastest on every workload; in brackets, the workloads it "
            "ran):\n\n"
            + markdown_table(["engine"] + corpora, rows))


def ranking_text(run, means):
    """A few sentences per corpus, every figure in them taken from the run."""
    lines = []
    for corpus, by_engine in means.items():
        ranked = sorted(by_engine, key=lambda e: by_engine[e][0])
        if not ranked:
            continue
        def said(engine):
            return f"`{engine}` ({by_engine[engine][0]:.2f})"
        sentence = f"- **{corpus}**: {said(ranked[0])} leads"
        if len(ranked) > 1:
            sentence += ", then " + ", ".join(said(e) for e in ranked[1:3])
        if len(ranked) > 3:
            sentence += f"; {said(ranked[-1])} comes last"
        ours = [e for e in ranked if e in OURS]
        if ours and ours[0] != ranked[0]:
            sentence += (f". The best of this project's routines is {said(ours[0])}, "
                         f"{ranked.index(ours[0]) + 1} of {len(ranked)}")
        lines.append(sentence + ".")
    if not lines:
        return ""
    return ("Ranking per corpus by the geometric mean of time per byte over the fastest "
            "engine's (in brackets):\n\n" + "\n".join(lines) + "\n")


def flagged_table(run):
    flagged = [b for b in run.timed.values() if b.flagged]
    head = (f"{len(flagged)} of {len(run.timed)} benchmarks flagged (coefficient of variation "
            f"above {benchjson.CV_LIMIT:.0%}, or real time above CPU time by more than "
            f"{benchjson.DESCHEDULED_LIMIT:.0%}).\n")
    if not flagged:
        return head
    flagged.sort(key=lambda b: (-(b.cv or 0), -b.off_processor))
    rows = [[b.name, str(b.repetitions), format_figure(b.cv * 100 if b.cv else None, 2),
             f"{max(b.off_processor, 0) * 100:.1f}", ", ".join(b.flags)] for b in flagged]
    return head + "\n" + markdown_table(
        ["benchmark", "repetitions", "CV %", "real time above CPU time, %", "flag"], rows,
        align=["---", "--:", "--:", "--:", "---"])


def worst_table(run):
    if not run.worst:
        return ""
    workloads = list(dict.fromkeys(b.get("workload") for b in run.worst))
    by_key = {(b.get("workload"), b.get("engine")): b for b in run.worst}
    rows = []
    for engine in run.engines:
        if any((w, engine) in by_key for w in workloads):
            rows.append([engine] + [figure_with_marks(by_key[(w, engine)].ns_per_byte,
                                                      by_key[(w, engine)])
                                    if (w, engine) in by_key else "skip" for w in workloads])
    return ("ns per byte on the worst cases, median (lower is better):\n\n"
            + markdown_table(["engine"] + workloads, rows) + "\n" + MARKS_LEGEND + "\n")


def plan_table(run):
    if not run.plan:
        return ""
    rate = run.tick_rate
    scale = rate / 1e9 if rate else 1.0
    unit = "ticks" if rate else "ns"
    by_case = {}
    for bench in run.plan:
        by_case.setdefault(bench.get("case"), {})[bench.get("family")] = bench
    present = [f for f in ("Plan", "PlanWarm") if any(f in fams for fams in by_case.values())]
    rows = []
    for case, families in by_case.items():
        row = [case]
        for family in present:
            bench = families.get(family)
            if bench is None:
                row += ["", "", ""]
                continue
            row += [f"{bench.median * scale:.0f}{marks(bench)}", f"{bench.minimum * scale:.0f}",
                    format_figure(bench.cv * 100 if bench.cv is not None else None, 2)]
        rows.append(row)
    header = ["case"] + [f"{f} {what}" for f in present for what in ("median", "minimum", "CV %")]
    described = {"Plan": "as the report makes them (Plan)",
                 "PlanWarm": "warmed until steady first (PlanWarm)"}
    return (f"The report's ten calls, {unit} per call: "
            + " and ".join(described[f] for f in present) + ":\n\n"
            + markdown_table(header, rows)
            + "\n" + MARKS_LEGEND + "\n")


def skipped_table(run):
    count = run.context.get("skipped")
    lines = []
    if count not in (None, "", "0", 0):
        lines.append(f"The program skipped {count} engine-workload pairs the engine cannot take "
                     "(its standard error names each).\n")
    if run.skipped:
        rows = [[b.name, b.error or ""] for b in run.skipped.values()]
        lines.append(markdown_table(["benchmark", "reason"], rows, align=["---", "---"]))
    return "\n".join(lines)


def machine_text(run):
    context = run.context
    details = [f"{context['num_cpus']} CPUs" if context.get("num_cpus") else "",
               f"{context['mhz_per_cpu']} MHz" if context.get("mhz_per_cpu") else "",
               f"time-stamp counter at {run.tick_rate / 1e9:.3f} GHz" if run.tick_rate else ""]
    details = ", ".join(d for d in details if d)
    return (f"Run of {run.date or 'an unknown date'} on {run.machine}"
            + (f" ({details})" if details else "") + ".\n")


def write_csv(run, results):
    buffer = io.StringIO()
    writer = csv.writer(buffer, lineterminator="\n")
    fields = ["family", "engine", "corpus", "mode", "kind", "m", "n", "workload", "case"]
    writer.writerow(["benchmark"] + fields + [
        "repetitions", "median_ns", "minimum_ns", "cv", "real_over_cpu", "gbps_median",
        "gbps_best", "ns_per_byte", "noisy", "descheduled", "skipped"])
    for bench in run.all.values():
        timed = bool(bench.times)
        writer.writerow(
            [bench.name] + ["" if bench.get(f) is None else bench.get(f) for f in fields] + [
                bench.repetitions,
                f"{bench.median:.6g}" if timed else "", f"{bench.minimum:.6g}" if timed else "",
                f"{bench.cv:.4f}" if timed and bench.cv is not None else "",
                f"{1 + bench.off_processor:.4f}" if timed else "",
                format_figure(bench.gbps, 6), format_figure(bench.best_gbps, 6),
                format_figure(bench.ns_per_byte, 6), int(timed and bench.noisy),
                int(timed and bench.descheduled), bench.error or ""])
    path = os.path.join(results, "benchmarks.csv")
    benchjson.write_whole(path, buffer.getvalue())
    return path


PICTURE_TITLES = {
    "corpora.png": "GB/s per engine and corpus at the longest text, with the roofline",
    "text_length.png": "GB/s against text length, with the roofline",
    "needle_length.png": "GB/s against needle length",
    "summary.png": "Summary: geometric mean of time per byte over the fastest, per engine and "
                   "corpus",
    "worst.png": "ns per byte on the worst cases",
}


def caption(picture):
    base = os.path.basename(picture)
    name = base[len("heatmap_"):-len(".png")].replace("_", " ")
    return PICTURE_TITLES.get(base, f"Heatmap: {name}")


def pictures_text(pictures, prefix=""):
    """Markdown that shows the pictures, linked as prefix + file name."""
    return "".join(f"![{caption(p)}]({prefix}{os.path.basename(p)})\n\n" for p in pictures)


def write_report(results, run, sections, pictures):
    parts = ["# searchbench-compare results\n", machine_text(run)]
    for name, text in sections:
        if text:
            parts.append(f"## {name}\n\n{text}")
        if name == "Speed per corpus":
            parts.append(pictures_text(pictures))
    path = os.path.join(results, "report.md")
    benchjson.write_whole(path, "\n".join(parts))
    return path


def main(argv):
    parser = benchjson.ArgumentParser(
        description="Pictures, tables and a report from searchbench-compare's JSON output.")
    parser.add_argument("json", help="searchbench-compare --benchmark_out file, repetitions kept")
    parser.add_argument("results", help="folder for the pictures, tables and report")
    args = parser.parse_args(argv)

    run = Run(benchjson.load(args.json), args.json)
    benchjson.make_folder(args.results)
    plt = pyplot()
    means = run.geometric_means()
    pictures = [plot_corpora(plt, run, args.results),
                plot_lines(plt, run, args.results, "text_length.png", "n",
                           "Search speed against text length"),
                plot_lines(plt, run, args.results, "needle_length.png", "m",
                           "Search speed against needle length, longest text"),
                plot_summary(plt, run, args.results, means)]
    pictures += [plot_heatmap(plt, run, args.results, *group) for group in heatmap_groups(run)]
    pictures.append(plot_worst(plt, run, args.results))
    pictures = [p for p in pictures if p]

    tables = {
        "machine.md": machine_text(run),
        "headline.md": headline_table(run),
        "summary.md": summary_table(run, means),
        "statistics.md": statistics_table(run),
        "ranking.md": ranking_text(run, means),
        "worst.md": worst_table(run),
        "plan.md": plan_table(run),
        "flagged.md": flagged_table(run),
        "flags.md": flagged_table(run).split("\n")[0] + "\n",
        # For a Markdown file beside the results folder, as compare/README.md is.
        "pictures.md": pictures_text(pictures, os.path.basename(os.path.normpath(args.results))
                                     + "/"),
        "skipped.md": skipped_table(run),
    }
    written = list(pictures)
    for name, text in tables.items():
        path = os.path.join(args.results, name)
        benchjson.write_whole(path, text)
        written.append(path)
    written.append(write_csv(run, args.results))
    written.append(write_report(args.results, run, [
        ("Speed per corpus", tables["headline.md"]),
        ("Spread of the headline figures", tables["statistics.md"]),
        ("Summary", tables["summary.md"] + "\n" + tables["ranking.md"]),
        ("Worst cases", tables["worst.md"]),
        ("The report's calls", tables["plan.md"]),
        ("Noisy and descheduled benchmarks", tables["flagged.md"]),
        ("Skipped", tables["skipped.md"]),
    ], pictures))
    for path in written:
        print(path)
    return 0


if __name__ == "__main__":
    benchjson.run_main(main)
