"""The pictures as a reader meets them: drawn from made-up runs and read back from the
figures, for what they must say and what they must not hide."""

import os
import re
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                                "support"))
from script_runs import SMALL, fixture, needs_matplotlib_here  # noqa: E402

import analysis  # noqa: E402
import benchjson  # noqa: E402

ALL = dict(SMALL, engines=tuple(fixture.ENGINES))
# One corpus of a length no power of two, searched for a common needle of every length to 16
# bytes, each found early: one panel per picture, and a mark at the foot of needle_length.png
# for every length, closer together than the marks are wide.
CROWDED = dict(corpora=("english",), engines=("finstr", "memmem", "InstrCi1", "sse2"),
               needles=tuple(range(1, 17)), lengths=(3145726,), kinds=("common",),
               modes=("first",), worst=False)
# Worst cases enough for four rows of panels: a picture taller than its title's room.
TALL = dict(ALL, corpora=("english",), needles=(16,), lengths=(1 << 20,), kinds=("rare",),
            worst=[(f"aaaa_a..ab:{m}", "a" * (m - 1) + "b") for m in range(2, 12)])
EXPONENT = re.compile(r"\d[eE][+-]?\d")


def run_of(**options):
    data = fixture.document(**options)
    return analysis.Run(benchjson.Document(data, "made-up.json"))


def texts(figure):
    """Every text a figure shows: titles, labels, tick labels, annotations."""
    found = [text.get_text() for text in figure.findobj(lambda a: hasattr(a, "get_text"))]
    return [text for text in found if text]


def drawn_texts(figure):
    """[(text, box in pixels)] of every text the figure draws, as it is drawn: tick labels off
    the axis' view and hidden panels' are not drawn, and so not counted."""
    from unittest import mock
    from matplotlib.text import Text
    drawn = []
    draw = Text.draw

    def recording(text, renderer):
        if text.get_visible() and text.get_text():
            drawn.append(text)
        return draw(text, renderer)
    with mock.patch.object(Text, "draw", recording):
        figure.canvas.draw()
    renderer = figure.canvas.get_renderer()
    return [(text.get_text(), text.get_window_extent(renderer)) for text in drawn]


def overlapping(figure):
    """[(text, text)] of the drawn texts whose boxes overlap by more than a pixel each way."""
    found = drawn_texts(figure)
    pairs = []
    for index, (one, a) in enumerate(found):
        for other, b in found[index + 1:]:
            if min(a.x1, b.x1) - max(a.x0, b.x0) > 1 and min(a.y1, b.y1) - max(a.y0, b.y0) > 1:
                pairs.append((one, other))
    return pairs


def engine_colours(figures):
    """{engine: the set of colours its bars and lines wear} over the figures."""
    from matplotlib.colors import to_hex
    import drawing
    found = {}
    for figure in figures:
        for artist in figure.findobj(lambda a: (a.get_gid() or "").startswith(
                drawing.ENGINE_GID)):
            colour = artist.get_facecolor() if hasattr(artist, "get_width") else \
                artist.get_color()
            found.setdefault(artist.get_gid()[len(drawing.ENGINE_GID):], set()).add(
                to_hex(colour))
    return found


