"""The guard every script runs under: whatever its main raises is one line on standard error,
naming the script and what it was reading, and a non-zero status; never a traceback, unless
the developer asks for one."""

import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                                "support"))
from script_runs import SHARED, Folder, script  # noqa: E402

# A script whose main raises what its first argument names, inside the reading of run.json or
# after it.
SCRIPT = f"""
import sys
sys.path.insert(0, {SHARED!r})
from command_line import Refused, reading, run_main


def fail(what):
    if what == "value":
        raise ValueError("a message\\nof two lines")
    if what == "overflow":
        return float(10 ** 400)
    if what == "key":
        return {{}}["a key"]
    if what == "memory":
        raise MemoryError()
    if what == "recursion":
        return fail(what)
    if what == "refusal":
        raise Refused("a refusal\\nof two lines")
    if what == "os":
        return open("/nonexistent/a\\nname")


def main(argv):
    what, where = argv
    with reading("run.json"):
        if where == "inside":
            fail(what)
    fail(what)


run_main(main)
"""


class Guard(Folder):
    def test_whatever_main_raises_is_one_line(self):
        guarded = self.write("guarded.py", SCRIPT)
        cases = [
            # what is raised, where, pieces of the line
            ("value", "inside", ["while reading run.json: ValueError: a message\\nof two lines",
                                 "SEARCHBENCH_TRACEBACK=1"]),
            ("overflow", "inside", ["while reading run.json: OverflowError"]),
            ("key", "after", ["after reading run.json: KeyError: 'a key'"]),
            ("memory", "inside", ["while reading run.json: out of memory"]),
            ("recursion", "inside", ["while reading run.json: RecursionError"]),
            ("refusal", "inside", ["guarded.py: a refusal\\nof two lines"]),
            ("os", "after", ["/nonexistent/a\\nname: No such file or directory"]),
        ]
        for what, where, pieces in cases:
            with self.subTest(what):
                result = script(guarded, what, where)
                self.assertRefused(result, "guarded.py: ", *pieces, status=1)

    def test_the_developer_may_ask_for_the_traceback(self):
        result = script(self.write("guarded.py", SCRIPT), "key", "inside",
                        env={"SEARCHBENCH_TRACEBACK": "1"})
        self.assertEqual(result.returncode, 1)
        self.assertIn("Traceback", result.stderr)
        self.assertIn("guarded.py: failed while reading run.json: KeyError",
                      result.stderr.splitlines()[-1])


if __name__ == "__main__":
    unittest.main()
