"""agreement.py: the report's figures beside the plan family's, from programs or a replay."""

import json
import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                                "support"))
from script_runs import AGREEMENT, Folder, script  # noqa: E402


class Mistakes(Folder):
    def test_refuses_what_it_cannot_run_or_read(self):
        out = self.path("agreement.md")
        cases = [
            ("no programs", [], ["--report and --compare"], 2),
            ("no rounds", ["--rounds", "0", "--replay", out], ["--rounds", "below 1"], 2),
            ("missing replay", ["--replay", self.path("absent.json")], ["no such file"], 1),
            ("foreign replay", ["--replay", self.write("plot.json", "[{}]")],
             ["not the JSON of an earlier agreement run"], 1),
            ("a report program that fails", ["--report", "/bin/false", "--compare", "/bin/true"],
             ["/bin/false", "status 1"], 1),
            ("a program that is not there",
             ["--report", self.path("nothing"), "--compare", "/bin/true"], ["cannot run"], 1),
        ]
        for what, args, words, status in cases:
            with self.subTest(what):
                self.assertRefused(script(AGREEMENT, "--out", out, *args), "agreement.py:",
                                   *words, status=status)
                self.assertFalse(os.path.exists(out))


ROUND = {"cases": ["finstr", "StrStrI"], "rate": 2.5e9,
         "report": {"finstr": 2100, "StrStrI": 5000},
         "passes": {"finstr": [2090, 2100, 2110], "StrStrI": [4990, 5000]},
         "plan": {"finstr": 2098.5, "StrStrI": 4969.0},
         "warm": {"finstr": 2130.0, "StrStrI": 4972.0}}


def spoiled(field, case, value):
    """Two rounds, the second with one figure changed (or removed, for None)."""
    second = json.loads(json.dumps(ROUND))
    if value is None:
        del second[field][case]
    else:
        second[field][case] = value
    return [ROUND, second]


class Replay(Folder):
    def replay(self, rounds):
        path = self.write("rounds.json", json.dumps(rounds))
        return script(AGREEMENT, "--replay", path, "--out", self.path("agreement.md"))

    def test_a_replay_makes_the_table_again(self):
        result = self.replay([ROUND, ROUND])
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("| finstr | 2,100 | 2,100 | 2,098 | 2,130 | 1.001 | 0.986 | 1.000 | "
                      "2,100–2,100 |",
                      self.read("agreement.md"))

    def test_figures_no_table_can_be_made_of(self):
        cases = [
            ("a plan figure of 0", spoiled("plan", "finstr", 0), ["round 2", "plan[finstr]"]),
            ("a warm figure below 0", spoiled("warm", "StrStrI", -3), ["round 2", "warm[StrStrI]"]),
            ("a case missing", spoiled("plan", "StrStrI", None), ["round 2", "plan", "StrStrI"]),
            ("a case missing from the list",
             [ROUND, {**ROUND, "cases": ["finstr"]}], ["round 2", "lacks the case StrStrI"]),
            ("empty passes", spoiled("passes", "finstr", []), ["passes[finstr]", "no pass"]),
            ("passes whose median is 0", spoiled("passes", "finstr", [0, 0, 5]),
             ["median of passes[finstr]"]),
            ("a NaN", spoiled("report", "finstr", float("nan")), ["report[finstr]", "nan"]),
            ("an infinity", spoiled("plan", "finstr", float("inf")), ["plan[finstr]", "inf"]),
            ("a string", spoiled("warm", "finstr", "fast"), ["warm[finstr]", "not a number"]),
            ("a rate of 0", [{**ROUND, "rate": 0}], ["round 1", "rate"]),
            ("no cases", [{**ROUND, "cases": []}], ["names no cases"]),
            ("no rounds", [], ["holds no round"]),
        ]
        for what, rounds, words in cases:
            with self.subTest(what):
                self.assertRefused(self.replay(rounds), "agreement.py:", *words, status=1)
                self.assertFalse(os.path.exists(self.path("agreement.md")))


if __name__ == "__main__":
    unittest.main()
