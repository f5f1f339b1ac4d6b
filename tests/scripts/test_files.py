"""Files written whole: a link keeps pointing where it did, a file keeps its mode, a set of
files is put in place together or not at all; and a module run as a program says it is none."""

import os
import stat
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                                "support"))
from script_runs import SCRIPTS, SHARED, TABLES, Folder, script  # noqa: E402

import whole_files  # noqa: E402
from command_line import Refused  # noqa: E402

README = "# Comparison\n\n<!-- compare:a.md -->\nold\n<!-- /compare:a.md -->\n"


class Writer(Folder):
    """readme_tables.py fills a README through the shared writer, whatever the README is."""

    def setUp(self):
        super().setUp()
        self.write(os.path.join("results", "a.md"), "new\n")

    def fill(self, readme):
        return script(TABLES, readme, self.path("results"))

    def test_a_link_keeps_its_target_and_a_file_its_mode(self):
        cases = [
            # what, the README as made by setup(path), its mode after
            ("a plain file", lambda path: None, 0o644),
            ("a read-only file", lambda path: os.chmod(path, 0o444), 0o444),
            ("a file of the group", lambda path: os.chmod(path, 0o660), 0o660),
        ]
        for what, setup, mode in cases:
            with self.subTest(what):
                # Made anew: a user other than root may not write the last case's read-only one.
                if os.path.exists(self.path("README.md")):
                    os.unlink(self.path("README.md"))
                path = self.write("README.md", README)
                os.chmod(path, 0o644)
                setup(path)
                result = self.fill(path)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertIn("\nnew\n", self.read("README.md"))
                self.assertEqual(stat.S_IMODE(os.stat(path).st_mode), mode)
        for what, target in [("a relative link", "docs/README.md"),
                             ("an absolute link", self.path("docs", "README.md"))]:
            with self.subTest(what):
                real = self.write(os.path.join("docs", "README.md"), README)
                os.chmod(real, 0o640)
                link = self.path("README.md")
                os.unlink(link)
                os.symlink(target, link)
                result = self.fill(link)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(os.readlink(link), target)
                self.assertIn("\nnew\n", self.read("docs", "README.md"))
                self.assertEqual(stat.S_IMODE(os.stat(real).st_mode), 0o640)
                self.assertEqual(sorted(os.listdir(self.path("docs"))), ["README.md"])

    def test_what_is_no_regular_file_is_refused(self):
        os.mkfifo(self.path("fifo"))
        os.makedirs(self.path("folder"))
        cases = [("a FIFO", self.path("fifo")), ("a folder", self.path("folder")),
                 ("a device", "/dev/null")]
        for what, path in cases:
            with self.subTest(what):
                with self.assertRaisesRegex(Refused, "not a regular file"):
                    whole_files.write_whole(path, "text")
        self.assertTrue(stat.S_ISFIFO(os.stat(self.path("fifo")).st_mode))
        self.assertEqual(sorted(os.listdir(self.dir)), ["fifo", "folder", "results"])

    def test_a_set_is_put_in_place_together_or_not_at_all(self):
        old = {name: self.write(name, f"old {name}\n") for name in ("a", "b", "c")}
        staging = whole_files.Staging()
        for name in old:
            staging.add(old[name], f"new {name}\n")
        # The last one cannot be written: no file of the set may have been replaced.
        staging.add(self.path("missing", "d"), "new d\n")
        with self.assertRaisesRegex(Refused, "cannot write .*missing/d"):
            staging.commit()
        self.assertEqual([self.read(name) for name in old], ["old a\n", "old b\n", "old c\n"])
        self.assertEqual(sorted(os.listdir(self.dir)), ["a", "b", "c", "results"])


class Modules(unittest.TestCase):
    def test_a_module_run_as_a_program_says_so(self):
        for folder, module in [(SCRIPTS, name) for name in ("benchjson", "analysis", "drawing",
                                                             "pictures", "heatmaps", "tables")] + \
                [(SHARED, name) for name in ("whole_files", "command_line", "marked_sections")]:
            with self.subTest(module):
                result = script(os.path.join(folder, f"{module}.py"), "run.json", "out")
                self.assertEqual(result.returncode, 2)
                self.assertEqual(result.stdout, "")
                self.assertRegex(result.stderr, f"^{module}.py: a module .*, not a program;"
                                 "[^\n]*\n$")


if __name__ == "__main__":
    unittest.main()
