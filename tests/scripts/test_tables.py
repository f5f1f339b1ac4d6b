"""The tables plot.py writes, and readme_tables.py, which puts them into a README."""

import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                                "support"))
from script_runs import PLOT, TABLES, Folder, needs_matplotlib, script  # noqa: E402


@needs_matplotlib
class Ranking(Folder):
    def test_engines_that_ignore_case_are_ranked_among_themselves(self):
        out = self.path("out")
        run = self.json_file(engines=("finstr", "InstrCi1", "strcasestr", "memmem", "sse2"),
                             skip=("finstr",))
        self.assertEqual(script(PLOT, run, out).returncode, 0)
        ranking = self.read("out", "ranking.md")
        # InstrCi1 is slower than memmem and sse2, yet leads those that ignore case; finstr,
        # which takes no one-byte needle, is ranked over the half of the workloads it ran.
        self.assertIn("**english**: `sse2` (1.00) leads, then `memmem` (1.40), `finstr` (5.58 "
                      "over 4 of 8 workloads)", ranking)
        self.assertIn("Of the engines that ignore case, `InstrCi1` (1.00) leads, then "
                      "`strcasestr` (1.33)", ranking)
        summary = self.read("out", "summary.md")
        self.assertIn("| finstr | 5.58 (4 of 8) |", summary)
        self.assertIn("| InstrCi1 (ignores case) | 1.00 | 1.00 |", summary)

    def test_tables_into_a_readme(self):
        out = self.path("results", "machine")
        self.assertEqual(script(PLOT, self.json_file(), out).returncode, 0)
        readme = self.write("README.md", "# Results\n\n<!-- compare:summary.md -->\nold\n"
                            "<!-- /compare:summary.md -->\n\nprose stays\n"
                            "<!-- compare:machine.md -->\n<!-- /compare:machine.md -->\n"
                            "<!-- compare:pictures.md -->\n<!-- /compare:pictures.md -->\n")
        for _ in range(2):  # a second run finds its own output and changes nothing
            result = script(TABLES, readme, out)
            self.assertEqual(result.returncode, 0, result.stderr)
            text = self.read("README.md")
            self.assertNotIn("old", text)
            self.assertIn("| sse2 | 1.00 | 1.00 |", text)
            self.assertIn("prose stays\n<!-- compare:machine.md -->\nRun of 2026-12-22", text)
            # The pictures are linked from the README's folder, not the results folder.
            self.assertIn("](results/machine/corpora.png)", text)


class Tables(Folder):
    """readme_tables.py writes all or nothing."""

    README = ("# Comparison\n\n<!-- compare:a.md -->\nold a\n<!-- /compare:a.md -->\n"
              "text between, which may quote `<!-- compare:NAME -->`\n"
              "<!-- compare:b.md -->\nold b\n<!-- /compare:b.md -->\n")

    def setUp(self):
        super().setUp()
        self.write(os.path.join("results", "a.md"), "new a\n" * 50)
        self.write(os.path.join("results", "b.md"), "new b, see [it](b.png)\n")

    def test_refusals_leave_the_file_whole(self):
        cases = [
            ("a table that is not there", self.README.replace("b.md", "c.md"), ["c.md"]),
            ("an opening without its end", self.README + "<!-- compare:a.md -->\n",
             ["no <!-- /compare:a.md -->"]),
            ("a name outside the folder",
             self.README + "<!-- compare:../x -->\n<!-- /compare:../x -->\n", ["../x"]),
            ("no markers", "# Nothing to fill\n", ["no <!-- compare:NAME --> markers"]),
        ]
        for what, text, words in cases:
            with self.subTest(what):
                self.write("README.md", text)
                result = script(TABLES, self.path("README.md"), self.path("results"))
                self.assertRefused(result, "readme_tables.py:", *words, status=1)
                self.assertEqual(self.read("README.md"), text)
        for what, args, words in [
                ("missing file", [self.path("none.md"), self.path("results")], ["no such file"]),
                ("missing folder", [self.path("README.md"), self.path("none")],
                 ["no such folder"])]:
            with self.subTest(what):
                self.assertRefused(script(TABLES, *args), *words, status=1)

    def test_tables_come_from_the_first_folder_that_has_them(self):
        self.write(os.path.join("machines", "b.md"), "side by side\n")
        self.write("README.md", self.README)
        result = script(TABLES, self.path("README.md"), self.path("machines"),
                        self.path("results"))
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("<!-- compare:a.md -->\nnew a\n", self.read("README.md"))
        self.assertIn("<!-- compare:b.md -->\nside by side\n", self.read("README.md"))

    def test_a_failed_write_leaves_the_old_file(self):
        self.write("README.md", self.README)
        # The filled file is larger than the limit, the old one smaller: only the new write
        # can fail, and it must fail before the old file is touched.
        result = script(TABLES, self.path("README.md"), self.path("results"),
                        limit_file_size=len(self.README) + 10)
        self.assertRefused(result, "readme_tables.py:", status=1)
        self.assertEqual(self.read("README.md"), self.README)
        self.assertEqual(sorted(os.listdir(self.dir)), ["README.md", "results"])
        result = script(TABLES, self.path("README.md"), self.path("results"))
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("new a\nnew a\n", self.read("README.md"))
        self.assertIn("`<!-- compare:NAME -->`\n<!-- compare:b.md -->\nnew b, see "
                      "[it](results/b.png)\n<!-- /compare:b.md -->", self.read("README.md"))


if __name__ == "__main__":
    unittest.main()
