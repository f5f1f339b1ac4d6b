"""The scripts' readers fed documents that hypothesis makes from real ones and spoils: a field
replaced by any JSON value or dropped, an integer of thousands of digits, a file cut short or
with a byte changed, a report's or a table's lines dropped, doubled or changed. Each reader
takes the document, or answers as its script does, in one line with a non-zero status: never
with a failure that no check of its foresaw.

Quick by default: a few dozen documents a reader, the same on every run. With
SEARCHBENCH_FUZZ_EXAMPLES=N, N of them from a new seed each run."""

import contextlib
import copy
import importlib.util
import io
import json
import os
import re
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                                "support"))
from script_runs import ROOT, Folder, fixture  # noqa: E402

# Hypothesis keeps what it learns of Unicode in a folder of its own, by default in the working
# folder, which is the source tree's: the test's temporary folder instead.
os.environ.setdefault("HYPOTHESIS_STORAGE_DIRECTORY",
                      os.path.join(tempfile.gettempdir(), "searchbench-hypothesis"))
try:
    import hypothesis
    from hypothesis import strategies as st
except ImportError:
    raise unittest.SkipTest("needs hypothesis (Debian: python3-hypothesis)") from None

sys.path += [os.path.join(ROOT, "bench")]
import agreement  # noqa: E402
import analysis  # noqa: E402
import command_line  # noqa: E402
import compare_runs  # noqa: E402
import machines  # noqa: E402
import marked_sections  # noqa: E402
import pictures  # noqa: E402
import report_fixture  # noqa: E402
import tables  # noqa: E402
import time_away  # noqa: E402
import warnings_analysis  # noqa: E402


def bench_module(name):
    """A script of bench/ by its file, where its name would stand for a module of Python's."""
    spec = importlib.util.spec_from_file_location(f"bench_{name}",
                                                  os.path.join(ROOT, "bench", f"{name}.py"))
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


bench_warnings = bench_module("warnings")

EXAMPLES = int(os.environ.get("SEARCHBENCH_FUZZ_EXAMPLES") or 0)
FUZZED = hypothesis.settings(max_examples=EXAMPLES or 40, derandomize=not EXAMPLES,
                             deadline=None, database=None,
                             suppress_health_check=list(hypothesis.HealthCheck))

# Any JSON value, a few levels deep; integers past a float's range among them.
JSON_VALUES = st.recursive(
    st.none() | st.booleans() | st.floats() | st.text(max_size=12)
    | st.integers() | st.integers(min_value=10 ** 300, max_value=10 ** 320),
    lambda inner: st.lists(inner, max_size=3) | st.dictionaries(st.text(max_size=8), inner,
                                                                max_size=3),
    max_leaves=6)
# The lengths of the integers written over a number of a document: past a float's range, and
# past the 4300 digits Python reads at most.
HUGE_DIGITS = st.sampled_from([309, 401, 4301, 5001])
NUMBER = re.compile(rb"-?\d+(?:\.\d+)?(?:[eE][-+]?\d+)?")


def decodes(text):
    try:
        json.loads(text)
    except ValueError:
        return False
    return True


def spoiled_value(draw, value, embedded):
    """value with one spoil at a place drawn in it: a value replaced by any JSON value, or a
    key or an item dropped. A string under a key of embedded is a JSON document of its own,
    into which the spoil may go."""
    if isinstance(value, (dict, list)) and value and draw(st.integers(0, 3)) > 0:
        key = draw(st.sampled_from(list(value) if isinstance(value, dict) else
                                   range(len(value))))
        inner = value[key]
        if key in embedded and isinstance(inner, str) and decodes(inner) and draw(st.booleans()):
            value[key] = json.dumps(spoiled_value(draw, json.loads(inner), embedded))
        elif draw(st.integers(0, 4)) == 0:
            value.pop(key)
        else:
            value[key] = spoiled_value(draw, inner, embedded)
        return value
    return draw(JSON_VALUES)


def spoiled_bytes(draw, data):
    """data cut short, with a byte changed, with bytes put in, or with a number made an
    integer of hundreds or thousands of digits."""
    how = draw(st.sampled_from(["cut", "byte", "insert", "digits"]))
    at = draw(st.integers(0, len(data)))
    if how == "cut":
        return data[:at]
    if how == "byte":
        return data[:at] + bytes([draw(st.integers(0, 255))]) + data[at + 1:]
    if how == "insert":
        return data[:at] + draw(st.binary(min_size=1, max_size=8)) + data[at:]
    numbers = list(NUMBER.finditer(data))
    if not numbers:
        return data
    number = draw(st.sampled_from(numbers))
    return data[:number.start()] + b"9" * draw(HUGE_DIGITS) + data[number.end():]


