"""plot.py as a user runs it: what it writes from a run, and what it will not write."""

import csv
import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                                "support"))
from script_runs import (HEADLINE, PLOT, Folder, needs_matplotlib, png_dpi,  # noqa: E402
                         script)

PICTURES = ["corpora.png", "text_length.png", "needle_length.png", "summary.png",
            "heatmap_english.png", "heatmap_dna.png", "worst.png"]


class Mistakes(Folder):
    def test_a_folder_it_cannot_write(self):
        run = self.json_file()
        a_file = self.write("a_file", "x")
        for what, results, words in [("a file", a_file, ["not a folder"]),
                                     ("inside a file", os.path.join(a_file, "results"),
                                      ["cannot make the folder"])]:
            with self.subTest(what):
                self.assertRefused(script(PLOT, run, results), "plot.py:", *words, status=1)

    def test_wrong_arguments_are_one_line(self):
        run = self.json_file()
        for args in [[], [run], [run, self.dir, "extra"], ["--dpi", "300", run, self.dir],
                     ["--flag-limit", "2", run, self.dir]]:
            with self.subTest(args=args):
                self.assertRefused(script(PLOT, *args), "plot.py", "--help", status=2)

    def test_missing_matplotlib_says_how_to_get_it(self):
        self.write(os.path.join("shadow", "matplotlib", "__init__.py"),
                   "raise ImportError('hidden by the test')\n")
        result = script(PLOT, self.json_file(), self.path("out"),
                        env={"PYTHONPATH": self.path("shadow")})
        self.assertRefused(result, "python3-matplotlib", "pip", status=1)


@needs_matplotlib
class Results(Folder):
    def test_pictures_tables_and_report_appear(self):
        out = self.path("out")
        run = self.json_file(noisy={HEADLINE}, descheduled={"Worst/sse2/aaaa_a..ab:10/real_time"},
                             skip=("BoyerMoore",))
        result = script(PLOT, run, out)
        self.assertEqual((result.returncode, result.stderr), (0, ""))
        report = self.read("out", "report.md")
        for picture in PICTURES:
            with self.subTest(picture):
                self.assertGreaterEqual(png_dpi(os.path.join(out, picture)), 150)
                self.assertIn(f"]({picture})", report)
        self.assertIn("Example CPU 9000 (AuthenticAMD family 26 model 2; sse2 avx2 avx512; "
                      "vector search on avx512), glibc 2.36, GCC 12.2.0", report)
        flagged = self.read("out", "flagged.md")
        self.assertIn(f"| {HEADLINE} | 5 |", flagged)
        self.assertIn("| Worst/sse2/aaaa_a..ab:10/real_time | 5 |", flagged)
        with open(os.path.join(out, "benchmarks.csv"), encoding="utf-8") as stream:
            rows = {row["benchmark"]: row for row in csv.DictReader(stream)}
        self.assertEqual((rows[HEADLINE]["noisy"], rows[HEADLINE]["match"]), ("1", "786416"))
        self.assertNotIn("Corpus/BoyerMoore/english/first/rare:1/text:256/real_time", rows)
        ranking = self.read("out", "ranking.md")
        self.assertIn("**english**: `sse2` (1.00) leads", ranking)
        self.assertIn("**dna**: `sse2` (1.00) leads", ranking)

    def test_missing_families_and_single_runs(self):
        out = self.path("out")
        run = self.json_file(worst=False, plan=False, roofline=False, repetitions=1,
                             corpora=("english",), engines=("memmem",))
        result = script(PLOT, run, out)
        self.assertEqual((result.returncode, result.stderr), (0, ""))
        written = set(os.listdir(out))
        self.assertTrue({"corpora.png", "summary.png", "heatmap_english.png", "report.md",
                         "benchmarks.csv"} <= written, written)
        self.assertNotIn("worst.png", written)

    def test_a_failed_run_leaves_the_old_results_whole(self):
        out = self.path("out")
        self.assertEqual(script(PLOT, self.json_file(), out).returncode, 0)
        old = self.snapshot(out)
        newer = self.json_file("newer.json", noisy={HEADLINE}, skip=("BoyerMoore",))
        cases = [
            # A figure beyond reason is found before anything is drawn.
            ("a figure of 1e308", [self.json_file("huge.json", context={
                "tsc_ticks_per_second": "1e308"}), out], {}),
            # The first picture (corpora.png, some 130 kB) fits under the limit, the next
            # (text_length.png, some 200 kB) does not: written one by one, the first would be
            # new beside old ones.
            ("a file-size limit", [newer, out], {"limit_file_size": 160 << 10}),
        ]
        for what, args, limits in cases:
            with self.subTest(what):
                result = script(PLOT, *args, **limits)
                self.assertRefused(result, "plot.py:", status=1)
                self.assertEqual(self.snapshot(out), old)

    def test_an_older_runs_pictures_do_not_stay_beside_the_new_ones(self):
        out = self.path("out")
        self.assertEqual(script(PLOT, self.json_file(), out).returncode, 0)
        self.write(os.path.join("out", "notes.png"), b"the user's own")
        smaller = self.json_file("smaller.json", corpora=("english",), worst=False)
        result = script(PLOT, smaller, out)
        self.assertEqual((result.returncode, result.stderr), (0, ""))
        drawn = {line.split("](")[1].rstrip(")") for line in
                 self.read("out", "pictures.md").splitlines() if "](" in line}
        self.assertIn("heatmap_english.png", drawn)
        self.assertEqual({name for name in os.listdir(out) if name.endswith(".png")},
                         drawn | {"notes.png"})

    def test_too_many_flagged_is_said_and_status_3(self):
        out = self.path("out")
        names = [f"Corpus/{e}/english/first/rare:16/text:1048576/real_time"
                 for e in ("finstr", "memmem", "BoyerMoore", "sse2")]
        run = self.json_file(noisy=set(names))
        for limit, status in (("0.25", 0), ("0.01", 3)):
            with self.subTest(limit=limit):
                result = script(PLOT, "--flag-limit", limit, run, out)
                self.assertEqual(result.returncode, status, result.stderr)
                self.assertIn("report.md", result.stdout)
                if status:
                    self.assertRefused(result, "4 of 100 benchmarks flagged", "more than 1%")

    def test_a_users_text_is_drawn_as_a_corpus_is(self):
        out = self.path("out")
        run = self.json_file(text_family="Text", corpora=("notes",), kinds=("rare", "user"),
                             roofline=False)
        result = script(PLOT, run, out)
        self.assertEqual((result.returncode, result.stderr), (0, ""))
        self.assertIn("| engine | notes |", self.read("out", "headline.md"))
        self.assertIn("**notes**: `sse2` (1.00) leads", self.read("out", "ranking.md"))
        self.assertTrue(os.path.exists(os.path.join(out, "heatmap_notes.png")))

    def test_corpora_of_one_workload_share_a_heatmap(self):
        out = self.path("out")
        run = self.json_file(needles=(16,), lengths=(1 << 20,), kinds=("rare",))
        self.assertEqual(script(PLOT, run, out).returncode, 0)
        heatmaps = sorted(f for f in os.listdir(out) if f.startswith("heatmap_"))
        self.assertEqual(heatmaps, ["heatmap_other_corpora.png"])


if __name__ == "__main__":
    unittest.main()
