"""The comparison's scripts as a user runs them: on small made-up JSON documents, with the
user's mistakes among them. Run with: python3 -m unittest discover -s tests/scripts"""

import csv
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
COMPARE = os.path.join(ROOT, "compare", "scripts")
sys.path[:0] = [os.path.join(ROOT, "tests", "support"), COMPARE]

import benchjson  # noqa: E402
import benchjson_fixture as fixture  # noqa: E402

PLOT = os.path.join(COMPARE, "plot.py")
TABLES = os.path.join(COMPARE, "readme_tables.py")
AGREEMENT = os.path.join(COMPARE, "agreement.py")
# A document small enough to draw in a few seconds, with every family in it.
SMALL = dict(corpora=("english", "dna"), engines=("finstr", "memmem", "BoyerMoore", "sse2"),
             needles=(1, 16), lengths=(256, 1 << 20), kinds=("rare", "absent"),
             modes=("first",))
HEADLINE = "Corpus/memmem/english/first/rare:16/text:1048576"


def has_matplotlib():
    return subprocess.run([sys.executable, "-c", "import matplotlib"],
                          capture_output=True).returncode == 0


def script(path, *args, env=None, limit_file_size=None):
    def limited():
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        resource.setrlimit(resource.RLIMIT_FSIZE, (limit_file_size, limit_file_size))
    return subprocess.run([sys.executable, path, *args], capture_output=True, text=True,
                          env=env, preexec_fn=limited if limit_file_size else None, timeout=300)


class Folder(unittest.TestCase):
    def setUp(self):
        self.temporary = tempfile.TemporaryDirectory()
        self.dir = self.temporary.name

    def tearDown(self):
        self.temporary.cleanup()

    def path(self, name):
        return os.path.join(self.dir, name)

    def write(self, name, content):
        path = self.path(name)
        mode = "wb" if isinstance(content, bytes) else "w"
        with open(path, mode) as stream:
            stream.write(content if mode == "wb" or isinstance(content, str)
                         else json.dumps(content))
        return path

    def json_file(self, name="run.json", **options):
        data = fixture.document(**{**SMALL, **options})
        return self.write(name, json.dumps(data))

    def assertRefused(self, result, *words, status=None):
        """One line on standard error, naming the script and the given words; no traceback."""
        self.assertNotEqual(result.returncode, 0, result.stdout)
        if status is not None:
            self.assertEqual(result.returncode, status)
        self.assertNotIn("Traceback", result.stderr)
        lines = result.stderr.splitlines()
        self.assertEqual(len(lines), 1, result.stderr)
        for word in words:
            self.assertIn(word, lines[0])


class Mistakes(Folder):
    """A user's mistake is one line and a non-zero status, for plot.py and readme_tables.py."""

    def test_plot_refuses_what_it_cannot_read(self):
        aggregates = fixture.document(**SMALL)
        aggregates["benchmarks"] = [b for b in aggregates["benchmarks"]
                                    if b["run_type"] == "aggregate"]
        no_time = fixture.document(**SMALL)
        del no_time["benchmarks"][0]["real_time"]
        no_bytes = fixture.document(**SMALL)
        search = next(b for b in no_bytes["benchmarks"] if b["name"].startswith("Corpus/"))
        del search["bytes_per_second"]
        zero_time = fixture.document(**SMALL)
        zero_time["benchmarks"][0]["real_time"] = 0
        other_program = {"context": {}, "benchmarks": [
            {"name": "BM_Sort/1024", "run_name": "BM_Sort/1024", "run_type": "iteration",
             "real_time": 1.0, "cpu_time": 1.0, "time_unit": "ns"}]}
        cases = [
            ("missing file", self.path("absent.json"), ["absent.json", "no such file"]),
            ("a folder", self.dir, ["folder"]),
            ("truncated JSON", self.write("cut.json", json.dumps(fixture.document(**SMALL))[:999]),
             ["not valid JSON"]),
            ("binary", self.write("binary.json", b"\x89PNG\r\n\x1a\n\xff\xfe"), ["not text"]),
            ("foreign object", self.write("foreign.json", '{"name": "x"}'),
             ["not Google Benchmark"]),
            ("a list", self.write("list.json", "[1, 2]"), ["not Google Benchmark"]),
            ("another program's benchmarks", self.write("other.json", json.dumps(other_program)),
             ["no searchbench-compare benchmark"]),
            ("aggregates only", self.write("aggregates.json", json.dumps(aggregates)),
             ["aggregates only", "--benchmark_report_aggregates_only=false"]),
            ("a run without its time", self.write("no_time.json", json.dumps(no_time)),
             ["Plan/crt_strstr", "real_time"]),
            ("a search without its byte count", self.write("no_bytes.json", json.dumps(no_bytes)),
             [search["run_name"].rsplit("/", 1)[0], "bytes_per_second"]),
            ("a time of zero", self.write("zero.json", json.dumps(zero_time)),
             ["Plan/crt_strstr", "not a positive figure"]),
        ]
        for what, path, words in cases:
            with self.subTest(what):
                self.assertRefused(script(PLOT, path, self.path("out")), "plot.py:", *words,
                                   status=1)
                self.assertFalse(os.path.exists(self.path("out")))

    def test_plot_refuses_a_folder_it_cannot_write(self):
        run = self.json_file()
        a_file = self.write("a_file", "x")
        for what, results, words in [("a file", a_file, ["not a folder"]),
                                     ("inside a file", os.path.join(a_file, "results"),
                                      ["cannot make the folder"])]:
            with self.subTest(what):
                self.assertRefused(script(PLOT, run, results), "plot.py:", *words, status=1)

    def test_wrong_arguments_are_one_line(self):
        run = self.json_file()
        for path, args in [(PLOT, []), (PLOT, [run]), (PLOT, [run, self.dir, "extra"]),
                           (PLOT, ["--dpi", "300", run, self.dir]), (TABLES, ["README.md"])]:
            with self.subTest(script=os.path.basename(path), args=args):
                self.assertRefused(script(path, *args), os.path.basename(path), "--help",
                                   status=2)

    def test_agreement_refuses_what_it_cannot_run_or_read(self):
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

    def test_missing_matplotlib_says_how_to_get_it(self):
        shadow = os.path.join(self.dir, "shadow", "matplotlib")
        os.makedirs(shadow)
        self.write(os.path.join("shadow", "matplotlib", "__init__.py"),
                   "raise ImportError('hidden by the test')\n")
        env = {**os.environ, "PYTHONPATH": os.path.dirname(shadow)}
        result = script(PLOT, self.json_file(), self.path("out"), env=env)
        self.assertRefused(result, "python3-matplotlib", "pip", status=1)


