"""The pieces every picture is made of: matplotlib without a display, each engine's colour and
marker, axes that say when they are logarithmic, titles, captions and legends that keep to the
picture's width, and a picture turned into PNG bytes (written later, with the rest of the
results).

An engine's colour is the engine table's, so that it is the same in every picture; a run
written before the table had colours takes them, in table order, from one fixed palette.
"""

import io
import math
import os
import sys
import textwrap

# The modules every script shares: one-line refusals, whole-file writes, marked sections.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                "util", "scripts"))

import benchjson  # noqa: E402
import units  # noqa: E402
from analysis import FLAG_MARK  # noqa: E402
from command_line import Refused, library_only  # noqa: E402

DPI = 160
GREY = "#b0b0b0"
# For a run whose engine table has no colours: tab20's strong shades first, then its light
# ones, without its greys, which the engines not drawn in colour wear.
FALLBACK_ORDER = [0, 2, 4, 6, 8, 10, 12, 16, 18, 1, 3, 5, 7, 9, 11, 13, 17, 19]
MARKERS = ["o", "s", "^", "v", "D", "P", "X", "*", "h", "<", ">", "p"]
LINE_STYLES = ["-", "--", ":", "-."]
ROOFLINE_COLOUR = "#444444"
# The gid of every artist that stands for an engine is this and the engine's name, so that a
# picture can be read back by engine.
ENGINE_GID = "engine:"
ROOFLINE_GID = "roofline"
# Space between a title or a caption and the edge or the artist it stands by, in inches.
GAP = 0.12
FLAG_NOTE = (f"{FLAG_MARK}: its spread ({benchjson.FLAG_RULE}) could change its place against "
             "the engine next to it.")


def pyplot():
    try:
        import matplotlib
    except ImportError:
        raise Refused("needs matplotlib: apt-get install python3-matplotlib, "
                      "or pip install matplotlib") from None
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    return plt


def engine_styles(engines, plt):
    """{engine name: {"color", "marker", "linestyle"}} from the engine table (name: Engine):
    the table's colour, a marker by the engine's place in the table, a line style by its
    family's."""
    from matplotlib.colors import to_hex
    tab20 = plt.get_cmap("tab20").colors
    taken = {engine.colour for engine in engines.values() if engine.colour}
    spare = iter([c for c in (to_hex(tab20[i]) for i in FALLBACK_ORDER) if c not in taken])
    families = list(dict.fromkeys(engine.family for engine in engines.values()))
    styles = {}
    for index, (name, engine) in enumerate(engines.items()):
        styles[name] = {"color": engine.colour or next(spare, GREY),
                        "marker": MARKERS[index % len(MARKERS)],
                        "linestyle": LINE_STYLES[families.index(engine.family)
                                                 % len(LINE_STYLES)]}
    return styles


def mark_engine(artist, engine):
    artist.set_gid(ENGINE_GID + engine)


def show_ticks(axes):
    """Tick labels on every panel, though the panels share their axes."""
    axes.tick_params(which="both", labelleft=True, labelbottom=True)


def dark(colour):
    """True for a colour on which black text would not show."""
    from matplotlib.colors import to_rgb
    red, green, blue = to_rgb(colour)
    return 0.299 * red + 0.587 * green + 0.114 * blue < 0.35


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
        axis.set_major_formatter(FuncFormatter(units.byte_tick))
        axis.set_minor_formatter(NullFormatter())
    else:
        axis.set_major_formatter(FuncFormatter(units.plain_tick))
        axis.set_minor_locator(LogLocator(base=10, subs=(2, 5)))
        low, high = axis.get_view_interval()
        axis.set_minor_formatter(FuncFormatter(units.plain_tick) if high <= 100 * low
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


def renderer(figure):
    """What measures the figure's texts as they will be drawn."""
    return figure.canvas.get_renderer()


def fit_width(figure, text, width=1.0):
    """Wraps text (an artist) at its blanks until it is no wider than that share of the
    figure, each of its lines on its own."""
    limit = figure.bbox.width * width
    lines = text.get_text().split("\n")
    columns = max(len(line) for line in lines)
    while columns > 20 and text.get_window_extent(renderer(figure)).width > limit:
        columns -= max(1, columns // 20)
        text.set_text("\n".join(textwrap.fill(line, columns) for line in lines))


def lay_out(figure, text, run):
    """The title over the figure, wrapped to its width, and the panels laid out below it,
    however many lines it took."""
    when = f" — run of {run.date}" if run.date else ""
    # At a fixed depth from the top: the layout leaves room for the title's height, not for
    # the share of a tall figure that matplotlib would put above it.
    heading = figure.suptitle(f"{text}\n{run.machine}{when}", fontsize=11,
                              y=1 - GAP / figure.get_figheight(), va="top")
    fit_width(figure, heading, 0.98)
    figure.tight_layout()


def note(figure, text, under=None):
    """A caption under all that the figure draws (or under the artist given, such as its
    legend), as wide as it: what its marks mean, said once."""
    if under is not None:
        bottom = under.get_window_extent(renderer(figure)).y0
    else:
        bottom = min(figure.get_tightbbox(renderer(figure)).y0 * figure.dpi, 0.0)
    below = (bottom - GAP * figure.dpi) / figure.bbox.height
    fit_width(figure, figure.text(0.5, below, text, ha="center", va="top", fontsize=9), 0.98)


def legend_below(figure, handles, labels, columns=6):
    """The legend under the panels, in as many columns as the figure's width holds."""
    for count in range(min(len(labels), columns), 0, -1):
        legend = figure.legend(handles, labels, loc="upper center", bbox_to_anchor=(0.5, -0.02),
                               ncol=count, fontsize=10, frameon=False)
        if legend.get_window_extent(renderer(figure)).width <= figure.bbox.width or count == 1:
            return legend
        legend.remove()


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
