"""compare_runs.py, run.sh --against: a new run beside a baseline of the same processor, in a
summary of one screen and compare.py's whole table in a file."""

import json
import os
import re
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                                "support"))
from script_runs import SCRIPTS, SMALL, Folder, fixture, script  # noqa: E402

COMPARE_RUNS = os.path.join(SCRIPTS, "compare_runs.py")
COMPARE_PY = "/usr/share/benchmark/compare.py"
SLOWED = "sse2"


def has_compare_py():
    return os.path.isfile(COMPARE_PY) and subprocess.run(
        [sys.executable, "-c", "import scipy"], capture_output=True).returncode == 0


def slowed(data, engine, factor):
    """The document with every repetition of the engine's searches slower by factor."""
    for run in data["benchmarks"]:
        if f"/{engine}/" in run["name"] and run["run_type"] == "iteration":
            run["real_time"] *= factor
            run["cpu_time"] *= factor
            if "bytes_per_second" in run:
                run["bytes_per_second"] /= factor
                run["ticks_per_byte"] *= factor
    # The figures the program would have taken from them.
    data["context"]["figures"] = json.dumps(fixture.figures_of(data["benchmarks"]))
    return data


class Refusals(Folder):
    def test_a_baseline_of_another_processor(self):
        other = fixture.document(**SMALL, context={"machine_id": "amd-family25-avx2",
                                                   "cpu_family": "25"})
        baseline = self.write("other.json", other)
        new = self.json_file("new.json")
        for args in (["--check-only"], ["--table", self.path("table.txt")]):
            with self.subTest(args=args):
                result = script(COMPARE_RUNS, baseline, new, *args)
                self.assertRefused(result, "compare_runs.py:", "amd-family25-avx2",
                                   "amd-family26-model2-avx512", "another processor", status=1)
                self.assertFalse(os.path.exists(self.path("table.txt")))

    def test_runs_with_no_benchmark_in_common(self):
        apart = dict(SMALL, plan=False, worst=False)
        baseline = self.json_file("english.json", **{**apart, "corpora": ("english",)})
        new = self.json_file("dna.json", **{**apart, "corpora": ("dna",)})
        result = script(COMPARE_RUNS, baseline, new, "--table", self.path("table.txt"))
        self.assertRefused(result, "compare_runs.py:", "no benchmark in common", status=1)
        self.assertEqual(result.stdout, "")
        self.assertFalse(os.path.exists(self.path("table.txt")))

    def test_no_compare_py(self):
        run = self.json_file()
        result = script(COMPARE_RUNS, run, run, "--table", self.path("t.txt"), "--compare-py",
                        self.path("none.py"))
        self.assertRefused(result, "libbenchmark-tools", status=1)


@unittest.skipUnless(has_compare_py(), "needs Debian's libbenchmark-tools and python3-scipy")
class Summary(Folder):
    def test_one_screen_and_the_whole_table_in_a_file(self):
        baseline = self.json_file("baseline.json")
        new = self.write("new.json", slowed(fixture.document(**SMALL), SLOWED, 1.3))
        table = self.path("against.txt")
        result = script(COMPARE_RUNS, baseline, new, "--table", table)
        self.assertEqual(result.returncode, 0, result.stderr)
        lines = result.stdout.splitlines()
        self.assertLessEqual(len(lines), 40, result.stdout)
        self.assertLessEqual(max(len(line) for line in lines if "/tmp" not in line), 100,
                             result.stdout)
        self.assertNotIn("\x1b", result.stdout)
        grid = {line.split()[0]: line.split()[1:] for line in lines
                if re.match(r"^\S+(\s+[\d.]+)+\s*$", line)}
        self.assertEqual(grid[SLOWED], ["1.30", "1.30", "1.30"])  # english, dna, worst
        self.assertEqual(grid["memmem"], ["1.00", "1.00", "1.00"])
        moved = [line for line in lines if re.match(r"^\s+\+30\.0%", line)]
        self.assertTrue(moved and all(f"/{SLOWED}/" in line for line in moved), result.stdout)
        self.assertIn("U test p < 0.05", result.stdout)
        with open(table, encoding="utf-8") as stream:
            text = stream.read()
        self.assertNotIn("\x1b", text)
        self.assertNotIn("repetitions recommended", text)
        self.assertIn(f"Corpus/{SLOWED}/english/first/rare:16/text:1048576/real_time", text)

    def test_too_few_repetitions_to_test_are_said(self):
        baseline = self.json_file("baseline.json", repetitions=3)
        new = self.write("new.json", slowed(fixture.document(**SMALL, repetitions=3), SLOWED,
                                            1.3))
        result = script(COMPARE_RUNS, baseline, new, "--table", self.path("against.txt"))
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("untested: with 3 and 3 repetitions\nno U test goes below 0.1",
                      result.stdout)
        self.assertIn("asks for 9 repetitions or more", result.stdout)


if __name__ == "__main__":
    unittest.main()
