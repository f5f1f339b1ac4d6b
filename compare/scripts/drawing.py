"""The pieces every picture is made of: matplotlib without a display, each engine's colour and
marker, axes that say when they are logarithmic, titles that name the machine, and a picture
turned into PNG bytes (written later, with the rest of the results).

Colours come from the engine table's order: each family of engines its own hue, in the order
the families first appear, each member a shade of it in its order, so that no list of engines
lives here.
"""

import io
import math
import os
import sys
import textwrap

# The modules every script shares: one-line refusals, whole-file writes, marked sections.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                "util", "scripts"))

import interpreter  # noqa: E402
from command_line import library_only  # noqa: E402

DPI = 160
GREY = "#b0b0b0"
# One hue per family, in the order the engine table lists them; families past these take grey.
FAMILY_MAPS = ["Blues", "Oranges", "Greens", "Purples", "Reds", "YlOrBr"]
MARKERS = ["o", "s", "^", "v", "D", "P", "X", "*", "h", "<", ">", "p"]
LINE_STYLES = ["-", "--", ":", "-."]
ROOFLINE_COLOUR = "#444444"
FLAG_MARK = "†"


def pyplot():
    # Under a Python without matplotlib, the script starts again under one that has it.
    interpreter.run_with(["matplotlib"])
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    return plt


def engine_styles(engines, plt):
    """{engine name: {"color", "marker", "linestyle"}} from the engine table (name: Engine)."""
    families = list(dict.fromkeys(engine.family for engine in engines.values()))
    styles = {}
    for index, family in enumerate(families):
        members = [name for name, engine in engines.items() if engine.family == family]
        palette = plt.get_cmap(FAMILY_MAPS[index]) if index < len(FAMILY_MAPS) else \
            plt.get_cmap("Greys")
        for order, name in enumerate(members):
            # Shades from dark to middle: a light one would not show on white.
            shade = 0.95 - 0.5 * order / max(len(members) - 1, 1)
            styles[name] = {"color": palette(shade), "marker": MARKERS[order % len(MARKERS)],
                            "linestyle": LINE_STYLES[index % len(LINE_STYLES)]}
    return styles


def line_colours(engines, plt):
    """{engine: colour} for the few engines a line plot draws in colour, distinct hues in the
    order given."""
    # tab10 without its grey, which the engines not drawn in colour wear.
    palette = [c for index, c in enumerate(plt.get_cmap("tab10").colors) if index != 7]
    return {engine: palette[index % len(palette)] for index, engine in enumerate(engines)}


def size_text(value):
    """100 B, 4 KiB, 1 MiB: a length in words."""
    for unit, size in (("MiB", 1 << 20), ("KiB", 1 << 10)):
        if value >= size and value % size == 0:
            return f"{value // size} {unit}"
    return f"{value:g} B"


def show_ticks(axes):
    """Tick labels on every panel, though the panels share their axes."""
    axes.tick_params(which="both", labelleft=True, labelbottom=True)


def dark(colour):
    """True for a colour on which black text would not show."""
    red, green, blue = colour[:3]
    return 0.299 * red + 0.587 * green + 0.114 * blue < 0.35


def byte_count(value, _position=None):
    """256, 64Ki, 1Mi: text and needle lengths as people say them."""
    for unit, size in (("Mi", 1 << 20), ("Ki", 1 << 10)):
        if value >= size and value % size == 0:
            return f"{value / size:g}{unit}"
    return f"{value:g}"


def log_axis(axes, which, label, base=10, lengths=False, span=None):
    """A logarithmic axis that says so, with plain numbers (0.5, 2, 10) or byte counts for
    ticks rather than powers of the base; span sets its limits, and where it is two decades or
    less the minor ticks are numbered too."""
    from matplotlib.ticker import FuncFormatter, LogLocator, NullFormatter
    axis = axes.xaxis if which == "x" else axes.yaxis
    # Panels that share the axis share its ticks too: set the scale once, or its ticks reset.
    if axis.get_scale() != "log":
        (axes.set_xscale if which == "x" else axes.set_yscale)("log", base=base)
    if span is not None:
        (axes.set_xlim if which == "x" else axes.set_ylim)(*span)
    if lengths:
        axis.set_major_locator(LogLocator(base=base))
        axis.set_major_formatter(FuncFormatter(byte_count))
        axis.set_minor_formatter(NullFormatter())
    else:
        axis.set_major_formatter(FuncFormatter(lambda v, _: f"{v:g}"))
        axis.set_minor_locator(LogLocator(base=10, subs=(2, 5)))
        low, high = axis.get_view_interval()
        axis.set_minor_formatter(FuncFormatter(lambda v, _: f"{v:g}") if high <= 100 * low
                                 else NullFormatter())
    (axes.set_xlabel if which == "x" else axes.set_ylabel)(f"{label} (log scale)")


def log_span(values, below=1.5, above=1.5):
    """Limits of a logarithmic axis that hold every value, with room around them."""
    values = [v for v in values if v and v > 0 and math.isfinite(v)]
    if not values:
        return 0.1, 10
    return min(values) / below, max(values) * above


def panels(plt, count, width, height, columns=None, **shared):
    """A grid of count panels, empty cells hidden; shared passes sharex/sharey on."""
    columns = columns or min(count, 3)
    rows = math.ceil(count / columns)
    figure, grid = plt.subplots(rows, columns, figsize=(width * columns, height * rows),
                                squeeze=False, **shared)
    cells = [cell for row in grid for cell in row]
    for cell in cells[count:]:
        cell.set_visible(False)
    return figure, cells[:count]


def title(figure, text, run):
    figure.suptitle(f"{text}\n{run.machine}" + (f" — run of {run.date}" if run.date else ""),
                    fontsize=11)


def tight(figure):
    """Lays the panels out below the two lines of the figure's title."""
    figure.tight_layout(rect=(0, 0, 1, 1 - 0.55 / figure.get_figheight()))


def note(figure, text, below=0.0):
    """A caption under the figure, as wide as it: what its marks mean, said once."""
    width = max(60, int(figure.get_figwidth() * 15))
    figure.text(0.5, below, textwrap.fill(text, width), ha="center", va="top", fontsize=9)


def legend_below(figure, handles, labels, columns=6):
    figure.legend(handles, labels, loc="upper center", bbox_to_anchor=(0.5, -0.02),
                  ncol=min(len(labels), columns), fontsize=10, frameon=False)


def png(plt, figure):
    """The figure as PNG bytes; the figure is closed."""
    buffer = io.BytesIO()
    try:
        figure.savefig(buffer, format="png", dpi=DPI, bbox_inches="tight")
    finally:
        plt.close(figure)
    return buffer.getvalue()


def safe_file_name(name):
    return "".join(c if c.isalnum() or c in "-_." else "_" for c in name)


if __name__ == "__main__":
    library_only(__file__)