@needs_matplotlib_here
class Pictures(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        import drawing
        import pictures
        cls.plt = drawing.pyplot()
        cls.sample = run_of(**ALL, errors=("memmem",), noisy={
            "Corpus/strstr/english/first/rare:16/text:1048576/real_time",
            "Corpus/sse2/english/first/rare:16/text:1048576/real_time"})
        cls.made = dict(pictures.all_pictures(cls.plt, cls.sample, cls.sample.geometric_means()))
        cls.crowded_run = run_of(**CROWDED)
        cls.crowded = dict(pictures.all_pictures(cls.plt, cls.crowded_run,
                                                 cls.crowded_run.geometric_means()))
        tall = run_of(**TALL)
        cls.every = {**{f"sample {n}": f for n, f in cls.made.items()},
                     **{f"crowded {n}": f for n, f in cls.crowded.items()},
                     "tall worst.png": dict(pictures.all_pictures(
                         cls.plt, tall, tall.geometric_means()))["worst.png"]}

    @classmethod
    def tearDownClass(cls):
        cls.plt.close("all")

    def test_every_logarithmic_axis_says_so(self):
        checked = 0
        for name, figure in self.made.items():
            for axes in figure.axes:
                for axis, label in ((axes.xaxis, axes.get_xlabel()),
                                    (axes.yaxis, axes.get_ylabel())):
                    if axis.get_scale() == "log":
                        checked += 1
                        with self.subTest(picture=name, label=label):
                            self.assertRegex(label, r"\(log (colour )?scale\)")
            for image in figure.findobj(lambda a: hasattr(a, "norm") and a.norm is not None):
                if type(image.norm).__name__ == "LogNorm":
                    with self.subTest(picture=name, colour="bar"):
                        self.assertTrue(any("(log colour scale)" in text
                                            for text in texts(figure)))
        self.assertGreater(checked, 10)

    def test_compared_panels_share_their_scale(self):
        for name, limits in [("corpora.png", "get_xlim"), ("worst.png", "get_xlim"),
                             ("text_length.png", "get_ylim"), ("needle_length.png", "get_ylim")]:
            with self.subTest(name):
                panels = [axes for axes in self.made[name].axes if axes.get_visible()]
                self.assertGreater(len(panels), 1)
                self.assertEqual({getattr(axes, limits)() for axes in panels},
                                 {getattr(panels[0], limits)()})

    def test_a_skipped_engine_is_shown_as_skipped(self):
        # memmem's searches of dna ended in the library's error run: on every picture of dna
        # its row or cell says so rather than vanishing.
        for name in ("corpora.png", "heatmap_dna.png", "summary.png"):
            with self.subTest(name):
                self.assertIn("skipped", texts(self.made[name]))

    def test_a_search_that_ended_early_says_where(self):
        corpora = texts(self.made["corpora.png"])
        self.assertTrue(any("ends at its first match, byte 786,416 of 1,048,576" in text
                            for text in corpora), corpora)
        heatmap = texts(self.made["heatmap_english.png"])
        self.assertIn("english/first/rare:16/text:1048576  (match at 786,416)", heatmap)

    def test_a_corpus_of_many_workloads_is_drawn_whole_on_several_heatmaps(self):
        import heatmaps
        run = run_of(corpora=("english",), engines=("memmem", "sse2"),
                     needles=(1, 2, 4, 8, 16, 32, 64), lengths=(256, 4096, 1 << 20),
                     kinds=("rare", "absent", "common"), modes=("first",))
        made = dict(heatmaps.heatmap_pictures(self.plt, run))
        self.assertEqual(sorted(made), ["heatmap_english.png", "heatmap_english_2.png"])
        shown = [label for name in made for label in texts(made[name])
                 if label.startswith("english/")]
        self.assertEqual(len(set(shown)), 63)
        self.assertIn("english/first/absent:1/text:256", " ".join(shown))

    def test_line_plots_colour_the_leaders_and_our_own_and_grey_the_rest(self):
        import drawing
        figure = self.made["text_length.png"]
        legend = [text.get_text() for text in figure.legends[0].get_texts()]
        coloured = {"sse2", "memmem", "strstr", "finstr", "InStringL", "BoyerMoore",
                    "InstrCi1 (ignores case)"}
        self.assertTrue(coloured <= set(legend), legend)
        self.assertNotIn("string_view::find", legend)
        self.assertIn("other engines", legend)
        greys = [line for line in figure.axes[0].get_lines()
                 if line.get_color() == drawing.GREY]
        self.assertEqual(len(greys), 2)  # string_view::find and strcasestr

    def test_an_engine_wears_one_colour_in_every_picture(self):
        # Bars and lines alike: the engine table's colour, or for a run written before the
        # table had colours, one from a fixed palette in table order, the same in each picture.
        import pictures
        for colours in (True, False):
            with self.subTest(colours=colours):
                run = run_of(**ALL, colours=colours)
                made = pictures.all_pictures(self.plt, run, run.geometric_means())
                found = engine_colours([figure for _, figure in made])
                for _, figure in made:
                    self.plt.close(figure)
                self.assertEqual(set(found), set(fixture.ENGINES))
                self.assertTrue(all(len(worn) == 1 for worn in found.values()), found)
                worn = {engine: next(iter(colours)) for engine, colours in found.items()}
                if colours:
                    self.assertEqual(worn, fixture.COLOURS)
                else:
                    self.assertEqual(len(set(worn.values())), len(worn), worn)

    def test_no_label_overlaps_another(self):
        for name, figure in self.every.items():
            with self.subTest(name):
                self.assertEqual(overlapping(figure), [])
        # The crowded marks were thinned to fit, and the caption says so.
        crowded = texts(self.crowded["needle_length.png"])
        marks = [text for text in crowded if text.startswith("@")]
        self.assertTrue(1 < len(marks) < len(CROWDED["needles"]), marks)
        self.assertTrue(any("one is left out" in text for text in crowded))

    def test_no_bar_figure_is_crossed_by_a_roofline(self):
        import placing
        moved = 0
        for name in ("corpora.png", "worst.png"):
            figure = self.made[name]
            figure.canvas.draw()
            renderer = figure.canvas.get_renderer()
            for axes in figure.axes:
                lines = placing.rooflines(axes)
                for text in axes.texts:
                    box = text.get_window_extent(renderer)
                    with self.subTest(picture=name, figure=text.get_text()):
                        self.assertFalse([x for x in lines if box.x0 <= x <= box.x1])
                    moved += text.get_horizontalalignment() == "right"
        # Some figures had a roofline in their way: the fixture's sse2 reads 16.8 GB/s, and
        # its figure past the bar would cross the read at 45.
        self.assertGreater(moved, 0)

    def test_every_picture_keeps_to_its_width_and_its_title_to_its_panels(self):
        # A one-panel picture is as wide as its panel, not as its title; a title stands right
        # above the panels, however many lines it takes.
        for name, figure in self.every.items():
            with self.subTest(name):
                figure.canvas.draw()
                renderer = figure.canvas.get_renderer()
                drawn = figure.get_tightbbox(renderer)
                self.assertLessEqual(drawn.width, figure.get_figwidth() * 1.01)
                if figure._suptitle is None:
                    continue
                title = figure._suptitle.get_window_extent(renderer).y0 / figure.dpi
                panels = max(axes.get_tightbbox(renderer).y1 for axes in figure.axes
                             if axes.get_visible()) / figure.dpi
                self.assertTrue(0 <= title - panels < 0.3, title - panels)

    def test_numbers_and_units_are_written_alike(self):
        import pictures
        import tables
        found = {name: texts(figure) for name, figure in self.every.items()}
        for run in (self.sample, self.crowded_run):
            made = tables.all_tables(run, run.geometric_means(), [], pictures.caption)
            found.update({name: [text] for name, text in made.items()
                          if not name.endswith(".csv")})
        for name, words in found.items():
            with self.subTest(name):
                self.assertEqual([w for w in words if EXPONENT.search(w)], [])
                if any("GB/s" in word for word in words):
                    self.assertTrue(any("10^9" in word for word in words))
        self.assertTrue(any("text of 3,145,726 B" in text
                            for text in found["crowded corpora.png"]))

    def test_the_summary_says_what_each_cell_is_over_and_ranks_each_group_on_its_own(self):
        import summary_picture
        run = run_of(**ALL, skip=("BoyerMoore",))  # it takes no one-byte needle
        figure = summary_picture.summary_picture(self.plt, run, run.geometric_means())
        shown = texts(figure)
        self.assertIn("english\n8 workloads", shown)
        boyer_moore = [t for t in shown if t.endswith("4 of 8")]
        self.assertEqual(len(boyer_moore), 2, shown)  # english and dna
        # Each panel its own scale: 1.00× is not the same shade in both, and the engines that
        # ignore case reach only their own highest ratio, not the exact ones'.
        exact, ignoring = figure.axes[0].images + figure.axes[1].images
        self.assertNotEqual(exact.cmap(exact.norm(1.0)), ignoring.cmap(ignoring.norm(1.0)))
        self.assertLess(ignoring.norm.vmax, exact.norm.vmax)
        self.plt.close(figure)

    def test_a_mark_only_where_the_spread_could_change_a_place(self):
        # Both timed 11% off the processor: strstr (10.8 GB/s) sits 10% from memmem (12), sse2
        # (16.8) 40% from it. Only strstr's cell carries the mark.
        import tables
        headline = tables.headline_table(run_of(**ALL, descheduled={
            "Corpus/strstr/english/first/rare:16/text:1048576/real_time",
            "Corpus/sse2/english/first/rare:16/text:1048576/real_time"}))
        rows = {line.split("|")[1].strip(): line.split("|")[2].strip()
                for line in headline.splitlines() if line.startswith("| ")}
        self.assertTrue(rows["strstr"].endswith("†"), rows)
        self.assertFalse(rows["sse2"].endswith("†"), rows)
        self.assertEqual(sum(cell.endswith("†") for cell in rows.values()), 1, rows)


    def test_a_column_is_held_to_one_roofline(self):
        # Each search's read is timed beside it: the column's readings (45, 46 and 47 GB/s in
        # the fixture) give one figure, their median, in the table and on the picture.
        import tables
        headline = tables.headline_table(run_of(**ALL))
        roof = next(line for line in headline.splitlines() if line.startswith("| roofline"))
        cells = [cell.strip() for cell in roof.strip("|").split("|")[1:]]
        self.assertEqual(set(cells), {"46.0 (read over 768 KiB)"}, roof)


class Ranks(unittest.TestCase):
    def test_rank_may_change_at_its_edges(self):
        def bench(ns, times):
            made = benchjson.Benchmark(f"B{ns}", {"family": "Plan"})
            for time in times:
                made.add({"real_time": ns * time, "cpu_time": ns * time, "time_unit": "ns",
                          "iterations": 1})
            return made
        cases = [
            # the flagged one's times (relative), the rival's ns, may change
            ([0.9, 1.0, 1.1], 109, True),    # CV 10%: 110 reaches 109
            ([0.9, 1.0, 1.1], 111, False),   # but not 111
            ([1.0, 1.0, 1.0], 101, False),   # not flagged at all
        ]
        for times, rival, changes in cases:
            with self.subTest(times=times, rival=rival):
                flagged = bench(100, times)
                self.assertEqual(analysis.rank_may_change(
                    flagged, lambda b: b.median, [flagged, bench(rival, [1, 1, 1])]),
                    changes)


if __name__ == "__main__":
    unittest.main()
