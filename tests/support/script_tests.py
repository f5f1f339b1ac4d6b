"""Runs one file of the scripts' tests for ctest, with unittest's account as usual. A file whose
tests were skipped for a package this machine lacks ends with status 77, ctest's skip, and one
line that names the package, so that a file that ran only in part is not reported passed.

    script_tests.py MODULE
"""

import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                                "scripts"))


def main(argv):
    if len(argv) != 1:
        print("usage: script_tests.py MODULE", file=sys.stderr)
        return 2
    module = argv[0]
    try:
        suite = unittest.defaultTestLoader.loadTestsFromName(module)
    except unittest.SkipTest as skipped:
        # A file whose every test needs the package says so as it is imported.
        print(f"{module}: every test skipped: {skipped}", file=sys.stderr)
        return 77
    result = unittest.TextTestRunner().run(suite)
    if not result.wasSuccessful():
        return 1
    if result.skipped:
        reasons = sorted({reason for _, reason in result.skipped})
        print(f"{module}: {len(result.skipped)} of {result.testsRun} tests skipped: "
              f"{'; '.join(reasons)}", file=sys.stderr)
        return 77
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