@st.composite
def spoiled_json(draw, document, embedded=()):
    """The bytes of a file holding document, spoiled once or more: in its values, or in its
    bytes."""
    value = copy.deepcopy(document)
    for _ in range(draw(st.integers(0, 3))):
        value = spoiled_value(draw, value, embedded)
    data = json.dumps(value).encode("utf-8")
    for _ in range(draw(st.integers(0, 2))):
        data = spoiled_bytes(draw, data)
    return data


@st.composite
def spoiled_lines(draw, text, separator="\n"):
    """text with a few of its lines dropped, doubled, cut or replaced, or with a number made
    an integer of thousands of digits."""
    lines = text.split(separator)
    for _ in range(draw(st.integers(1, 4))):
        at = draw(st.integers(0, len(lines) - 1)) if lines else 0
        how = draw(st.sampled_from(["drop", "double", "cut", "replace", "digits"]))
        if not lines:
            lines = [draw(st.text(max_size=40))]
        elif how == "drop":
            del lines[at]
        elif how == "double":
            lines.insert(at, lines[at])
        elif how == "cut":
            lines[at] = lines[at][:draw(st.integers(0, len(lines[at])))]
        elif how == "replace":
            lines[at] = draw(st.text(max_size=40))
        else:
            lines[at] = re.sub(r"\d+", "9" * draw(HUGE_DIGITS), lines[at], count=1)
    return separator.join(lines)


def answer(read):
    """The status and standard error of read(), run as a script runs its main."""
    said = io.StringIO()
    with contextlib.redirect_stderr(said), contextlib.redirect_stdout(io.StringIO()):
        status = command_line.guarded(lambda argv: read() and 0, [])
    return status, said.getvalue()


class Readers(Folder):
    def assertAnswered(self, read):
        """read() reads, or refuses in one line and a non-zero status; nothing unforeseen."""
        status, said = answer(read)
        self.assertNotIn("unforeseen", said)
        self.assertEqual(len(said.splitlines()), 1 if status else 0, said)


# A run of every family, small enough to read in a moment.
RUN = fixture.document(corpora=("english",), engines=("finstr", "memmem", "sse2"),
                       needles=(1, 16), lengths=(256, 1 << 20), kinds=("rare", "absent"),
                       modes=("first",), repetitions=2)
EMBEDDED = ("engines", "benchmarks", "roofline", "verdicts", "figures")
RUN_FILE = json.dumps(RUN).encode("utf-8")


def tables_of(path):
    run = analysis.load(path)
    tables.all_tables(run, run.geometric_means(), [], pictures.caption)


class ComparisonJson(Readers):
    @FUZZED
    @hypothesis.given(st.data())
    def test_plot_reads_a_run_or_refuses_it(self, data):
        path = self.write("run.json", data.draw(spoiled_json(RUN, EMBEDDED)))
        self.assertAnswered(lambda: tables_of(path))

    @FUZZED
    @hypothesis.given(st.data())
    def test_compare_runs_sets_two_runs_side_by_side_or_refuses(self, data):
        baseline = self.write("baseline.json", RUN_FILE)
        new = self.write("new.json", data.draw(spoiled_json(RUN, EMBEDDED)))
        difference = data.draw(st.lists(JSON_VALUES | st.fixed_dictionaries(
            {"name": st.text(max_size=8), "utest": JSON_VALUES}), max_size=4))

        def compared():
            old, run = analysis.load(baseline), analysis.load(new)
            compare_runs.check_same_processor(old, run)
            compare_runs.summary(old, run, compare_runs.p_values(difference), 0.05, "table")
        self.assertAnswered(compared)

    @FUZZED
    @hypothesis.given(st.data())
    def test_machines_sets_the_committed_machines_side_by_side_or_refuses(self, data):
        results = self.path("results")
        self.write(os.path.join("results", RUN["context"]["machine_id"], "baseline.json"),
                  data.draw(spoiled_json(RUN, EMBEDDED)))

        def side_by_side():
            runs = machines.committed(results)
            machines.machines_table(runs)
            machines.standing_table(runs)
        self.assertAnswered(side_by_side)


ROUND = {"cases": ["finstr", "StrStrI"], "rate": 2.5e9,
         "report": {"finstr": 2100, "StrStrI": 5000},
         "passes": {"finstr": [2090, 2100, 2110], "StrStrI": [4990, 5000]},
         "plan": {"finstr": 2098.5, "StrStrI": 4969.0},
         "warm": {"finstr": 2130.0, "StrStrI": 4972.0}}
STEADY = {"crt_strstr": 200, "finstr": [2000, 2010, 1990, 2000, 2400, 2000, 2000, 2000],
          "StrStrI (shlwapi.dll)": 3000}
