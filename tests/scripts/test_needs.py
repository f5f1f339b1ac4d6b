"""The root README's list of what the project needs is what tests/ci/install.sh installs: the
same parts with the same packages, so that a user who installs from the list has what the
tests have."""

import os
import re
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                                "support"))
from script_runs import ROOT  # noqa: E402


class Needs(unittest.TestCase):
    def test_the_readme_lists_the_parts_install_sh_installs(self):
        listed = subprocess.run(["bash", os.path.join(ROOT, "tests", "ci", "install.sh"),
                                 "--list"], capture_output=True, text=True, check=True).stdout
        installed = {part: packages.split() for part, packages in
                     (line.split(": ", 1) for line in listed.splitlines())}
        with open(os.path.join(ROOT, "README.md"), encoding="utf-8") as stream:
            readme = stream.read()
        rows = re.findall(r"^\| `([\w-]+)` \|.*\| `([^`|]*)` \|$", readme, re.M)
        self.assertEqual({part: packages.split() for part, packages in rows}, installed)


if __name__ == "__main__":
    unittest.main()
