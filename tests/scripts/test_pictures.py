"""The pictures as a reader meets them: drawn from made-up runs and read back from the
figures, for what they must say and what they must not hide."""

import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                                "support"))
from script_runs import SMALL, fixture, has_matplotlib  # noqa: E402

import analysis  # noqa: E402
import benchjson  # noqa: E402

ALL = dict(SMALL, engines=tuple(fixture.ENGINES))


def run_of(**options):
    data = fixture.document(**options)
    return analysis.Run(benchjson.Document(data, "made-up.json"))


def texts(figure):
    """Every text a figure shows: titles, labels, tick labels, annotations."""
    found = [text.get_text() for text in figure.findobj(lambda a: hasattr(a, "get_text"))]
    return [text for text in found if text]


@unittest.skipUnless(has_matplotlib(), "needs matplotlib (Debian: python3-matplotlib)")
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