REPORT = report_fixture.report(STEADY)
PASSES = range(1, 9)
# Its standard error as SEARCHBENCH_SHOW_GAUGE=1 makes it, in the shape of a real run's.
WARNINGS = "\n".join([
    "searchbench: gauge: start 3588/11206; " + "; ".join(
        f"pass {n} 3562/11232, {3562 + 3400 * (n == 4)}/11180" for n in PASSES)
    + "; end 3562/11128; cost 2000 of 4000000 ticks",
    "searchbench: clock: counter 2596071 kHz; core MHz start 3707; " + "; ".join(
        f"pass {n} 3698, 3715" for n in PASSES) + "; end 3681",
    "searchbench: waited: " + "; ".join(f"pass {n} {0 if n > 6 else 22890752} ns"
                                        for n in PASSES)
    + "; in the measurements, ns: crt_strstr 5602674 0 0 0 0 0 0 0",
    "searchbench: warning: the processor was shared during passes 4 and 5: it gave this process "
    "0.53 of the throughput it gave in pass 6; every figure of those passes may read up to 89% "
    "high; it moved the mean of StrStrI by 6.1% against its unshared passes",
    "searchbench: warning: the core ran at 3.71 GHz, 5% below the 3.89 GHz this processor "
    "reaches: every figure may read about 5% high",
    "searchbench: warning: another process took the processor during passes 1 to 6: this process "
    "waited 152.6 ms to run; it moved the means of finstr and crt_strstr by 9.1%",
    "searchbench: warning: finstr: mean 2050 is 5.1% above the median of its passes (2000); "
    "pass 5 read 2400",
])


def warnings_runs():
    """A few runs of the report as bench/warnings.py keeps them, from the fixture's report."""
    parsed = warnings_analysis.parse(REPORT, WARNINGS, "searchbench")
    return {"new": [{**parsed, "condition": condition}
                    for condition in ("idle", "idle", "busy", "unprivileged")]}


WARNINGS_RUNS = {"context": {"machine": {"brand": "AMD EPYC", "vendor": "AuthenticAMD",
                                         "family": "26", "model": "2", "usable": "sse2 avx2",
                                         "libc": "glibc 2.36", "compiler": "GCC 12.2.0"},
                             "date": "2026-12-26", "cpu": 13, "programs": {"new": "searchbench"}},
                 "runs": warnings_runs()}
with open(os.path.join(ROOT, "bench", "results", "time_away_full.md"), encoding="utf-8") as stream:
    TIME_AWAY = stream.read()


class BenchReaders(Readers):
    @FUZZED
    @hypothesis.given(st.data())
    def test_agreement_replays_its_rounds_or_refuses(self, data):
        path = self.write("rounds.json", data.draw(spoiled_json([ROUND, ROUND])))
        self.assertAnswered(lambda: agreement.table(agreement.load_rounds(path)))

    @FUZZED
    @hypothesis.given(st.data())
    def test_a_report_is_read_or_refused(self, data):
        report = data.draw(spoiled_lines(REPORT, "\r\n"))
        errors = data.draw(spoiled_lines(WARNINGS))

        def read():
            agreement.report_cases(report, "searchbench")
            run = warnings_analysis.parse(report, errors, "searchbench")
            warnings_analysis.covered(run)
        self.assertAnswered(read)

    @FUZZED
    @hypothesis.given(st.data())
    def test_warnings_replays_its_runs_or_refuses(self, data):
        path = self.write("warnings.json", data.draw(spoiled_json(WARNINGS_RUNS)))

        def replayed():
            context, runs = bench_warnings.read_replay(path)
            bench_warnings.tables(runs, 5.0, 2.0)
            warnings_analysis.readme_figures(list(runs.values())[-1], context, "a machine")
        self.assertAnswered(replayed)

    @FUZZED
    @hypothesis.given(st.data())
    def test_the_time_away_table_is_read_or_refused(self, data):
        table = data.draw(spoiled_lines(TIME_AWAY))

        def read():
            rows, aways = time_away.parse(table)
            time_away.summary(rows, aways, "a processor", "2026-01-01", 12, 11)
        self.assertAnswered(read)

    @FUZZED
    @hypothesis.given(st.data())
    def test_marked_sections_are_filled_or_refused(self, data):
        self.write(os.path.join("results", "figures.md"), b"- 12 of 30 runs\n")
        text = data.draw(spoiled_lines("Before\n<!-- bench:figures.md -->\nold\n"
                                       "<!-- /bench:figures.md -->\nAfter\n"))
        self.assertAnswered(lambda: marked_sections.filled(
            text, "bench", [self.path("results")],
            self.path("README.md")))


if __name__ == "__main__":
    unittest.main()
