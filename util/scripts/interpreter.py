"""The one rule that picks the Python for what a Python may lack (matplotlib for the pictures,
scipy for Google Benchmark's compare.py): the first of $PYTHON, the interpreter running,
python3 on the path and the system's /usr/bin/python3 that imports them all. A python3 first
on the path without Debian's modules (pyenv's, a virtual environment's) is passed over for one
that has them. The scripts, compare/scripts/run.sh and the tests' build all ask here.

  run_with(modules)  for a script: goes on where this interpreter has them, or runs the
                     script again under the first that has, or refuses naming the packages
  python3 util/scripts/interpreter.py MODULE...
                     prints that interpreter, or the one line naming what to install
"""

import importlib
import os
import shutil
import subprocess
import sys

from command_line import Refused, run_main

SYSTEM = "/usr/bin/python3"
# Each module's Debian package, for the line that says what to install.
PACKAGES = {"matplotlib": "python3-matplotlib", "scipy": "python3-scipy",
            "hypothesis": "python3-hypothesis"}
# Set for a script started again, so that a second start that still lacks them refuses.
AGAIN = "SEARCHBENCH_PYTHON_CHOSEN"


def candidates():
    found = [os.environ.get("PYTHON"), sys.executable, shutil.which("python3"), SYSTEM]
    return list(dict.fromkeys(python for python in found if python))


def imports(python, modules):
    try:
        return subprocess.run([python, "-c", "import " + ", ".join(modules)],
                              stdin=subprocess.DEVNULL, capture_output=True,
                              timeout=120).returncode == 0
    except (OSError, subprocess.TimeoutExpired):
        return False


def find(modules):
    """The first candidate that imports every module, or None."""
    return next((python for python in candidates() if imports(python, modules)), None)


def lacking(modules):
    packages = " ".join(PACKAGES.get(module, module) for module in modules)
    pip = " ".join(modules)
    return Refused(f"needs {', '.join(modules)}, which no Python here has (tried "
                   f"{', '.join(candidates())}): apt-get install {packages}, or pip install {pip}")


def run_with(modules):
    """Returns once this interpreter imports every module; otherwise starts the script again
    under the first candidate that does, or raises the refusal that names the packages."""
    try:
        for module in modules:
            importlib.import_module(module)
        os.environ.pop(AGAIN, None)
        return
    except ImportError:
        pass
    python = None if os.environ.get(AGAIN) else find(modules)
    if python is None:
        raise lacking(modules)
    os.environ[AGAIN] = python
    sys.stdout.flush()
    os.execv(python, [python, sys.argv[0], *sys.argv[1:]])


def main(argv):
    if not argv:
        raise Refused.with_status("usage: interpreter.py MODULE...", 2)
    python = find(argv)
    if python is None:
        raise lacking(argv)
    print(python)
    return 0


if __name__ == "__main__":
    run_main(main)
