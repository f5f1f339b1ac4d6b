"""bench/'s scripts on made-up runs and tables: which cases a run's warnings cover, the goal's
counts, the README's markers and the time-away table. Run with:
python3 -m unittest discover -s tests/scripts"""

import os
import sys
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
# Appended, not prepended: bench/warnings.py would otherwise stand for the standard warnings module.
sys.path += [os.path.join(ROOT, "tests", "support"), os.path.join(ROOT, "bench")]

import readme_figures  # noqa: E402
import marked_sections  # noqa: E402  (readme_figures puts util/scripts on the path)
import report_fixture  # noqa: E402
import time_away  # noqa: E402
import warnings_analysis as analysis  # noqa: E402

STEADY = {"crt_strstr": 200, "finstr": 2000, "StrStrI (shlwapi.dll)": 3000}
SHARED = "searchbench: warning: the processor was shared during passes 3 to 8: it gave ..."


def run(errors, figures=STEADY, condition="idle"):
    parsed = analysis.parse(report_fixture.report(figures), errors, "searchbench")
    parsed["condition"] = condition
    return parsed


class Coverage(unittest.TestCase):
    def test_a_run_covers_the_cases_its_lines_speak_of(self):
        own = "searchbench: warning: finstr: mean 2552 is 12.7% above the median of its passes"
        cases = [
            ("no line", "", set()),
            ("a case's own line", own, {"finstr"}),
            ("the shared core's line naming two means",
             SHARED + "; it moved the means of crt_strstr and StrStrI by 6.1% to 9.0% against "
                      "their unshared passes", {"crt_strstr", "StrStrI (shlwapi.dll)"}),
            ("naming one, with a case line", f"{SHARED}; it moved the mean of StrStrI by 6.1% "
                                             f"against its unshared passes\n{own}",
             {"finstr", "StrStrI (shlwapi.dll)"}),
            ("naming none", SHARED + "; it moved no case's mean by more than 5%", set()),
            ("speaking of every figure", SHARED + "; every figure may read up to 92% high",
             set(report_fixture.NAMES)),
            ("the priority's line", "searchbench: warning: could not raise the priority "
                                    "(Permission denied); figures may include ...", set()),
            ("the clock's line for the whole run",
             "searchbench: warning: the core ran at 3.60 GHz, 7% below the 3.89 GHz this "
             "processor reaches: every figure may read about 8% high", set(report_fixture.NAMES)),
            ("the clock's line naming a mean",
             "searchbench: warning: the core ran at 3.75 GHz during passes 5 to 8, 3% below the "
             "3.89 GHz this processor reaches: every figure of those passes may read about 4% "
             "high; it moved the mean of StrStrI by 30.0% against its other passes",
             {"StrStrI (shlwapi.dll)"}),
            ("another process's line with the shared core's",
             f"{SHARED}; it moved no case's mean by more than 5%\nsearchbench: warning: another "
             "process took the processor during all 8 passes: this process waited 53.9 ms to "
             "run; it moved the mean of finstr by 22.3%", {"finstr"}),
        ]
        for what, errors, expected in cases:
            with self.subTest(what):
                self.assertEqual(analysis.covered(run(errors)), expected)

    def test_the_goal_counts_covered_means_beyond_the_threshold_and_near_the_steady(self):
        slow = {"crt_strstr": 260, "finstr": 2030, "StrStrI (shlwapi.dll)": 3600}
        runs = [run(""), run(SHARED + "; every figure may read up to 92% high", slow),
                run("searchbench: warning: crt_strstr: mean 260 ...", slow, "busy")]
        rows = dict(analysis.goal_rows(runs, STEADY, 5.0, 2.0))
        # runs, quiet, beyond, covered, near, covered; finstr at +1.5% is near, neither at +3%
        self.assertEqual(rows["idle, as root"], [2, 1, 2, 2, 4, 1])
        self.assertEqual(rows["as root, beside a busy loop on the same processor"],
                         [1, 0, 2, 1, 1, 0])
        self.assertEqual(rows["all"], [3, 1, 4, 3, 5, 1])

    def test_up_to_n_is_checked_on_the_passes_it_bounds(self):
        # crt_strstr 200 steady: up to 50% high allows 300.
        figures = {"crt_strstr": [200, 200, 310, 290, 200, 200, 200, 200], "finstr": 2000,
                   "StrStrI (shlwapi.dll)": 3000}
        lead = "searchbench: warning: the processor was shared during passes 3 and 4: it gave ..."
        waited = ("\nsearchbench: warning: another process took the processor during pass 3: "
                  "this process waited 4.0 ms to run; it moved no case's mean by more than 5%")
        cases = [
            ("both passes", lead + "; every figure of those passes may read up to 50% high",
             (6, 5)),
            ("but pass 3, where the process waited",
             lead + "; every figure of those passes may read up to 50% high, more in those this "
                    "process waited to run" + waited, (3, 3)),
            ("no bound where it is worded as the gauge's loss",
             lead + "; every figure of those passes may read high: the gauge's own loop took 50% "
                    "longer", (0, 0)),
        ]
        for what, errors, expected in cases:
            with self.subTest(what):
                self.assertEqual(analysis.bound_kept([run(errors, figures)], STEADY), expected)
        self.assertEqual(sorted(analysis.passes_of("passes 1, 3 and 5 to 8 (the sharing")),
                         [0, 2, 4, 5, 6, 7])


