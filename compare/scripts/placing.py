"""Labels placed on a laid-out figure so that none covers another or a roofline: each is
measured where it would be drawn and moved, or left out, before the picture is saved.

A bar's figure goes past the bar's end where that is clear; inside the bar's end where a
roofline or the panel's edge would cut it there; past the roofline where the bar is too short
to hold it. Marks along a panel's foot take the lowest of a few rows where they meet no other
mark, and one that finds no room is left out: a thinned row of marks still reads, a heap of
them does not.
"""

import os
import sys

# The modules every script shares: one-line refusals, whole-file writes, marked sections.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                "util", "scripts"))

from command_line import library_only  # noqa: E402
from drawing import ROOFLINE_GID, dark, renderer  # noqa: E402

# Space kept clear around a label, in points.
CLEAR = 2.0
# A bar's figure starts this far from where it is anchored, as a factor along a log axis.
OFFSET = 1.08
# Rows of marks along a panel's foot, and their height, in points.
MARK_ROWS = 3
MARK_STEP = 9


def _padded(box, figure, rise=CLEAR):
    """box with room around it: CLEAR points to each side, rise above and below."""
    pad, up = CLEAR * figure.dpi / 72, rise * figure.dpi / 72
    return box.x0 - pad, box.y0 - up, box.x1 + pad, box.y1 + up


def meet(one, other):
    """True where two boxes (x0, y0, x1, y1) overlap."""
    return one[0] < other[2] and other[0] < one[2] and one[1] < other[3] and other[1] < one[3]


def rooflines(axes):
    """The display x of each vertical roofline drawn on axes."""
    return [axes.transData.transform((line.get_xdata()[0], 0))[0] for line in axes.lines
            if line.get_gid() == ROOFLINE_GID]


def _clear(label, axes, lines):
    """True where label keeps inside its panel and off every roofline."""
    figure = axes.figure
    x0, y0, x1, y1 = _padded(label.get_window_extent(renderer(figure)), figure)
    inside = axes.get_window_extent(renderer(figure))
    return inside.x0 <= x0 and x1 <= inside.x1 and not any(x0 <= x <= x1 for x in lines)


def place_bar_label(axes, label, end, start, colour):
    """Moves a bar's figure (label, a text anchored past the bar's end) to the first place
    where it is clear: past the end, inside it, or past each roofline in turn."""
    lines = rooflines(axes)
    if _clear(label, axes, lines):
        return
    label.set_position((end / OFFSET, label.get_position()[1]))
    label.set_horizontalalignment("right")
    label.set_bbox(None)
    label.set_color("white" if dark(colour) else "black")
    box = label.get_window_extent(renderer(axes.figure))
    bar_start = axes.transData.transform((start, 0))[0]
    if box.x0 > bar_start and _clear(label, axes, lines):
        return
    label.set_horizontalalignment("left")
    label.set_color("black")
    for line in sorted(x for x in lines):
        past = axes.transData.inverted().transform((line, 0))[0] * OFFSET
        if past > end:
            label.set_position((past, label.get_position()[1]))
            if _clear(label, axes, lines):
                return


def place_marks(axes, marks, **style):
    """Writes each mark ((x in data, text), in order along the axis) at the panel's foot, in
    the lowest row where it meets no mark before it; leaves out one that fits in no row.
    Returns the marks left out."""
    figure = axes.figure
    placed, left_out = [], []
    for x, text in marks:
        for row in range(MARK_ROWS):
            mark = axes.annotate(text, (x, 0), xycoords=("data", "axes fraction"),
                                 xytext=(0, 3 + MARK_STEP * row), textcoords="offset points",
                                 ha="center", va="bottom", **style)
            # Rows are apart already: only their neighbours to the side need room.
            box = _padded(mark.get_window_extent(renderer(figure)), figure, rise=0)
            if not any(meet(box, other) for other in placed):
                placed.append(box)
                break
            mark.remove()
        else:
            left_out.append(text)
    return left_out


if __name__ == "__main__":
    library_only(__file__)
