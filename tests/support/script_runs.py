"""Running the comparison's scripts as a user does, for their tests: a script as a program with
its status and its two streams, in a scratch folder of made-up JSON documents."""

import hashlib
import json
import os
import resource
import signal
import struct
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SCRIPTS = os.path.join(ROOT, "compare", "scripts")
# The modules every script shares: one-line refusals, whole-file writes, marked sections.
SHARED = os.path.join(ROOT, "util", "scripts")
sys.path[:0] = [os.path.join(ROOT, "tests", "support"), SCRIPTS, SHARED]

import benchjson_fixture as fixture  # noqa: E402
import interpreter  # noqa: E402

PLOT = os.path.join(SCRIPTS, "plot.py")
TABLES = os.path.join(SCRIPTS, "readme_tables.py")
AGREEMENT = os.path.join(SCRIPTS, "agreement.py")
# A document small enough to draw in a few seconds, with every family in it.
SMALL = dict(corpora=("english", "dna"), engines=("finstr", "memmem", "BoyerMoore", "sse2"),
             needles=(1, 16), lengths=(256, 1 << 20), kinds=("rare", "absent"),
             modes=("first",))
HEADLINE = "Corpus/memmem/english/first/rare:16/text:1048576/real_time"


# A script finds a Python with matplotlib as interpreter.py says; the pictures read back in
# the tests' own process need it in the interpreter running them.
needs_matplotlib = unittest.skipUnless(interpreter.find(["matplotlib"]),
                                       "needs matplotlib (Debian: python3-matplotlib)")
MATPLOTLIB_HERE = interpreter.imports(sys.executable, ["matplotlib"])
needs_matplotlib_here = unittest.skipUnless(
    MATPLOTLIB_HERE, f"needs matplotlib in {sys.executable} (Debian: python3-matplotlib)")
if not MATPLOTLIB_HERE:
    print(f"the pictures read back in this process are skipped: {sys.executable} has no "
          f"matplotlib; {interpreter.find(['matplotlib']) or 'no Python here'} has it",
          file=sys.stderr)


def script(path, *args, env=None, limit_file_size=None, stdin=subprocess.DEVNULL):
    """Runs a script with the interpreter running the tests; its CompletedProcess, text."""
    def limited():
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        resource.setrlimit(resource.RLIMIT_FSIZE, (limit_file_size, limit_file_size))
    return subprocess.run([sys.executable, path, *args], capture_output=True, text=True,
                          env={**os.environ, "PYTHONDONTWRITEBYTECODE": "1", **(env or {})},
                          stdin=stdin, preexec_fn=limited if limit_file_size else None,
                          timeout=300)


def png_dpi(path):
    """The resolution a PNG file states, in dots per inch; fails on a file that is no PNG."""
    with open(path, "rb") as stream:
        data = stream.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise AssertionError(f"{path} is not a PNG picture")
    at = data.index(b"pHYs")
    per_metre, _, unit = struct.unpack(">IIB", data[at + 4:at + 13])
    return per_metre * 0.0254 if unit == 1 else None


class Folder(unittest.TestCase):
    """A test in a scratch folder, with a few ways to fill it and one to read a refusal."""

    def setUp(self):
        self.temporary = tempfile.TemporaryDirectory()
        self.dir = self.temporary.name

    def tearDown(self):
        self.temporary.cleanup()

    def path(self, *names):
        return os.path.join(self.dir, *names)

    def write(self, name, content):
        path = self.path(name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        if isinstance(content, (dict, list)):
            content = json.dumps(content)
        with open(path, "wb" if isinstance(content, bytes) else "w") as stream:
            stream.write(content)
        return path

    def read(self, *names):
        with open(self.path(*names), encoding="utf-8") as stream:
            return stream.read()

    def json_file(self, name="run.json", **options):
        return self.write(name, fixture.document(**{**SMALL, **options}))

    def assertRefused(self, result, *words, status=None):
        """One line on standard error, holding the given words; no traceback; a non-zero
        status, or the one given."""
        self.assertNotEqual(result.returncode, 0, result.stdout)
        if status is not None:
            self.assertEqual(result.returncode, status, result.stderr)
        self.assertNotIn("Traceback", result.stderr)
        lines = result.stderr.splitlines()
        self.assertEqual(len(lines), 1, result.stderr)
        for word in words:
            self.assertIn(word, lines[0])

    def snapshot(self, folder):
        """{file name: digest of its bytes} of a folder, to see that a failed run left it as it
        was (digests, so that a failure prints names, not pictures)."""
        found = {}
        for name in sorted(os.listdir(folder)):
            with open(os.path.join(folder, name), "rb") as stream:
                found[name] = hashlib.sha256(stream.read()).hexdigest()[:16]
        return found