class Markers(unittest.TestCase):
    def test_sections_take_their_file_and_a_broken_marker_is_refused(self):
        with tempfile.TemporaryDirectory() as results:
            with open(os.path.join(results, "figures.md"), "w", encoding="utf-8") as stream:
                stream.write("- 12 of 30 runs\n")
            text = "Before\n<!-- bench:figures.md -->\nold\n<!-- /bench:figures.md -->\nAfter\n"
            readme = os.path.join(results, "README.md")
            self.assertEqual(marked_sections.filled(text, "bench", [results], readme),
                             ("Before\n<!-- bench:figures.md -->\n- 12 of 30 runs\n"
                              "<!-- /bench:figures.md -->\nAfter\n", 1))
            for broken in ("<!-- bench:figures.md -->\nno end\n",
                           "<!-- bench:missing.md -->\n<!-- /bench:missing.md -->\n",
                           "<!-- bench:../README.md -->\n<!-- /bench:../README.md -->\n"):
                with self.subTest(broken):
                    with self.assertRaises(readme_figures.Refused):
                        marked_sections.filled(broken, "bench", [results], readme)


class TimeAway(unittest.TestCase):
    TABLE = ("| case | calls | away as | 0 ms | 20 ms |\n|---|---|---|---|---|\n"
             "| finstr | 100 | work | 2059 (+1%) | 2062 (+2%) |\n"
             "| finstr | 100 | sleep | 2024 (-1%) | 1987 (+7%) |\n"
             "| finstr | 10000 | work | 1991 (-0%) | 2006 (+3%) |\n")

    def test_the_summary_quotes_the_slice_the_control_and_the_largest_excesses(self):
        rows, aways = time_away.parse(self.TABLE)
        # Words only: the sentences are wrapped as the README is.
        text = " ".join(time_away.summary(rows, aways, "a processor", "2026-01-01", 12, 11).split())
        self.assertIn("| finstr | 2059 | +2% |", text)
        self.assertIn("reads -1% to +1% of excess", text)
        self.assertIn("after spinning the largest excess is +3% (finstr, 20 ms)", text)
        self.assertIn("after sleeping the largest excess is +7% (finstr, 20 ms)", text)
        with self.assertRaises(readme_figures.Refused):
            time_away.parse(self.TABLE.replace("2062 (+2%)", "fast"))


if __name__ == "__main__":
    unittest.main()
