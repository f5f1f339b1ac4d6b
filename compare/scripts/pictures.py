"""The pictures of a run, each a matplotlib figure with its file name and caption:

  corpora.png          GB/s per engine at each corpus's headline workload, beside the scan it
                       was held to (bar_pictures.py)
  text_length.png      GB/s against text length, per corpus, with the roofline (line_pictures.py)
  needle_length.png    GB/s against needle length at the longest text, per corpus
  summary.png          each engine per corpus: times slower than the fastest, in words and shade
                       (summary_picture.py)
  heatmap_<corpus>.png each engine's time per byte over the fastest's, per workload (heatmaps.py)
  worst.png            ns per byte on the worst cases (bar_pictures.py)

Every engine wears its colour from the engine table in all of them; compared panels share their
scale; every logarithmic axis says so; no label covers another; an engine that did not run a
workload is shown as skipped; a search that ended at an early match says where.
"""

import os
import sys

# The modules every script shares: one-line refusals, whole-file writes, marked sections.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                "util", "scripts"))

import drawing  # noqa: E402
from bar_pictures import corpora_picture, worst_picture  # noqa: E402
from command_line import library_only  # noqa: E402
from heatmaps import heatmap_pictures  # noqa: E402
from line_pictures import lines_picture  # noqa: E402
from summary_picture import summary_picture  # noqa: E402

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
