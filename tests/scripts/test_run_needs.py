"""run.sh looks for everything it needs before it builds or measures anything: what is missing
is one line naming its Debian package, and no build folder is made."""

import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                                "support"))
from script_runs import ROOT, SCRIPTS, Folder  # noqa: E402

RUN_SH = os.path.join(SCRIPTS, "run.sh")


class Needs(Folder):
    def hidden(self, module):
        """A folder for PYTHONPATH in which importing the module fails, as where it is missing."""
        self.write(os.path.join("hidden", module, module, "__init__.py"),
                   "raise ImportError('hidden by the test')\n")
        return self.path("hidden", module)

    def commands_but(self, command):
        """A folder for PATH with every command of /usr/bin but one."""
        folder = self.path("commands")
        os.makedirs(folder)
        for name in os.listdir("/usr/bin"):
            if name != command:
                os.symlink(os.path.join("/usr/bin", name), os.path.join(folder, name))
        return folder

    def test_what_is_missing_is_named_before_anything_is_built(self):
        baseline = self.write("baseline.json", "{}")
        rows = [
            ("no ninja", [], {"PATH": self.commands_but("ninja")}, "ninja-build"),
            ("no matplotlib", [], {"PYTHONPATH": self.hidden("matplotlib")},
             "python3-matplotlib"),
            ("no scipy for compare.py", ["--against", baseline],
             {"PYTHONPATH": self.hidden("scipy")}, "python3-scipy"),
        ]
        for what, args, env, package in rows:
            with self.subTest(what):
                build = self.path("build-" + what.replace(" ", "-"))
                done = subprocess.run(["bash", RUN_SH, *args], cwd=ROOT, capture_output=True,
                                      text=True, stdin=subprocess.DEVNULL, timeout=120,
                                      env={**os.environ, "SEARCHBENCH_BUILD": build, **env})
                self.assertRefused(done, "run.sh: needs", package, status=1)
                self.assertFalse(os.path.exists(build), "run.sh began the build")


if __name__ == "__main__":
    unittest.main()