class Refusals(Folder):
    """Figures that cannot be true are refused with the engine and the workload named, and
    nothing is drawn from them."""

    def test_search_faster_than_the_roofline(self):
        result = script(PLOT, self.json_file(cheat="finstr"), self.path("out"))
        self.assertRefused(result, "finstr", "english/first/", "roofline", status=1)
        self.assertEqual(os.listdir(self.path("out")) if os.path.exists(self.path("out"))
                         else [], [])

    def test_roofline_bound(self):
        def bench(name, gbps, read):
            b = benchjson.Benchmark(name, benchjson.parse_name(name))
            b.add({"real_time": read / gbps, "cpu_time": read / gbps, "time_unit": "ns",
                   "bytes_per_second": gbps * 1e9})
            return b
        # Scans of 1 MiB from the last-level cache, and of 4 KiB from the first level.
        scans = [bench("Roofline/memchr/english/text:1048576", 30.0, 1 << 20),
                 bench("Roofline/read/english/text:1048576", 20.0, 1 << 20),
                 bench("Roofline/memchr/chinese/text:4096", 90.0, 4096)]
        search = "Corpus/memmem/german/first/rare:1/text:1048576"
        cases = [
            # GB/s, bytes the search read, refused
            (30.0, 1 << 20, False),    # a one-byte search is the memchr scan: a tie
            (32.9, 1 << 20, False),    # and noise above it
            (33.1, 1 << 20, True),
            (80.0, 3654, False),       # an early match, read from the first-level cache
            (80.0, 1 << 20, True),     # the same speed over the whole text
            (3000.0, 3654, True),      # a search that read nothing
            (500.0, 100000, False),    # no scan near 100 kB: nothing to judge it by
        ]
        for gbps, read, refused in cases:
            with self.subTest(gbps=gbps, read=read):
                found = {b.name: b for b in scans + [bench(search, gbps, read)]}
                if refused:
                    with self.assertRaisesRegex(benchjson.Refused, "memmem on german/first"):
                        benchjson.check_roofline(found)
                else:
                    benchjson.check_roofline(found)

    def test_counters_that_contradict_the_tick_rate(self):
        data = fixture.document(**SMALL)
        data["context"]["tsc_ticks_per_second"] = str(fixture.TICKS_PER_SECOND * 1.1)
        result = script(PLOT, self.write("rate.json", json.dumps(data)), self.path("out"))
        self.assertRefused(result, "ticks per byte", "time-stamp rate", status=1)


