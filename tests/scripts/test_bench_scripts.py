"""bench/'s scripts on made-up runs and tables: which cases a run's warnings cover, the goal's
counts, the README's markers and the time-away table. Run with:
python3 -m unittest discover -s tests/scripts"""

import importlib.util
import json
import os
import stat
import subprocess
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
from script_runs import Folder, script  # noqa: E402

BENCH = os.path.join(ROOT, "bench")
# bench/warnings.py under a name of its own, beside the standard warnings module.
_SPEC = importlib.util.spec_from_file_location("audit", os.path.join(BENCH, "warnings.py"))
audit = importlib.util.module_from_spec(_SPEC)
_SPEC.loader.exec_module(audit)
# The build's searchbench-clock-replay, which ctest names.
CLOCK_REPLAY = os.environ.get("SEARCHBENCH_CLOCK_REPLAY")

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
             "searchbench: warning: the core ran at 3.44 GHz, 6% below the 3.65 to 4.14 GHz this "
             "processor reaches when idle: every figure may read 6% to 20% high",
             set(report_fixture.NAMES)),
            ("the clock's line naming a mean",
             "searchbench: warning: the core ran at 3.75 GHz during passes 5 to 8, 4% below the "
             "3.93 GHz it ran at in pass 3: every figure of those passes may read about 5% high; "
             "it moved the mean of StrStrI by 30.0% against its other passes",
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


# The plan's cases, as the report labels their passes.
PLAN_NAMES = ["crt_strstr", "finstr", "InStringL", "InstrCi 1s", "InstrCi 2s", "InstrCi 1L",
              "InstrCi 2L", "Boyer-Moore short", "Boyer-Moore long", "StrStrI (shlwapi.dll)"]


def recorded(counter, readings, passes):
    return {"names": PLAN_NAMES, "clock": {"counter_khz": counter}, "readings": readings,
            "passes": dict(zip(PLAN_NAMES, passes))}


# Idle runs 134 and 11 of an audit on the AMD EPYC, family 26, model 2, CPU 13, on 2027-01-04
# (GCC 12; bench/results/warnings.json), and the clock's lines the program printed for them
# against that processor's idle range: a slower stretch within the run, which names the cases by
# their figures, and a run below the range throughout.
SLOWER_STRETCH = recorded(
    2596069,
    [[7280, 11674], [7072, 11648], [3692, 11596], [3692, 11596], [7774, 11908], [7774, 11882],
     [3692, 11570], [3718, 11570], [3640, 11388], [3614, 11388], [3874, 11648], [4108, 11570],
     [3614, 11414], [3614, 11362], [3276, 11414], [3250, 11388], [3640, 11414], [3640, 11388]],
    [[196, 117, 183, 132, 123, 156, 113, 114],
     [1449, 1361, 1459, 1415, 1401, 1506, 1306, 1357],
     [1096, 957, 1088, 931, 1169, 1126, 934, 1004],
     [1544, 1531, 1883, 1581, 1593, 1777, 1688, 1523],
     [1666, 1575, 1573, 1518, 1647, 1503, 1504, 1522],
     [1621, 1734, 1510, 1663, 1603, 1519, 1483, 1560],
     [1600, 1775, 1561, 1540, 1584, 1480, 1491, 1530],
     [1838, 2051, 1820, 1781, 1807, 1775, 1785, 1778],
     [1489, 1613, 1481, 1503, 1522, 1465, 1462, 1486],
     [3885, 5809, 2746, 2771, 2732, 2819, 2706, 2640]])
BELOW_THE_RANGE = recorded(
    2596077,
    [[7878, 12168], [7878, 12168], [8112, 12012], [7956, 12012], [8008, 12064], [7566, 12090],
     [7488, 11882], [7462, 11934], [7410, 11908], [7254, 11882], [7280, 12012], [7358, 11986],
     [7462, 11934], [7592, 11960], [7488, 11674], [7332, 12142], [8008, 12064], [7930, 12116]],
    [[185, 194, 202, 179, 191, 183, 181, 188],
     [1714, 1637, 1618, 1503, 1642, 1709, 1697, 1609],
     [1529, 1470, 1486, 1537, 1492, 1541, 1457, 1476],
     [2314, 2367, 2291, 2524, 2176, 2274, 2351, 2369],
     [2269, 2393, 2317, 2609, 2557, 2307, 2337, 2316],
     [2426, 2512, 2453, 2672, 2722, 2268, 2658, 2409],
     [2364, 2576, 2545, 2624, 2469, 2331, 2824, 2386],
     [2113, 2161, 2112, 2114, 2139, 2117, 2148, 2566],
     [1580, 1615, 1623, 1590, 1650, 1629, 1648, 2305],
     [6365, 5846, 5463, 5433, 5745, 5755, 5853, 5952]])
EPYC_IDLE = (3647, 4139)


@unittest.skipUnless(CLOCK_REPLAY, "needs SEARCHBENCH_CLOCK_REPLAY, the build's "
                                   "searchbench-clock-replay (ctest sets it)")
class ClockReplay(unittest.TestCase):
    def test_recorded_runs_judged_again_give_the_lines_they_printed(self):
        cases = [
            ("a slower stretch", SLOWER_STRETCH, EPYC_IDLE,
             (3647, "the core ran at 3.50 GHz during passes 2 and 3, 4% below the 3.65 GHz it "
                    "ran at in pass 7: every figure of those passes may read about 4% high; it "
                    "moved the means of crt_strstr and StrStrI by 11.0% to 18.6% against their "
                    "other passes")),
            ("below the range", BELOW_THE_RANGE, EPYC_IDLE,
             (3496, "the core ran at 3.45 GHz, 5% below the 3.65 to 4.14 GHz this processor "
                    "reaches when idle: every figure may read 6% to 20% high")),
            # Against its own fastest pass only, as a processor the table lacks.
            ("below the range, the processor unknown", BELOW_THE_RANGE, (0, 0), (3496, "")),
        ]
        for what, run, idle, expected in cases:
            with self.subTest(what):
                self.assertEqual(audit.clock_replay(CLOCK_REPLAY, [run], lambda r: idle),
                                 [expected])

    def test_a_run_without_all_its_readings_is_refused(self):
        short = {**BELOW_THE_RANGE, "readings": BELOW_THE_RANGE["readings"][:-1]}
        with self.assertRaisesRegex(audit.Refused, "line 1 is not a recorded run"):
            audit.clock_replay(CLOCK_REPLAY, [short], lambda r: EPYC_IDLE)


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


class Mistakes(Folder):
    """What the tools will not take is one line and a failing status, before anything runs."""

    def test_counts_are_positive_whole_numbers(self):
        cases = [
            ("example_report.py", "--tries", "0"), ("example_report.py", "--tries", "-1"),
            ("time_away.py", "--trials", "0"), ("time_away.py", "--trials", "-3"),
            ("warnings.py", "--idle", "0"), ("warnings.py", "--rounds", "-1"),
            ("warnings.py", "--rounds", "x"),
        ]
        for name, flag, value in cases:
            with self.subTest(name=name, flag=flag, value=value):
                result = script(os.path.join(BENCH, name), flag, value, "--results", self.dir,
                                "--out", self.path("w.md"), "/bin/true")
                self.assertRefused(result, name, flag, value, status=2)

    def test_a_replay_of_another_shape(self):
        run = analysis.parse(report_fixture.report(STEADY), "", "searchbench")
        context = {"machine": {"brand": "AMD EPYC"}, "date": "2026-12-26", "cpu": 13}
        cases = [
            ("a list", [], "is not the JSON of an earlier warnings run"),
            ("no runs", {"context": context, "runs": {}}, "holds no runs"),
            ("no context", {"context": {"date": 1}, "runs": {"new": [run]}},
             "does not name the machine"),
            ("a run of no condition", {"context": context, "runs": {"new": [run]}},
             "its condition is not one of idle"),
            ("no idle run", {"context": context, "runs": {"new": [{**run, "condition": "busy"}]}},
             "new has no idle run"),
            ("a pass that is no figure",
             {"context": context, "runs": {"new": [{**run, "condition": "idle",
                                                   "passes": {**run["passes"], "finstr": ["x"]}}]}},
             "a case's 8 passes or its mean are not figures above 0"),
            ("readings that are no pairs",
             {"context": context, "runs": {"new": [{**run, "condition": "idle",
                                                   "readings": [[1, 2, 3]]}]}},
             "the gauge's readings are not pairs of whole numbers"),
        ]
        for what, saved, words in cases:
            with self.subTest(what):
                path = self.write("saved.json", json.dumps(saved))
                result = script(os.path.join(BENCH, "warnings.py"), "--replay", path, "--out",
                                self.path("w.md"))
                self.assertRefused(result, "warnings.py:", words, status=1)
                self.assertFalse(os.path.exists(self.path("w.md")))

    def test_side_by_side_fails_on_a_program_without_a_report(self):
        report = self.write("report.sh", "#!/bin/sh\nprintf '%s\\r\\n' '10 timing finstr' "
                            "'----' '10 average finstr\tres=1' '----'\n")
        other = self.write("other.sh", "#!/bin/sh\nprintf '%s\\r\\n' '----' "
                           "'10 average InStringL\tres=1' '----'\n")
        failing = self.write("failing.sh", "#!/bin/sh\nexit 3\n")
        for path in (report, other, failing):
            os.chmod(path, stat.S_IRWXU)
        cpu = str(max(os.sched_getaffinity(0)))
        cases = [
            ("no report", "/bin/true", "b=/bin/true printed no report"),
            ("a failure", failing, f"b={failing} failed"),
            ("other cases", other, f"b={other} printed other cases than a={report}"),
        ]
        for what, program, words in cases:
            with self.subTest(what):
                result = subprocess.run([os.path.join(BENCH, "side_by_side.sh"), "--cpu", cpu,
                                         "--rounds", "2", f"a={report}", f"b={program}"],
                                        capture_output=True, text=True, stdin=subprocess.DEVNULL)
                self.assertRefused(result, "side_by_side.sh:", words, status=1)
                self.assertEqual(result.stdout, "")


if __name__ == "__main__":
    unittest.main()
