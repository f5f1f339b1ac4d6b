"""agreement.py: the report's figures beside the plan family's, from programs or a replay."""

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


if __name__ == "__main__":
    unittest.main()