class Statistics(unittest.TestCase):
    """The flags, at their edges."""

    def test_flags(self):
        cases = [
            # real times, CPU times, noisy, descheduled
            ([100, 100, 100], [100, 100, 100], False, False),
            ([97, 103], [97, 103], False, False),        # CV 4.2%
            ([95, 105], [95, 105], True, False),         # CV 7.1%
            ([100], [100], False, False),                # one repetition: no CV at all
            ([101.9, 101.9], [100, 100], False, False),  # 1.9% off the processor
            ([102.1, 102.1], [100, 100], False, True),   # 2.1%
            ([100, 100, 130], [100, 100, 100], True, True),
        ]
        for times, cpu, noisy, descheduled in cases:
            with self.subTest(times=times, cpu=cpu):
                bench = benchjson.Benchmark("Plan/finstr", {"family": "Plan"})
                for real, used in zip(times, cpu):
                    bench.add({"real_time": real, "cpu_time": used, "time_unit": "ns"})
                self.assertEqual(bench.noisy, noisy)
                self.assertEqual(bench.descheduled, descheduled)
                self.assertEqual(bench.minimum, min(times))

    def test_names(self):
        cases = [
            ("Corpus/std::search/cyrillic/count/many:4096/text:1048576/real_time",
             {"engine": "std::search", "corpus": "cyrillic", "mode": "count", "kind": "many",
              "m": 4096, "n": 1048576, "workload": "cyrillic/count/many:4096/text:1048576"}),
            ("Worst/sse2/aaaa/a..aba..a:1024/min_time:0.050/real_time",
             {"engine": "sse2", "workload": "aaaa/a..aba..a:1024"}),
            ("Roofline/read/dna/text:256", {"engine": "read", "corpus": "dna", "n": 256}),
            ("PlanWarm/Boyer-Moore_long", {"family": "PlanWarm", "case": "Boyer-Moore_long"}),
            ("Corpus/memmem/english/first/rare:x/text:256", None),
            ("Scaling/memmem/pattern:5/text:256", None),
        ]
        for name, expected in cases:
            with self.subTest(name):
                info = benchjson.parse_name(name)
                if expected is None:
                    self.assertIsNone(info)
                else:
                    self.assertEqual({k: info[k] for k in expected}, expected)


@unittest.skipUnless(has_matplotlib(), "needs matplotlib (Debian: python3-matplotlib)")
class Pictures(Folder):
    """What plot.py writes, and that readme_tables.py puts it into a README."""

    def png_dpi(self, path):
        with open(path, "rb") as stream:
            data = stream.read()
        self.assertEqual(data[:8], b"\x89PNG\r\n\x1a\n", path)
        at = data.index(b"pHYs")
        per_metre, _, unit = struct.unpack(">IIB", data[at + 4:at + 13])
        self.assertEqual(unit, 1)
        return per_metre * 0.0254

    def test_pictures_tables_and_report_appear(self):
        out = self.path("out")
        run = self.json_file(noisy={HEADLINE}, descheduled={"Worst/sse2/aaaa/a..ab:10"},
                             skip=("BoyerMoore",))
        result = script(PLOT, run, out)
        self.assertEqual((result.returncode, result.stderr), (0, ""))
        pictures = ["corpora.png", "text_length.png", "needle_length.png", "summary.png",
                    "heatmap_english.png", "heatmap_dna.png", "worst.png"]
        for picture in pictures:
            with self.subTest(picture):
                self.assertGreaterEqual(self.png_dpi(os.path.join(out, picture)), 150)
        with open(os.path.join(out, "report.md"), encoding="utf-8") as stream:
            report = stream.read()
        for picture in pictures:
            self.assertIn(f"]({picture})", report)
        self.assertIn("Example CPU 9000, glibc 2.36, GCC 12.2.0", report)
        # The noisy benchmark is marked where its figure is quoted, and listed.
        headline_row = next(line for line in report.splitlines() if line.startswith("| memmem |"))
        self.assertIn("†", headline_row.split("|")[2])
        with open(os.path.join(out, "flagged.md"), encoding="utf-8") as stream:
            flagged = stream.read()
        self.assertIn(f"| {HEADLINE} | 5 |", flagged)
        self.assertIn("| Worst/sse2/aaaa/a..ab:10 | 5 |", flagged)
        self.assertIn("descheduled", flagged)
        with open(os.path.join(out, "benchmarks.csv"), encoding="utf-8") as stream:
            rows = {row["benchmark"]: row for row in csv.DictReader(stream)}
        self.assertEqual(rows[HEADLINE]["noisy"], "1")
        self.assertEqual(rows["Corpus/finstr/english/first/absent:16/text:1048576"]["noisy"], "0")
        self.assertNotIn("Corpus/BoyerMoore/english/first/rare:1/text:256", rows)
        # The summary ranks the fastest engine of the fixture first on every corpus.
        with open(os.path.join(out, "ranking.md"), encoding="utf-8") as stream:
            ranking = stream.read()
        self.assertIn("**english**: `sse2` (1.00) leads", ranking)
        self.assertIn("**dna**: `sse2` (1.00) leads", ranking)

    def test_missing_families_and_single_runs(self):
        out = self.path("out")
        run = self.json_file(worst=False, plan=False, roofline=False, repetitions=1,
                             corpora=("english",), engines=("memmem",))
        result = script(PLOT, run, out)
        self.assertEqual((result.returncode, result.stderr), (0, ""))
        written = set(os.listdir(out))
        self.assertTrue({"corpora.png", "summary.png", "heatmap_english.png", "report.md",
                         "benchmarks.csv"} <= written, written)
        self.assertNotIn("worst.png", written)

    def test_corpora_of_one_workload_share_a_heatmap(self):
        out = self.path("out")
        run = self.json_file(needles=(16,), lengths=(1 << 20,), kinds=("rare",))
        self.assertEqual(script(PLOT, run, out).returncode, 0)
        heatmaps = sorted(f for f in os.listdir(out) if f.startswith("heatmap_"))
        self.assertEqual(heatmaps, ["heatmap_other_corpora.png"])

    def test_tables_into_a_readme(self):
        out = self.path("out")
        self.assertEqual(script(PLOT, self.json_file(), out).returncode, 0)
        readme = self.write("README.md", "# Results\n\n<!-- compare:summary.md -->\nold\n"
                            "<!-- /compare:summary.md -->\n\nprose stays\n"
                            "<!-- compare:machine.md -->\n<!-- /compare:machine.md -->\n")
        for _ in range(2):  # a second run finds its own output and changes nothing
            result = script(TABLES, readme, out)
            self.assertEqual(result.returncode, 0, result.stderr)
            with open(readme, encoding="utf-8") as stream:
                text = stream.read()
            self.assertNotIn("old", text)
            self.assertIn("| sse2 | 1.00 (8) | 1.00 (8) |", text)
            self.assertIn("prose stays\n<!-- compare:machine.md -->\nRun of 2026-12-22", text)


class Tables(Folder):
    """readme_tables.py writes all or nothing."""

    README = ("# Comparison\n\n<!-- compare:a.md -->\nold a\n<!-- /compare:a.md -->\n"
              "text between, which may quote `<!-- compare:NAME -->`\n"
              "<!-- compare:b.md -->\nold b\n<!-- /compare:b.md -->\n")

    def setUp(self):
        super().setUp()
        os.makedirs(self.path("results"))
        self.write(os.path.join("results", "a.md"), "new a\n" * 50)
        self.write(os.path.join("results", "b.md"), "new b\n")

    def readme(self):
        with open(self.path("README.md"), encoding="utf-8") as stream:
            return stream.read()

    def test_refusals_leave_the_file_whole(self):
        cases = [
            ("a table that is not there", self.README.replace("b.md", "c.md"), ["c.md"]),
            ("an opening without its end", self.README + "<!-- compare:a.md -->\n",
             ["no <!-- /compare:a.md -->"]),
            ("a name outside the folder",
             self.README + "<!-- compare:../x -->\n<!-- /compare:../x -->\n", ["../x"]),
            ("no markers", "# Nothing to fill\n", ["no <!-- compare:NAME --> markers"]),
        ]
        for what, text, words in cases:
            with self.subTest(what):
                self.write("README.md", text)
                result = script(TABLES, self.path("README.md"), self.path("results"))
                self.assertRefused(result, "readme_tables.py:", *words, status=1)
                self.assertEqual(self.readme(), text)
        for what, args, words in [
                ("missing file", [self.path("none.md"), self.path("results")], ["no such file"]),
                ("missing folder", [self.path("README.md"), self.path("none")],
                 ["no such folder"])]:
            with self.subTest(what):
                self.assertRefused(script(TABLES, *args), *words, status=1)

    def test_a_failed_write_leaves_the_old_file(self):
        self.write("README.md", self.README)
        # The filled file is larger than the limit, the old one smaller: only the new write
        # can fail, and it must fail before the old file is touched.
        result = script(TABLES, self.path("README.md"), self.path("results"),
                        limit_file_size=len(self.README) + 10)
        self.assertRefused(result, "readme_tables.py:", status=1)
        self.assertEqual(self.readme(), self.README)
        self.assertEqual(sorted(os.listdir(self.dir)), ["README.md", "results"])
        result = script(TABLES, self.path("README.md"), self.path("results"))
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("new a\nnew a\n", self.readme())
        self.assertIn("`<!-- compare:NAME -->`\n<!-- compare:b.md -->\nnew b\n"
                      "<!-- /compare:b.md -->", self.readme())


if __name__ == "__main__":
    unittest.main()
