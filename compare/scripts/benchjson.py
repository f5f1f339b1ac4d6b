"""Reading searchbench-compare's JSON (Google Benchmark's --benchmark_out_format=json, every
repetition kept) into benchmarks with their facts and their repetitions' statistics.

Beside Google Benchmark's own keys the program writes into the context what the scripts know
of a run, each a JSON document in a string:
  engines     the engine table, in its order: each engine's name, family, colour and traits
  benchmarks  each benchmark's facts (family, engine, corpus, mode, kind, lengths, needle,
              first match, bytes a call reads), keyed by its run_name
  roofline    the program's verdict on each search against a plain read of what it must read
  figures     what the program took from each benchmark's repetitions: the ones it kept, their
              median real time and rate, and its flags; one rule, the program's, so that the
              scripts, its refusal and its ranking read the same figure
and the machine: cpu_vendor, cpu_family, cpu_model, cpu_isas, vector_isa, machine_id and more.
A run written before the program decided its figures (the committed runs among them) is read
by the rule it decides them with, taken here for those runs alone.
The scripts take every fact from there and never parse a benchmark's name. A run whose name is
not among the benchmarks belongs to a family newer than these scripts and is passed over.

Every figure is checked where it is read, finite and within what a machine can measure, and
refused in one line naming the benchmark and the field.
"""

import json
import math
import os
import re
import statistics
import sys

# The modules every script shares: one-line refusals, whole-file writes, marked sections.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                "util", "scripts"))

import whole_files  # noqa: E402
from command_line import Refused, library_only, reading, shown  # noqa: E402

# A benchmark whose repetitions spread more than this (standard deviation over mean) is noisy.
CV_LIMIT = 0.05
# Real time above CPU time by more than this share: the thread waited off the processor.
DESCHEDULED_LIMIT = 0.02
# What makes a figure flagged, in words, for every table and picture that marks one.
FLAG_RULE = (f"a coefficient of variation above {CV_LIMIT:.0%}, real time above CPU time by more "
             f"than {DESCHEDULED_LIMIT:.0%}, or more than half of its repetitions on a core another "
             "thread shared, as the core gauge read it; with fewer, its figures come from the "
             "other repetitions alone")
TIME_UNITS = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}

# The bounds of a figure that can be true: no iteration of a search lasts an hour (the longest,
# the worst cases', take milliseconds); no core reads 10^14 bytes a second (its first-level cache
# gives some 10^12); no text is longer than 2^48 bytes, the reach of a processor's addresses.
MAX_NANOSECONDS = 3600e9
MAX_BYTES_PER_SECOND = 1e14
MAX_BYTES = 1 << 48
# A time-stamp counter runs from some MHz to some GHz.
TICK_RATES = (1e6, 1e11)

# The families whose benchmarks search a text, and those that scan it for the roofline.
SEARCHES = ("Corpus", "Text", "Worst")
TEXT_SEARCHES = ("Corpus", "Text")
PLAN_FAMILIES = ("Plan", "PlanWarm")
ROOFLINE = "Roofline"


def _is_number(value):
    return isinstance(value, (int, float)) and not isinstance(value, bool)


def checked_number(value, where, field, low, high, low_included=False, whole=False):
    """value, if it is a finite number (a whole one if asked) in (low, high], or [low, high]
    with low_included; else one line naming where and the field. An integer too long for a
    float is out of range like any other."""
    bounds = f"{'[' if low_included else '('}{low:g}, {high:g}]"
    if isinstance(value, whole_files.HugeInteger):
        raise Refused(f"{where}: {field} is {value}, outside {bounds}")
    if not _is_number(value) or (whole and not isinstance(value, int)):
        raise Refused(f"{where}: {field} is {shown(value)}, not a "
                      f"{'whole number' if whole else 'number'}")
    if isinstance(value, float) and not math.isfinite(value):
        raise Refused(f"{where}: {field} is {value}, not a finite figure")
    if value < low or (value == low and not low_included) or value > high:
        raise Refused(f"{where}: {field} is {float(value):g}, outside {bounds}")
    return value


class Engine:
    """One row of the program's engine table."""

    REQUIRED = {"name": str, "family": str, "ours": bool, "ignores_case": bool}
    OPTIONAL = {"zero_terminated": bool, "minimum_pattern": int, "none_is_zero": bool,
                "folding": str, "colour": str}

    def __init__(self, row, where):
        if not isinstance(row, dict):
            raise Refused(f"{where} is not an object")
        for key, kind in {**self.REQUIRED, **self.OPTIONAL}.items():
            if key not in row:
                if key in self.REQUIRED:
                    raise Refused(f"{where} has no {key}")
                continue
            value = row[key]
            if not isinstance(value, kind) or (kind is int and isinstance(value, bool)):
                raise Refused(f"{where}: {key} is {shown(value)}, not {kind.__name__}")
        self.name = row["name"]
        self.family = row["family"]
        self.ours = row["ours"]
        self.ignores_case = row["ignores_case"]
        # "#rrggbb" from the engine table; None in a run written before the table had colours.
        self.colour = row.get("colour")
        if self.colour is not None and re.fullmatch(r"#[0-9a-f]{6}", self.colour) is None:
            raise Refused(f"{where}: colour is {json.dumps(self.colour)}, not #rrggbb")
        self.traits = {key: row[key] for key in self.OPTIONAL if key in row}

    def __repr__(self):
        return f"Engine({self.name!r})"


# A benchmark's facts: the kind of value each holds (None allowed for all but the family).
FACTS = {"family": str, "engine": str, "corpus": str, "mode": str, "kind": str,
         "needle_length": int, "text_length": int, "bytes_per_call": float, "needle": str,
         "match": int, "case": str, "placement": str}


def checked_facts(facts, where):
    if not isinstance(facts, dict):
        raise Refused(f"{where} is not an object")
    checked = {}
    for key, kind in FACTS.items():
        value = facts.get(key)
        if value is None:
            if key == "family":
                raise Refused(f"{where} has no family")
            checked[key] = None
            continue
        if kind is str:
            if not isinstance(value, str):
                raise Refused(f"{where}: {key} is {shown(value)}, not a string")
        elif key == "match":
            value = checked_number(value, where, key, -1, MAX_BYTES, low_included=True, whole=True)
        elif kind is int:
            value = checked_number(value, where, key, 0, MAX_BYTES, low_included=True, whole=True)
        else:
            value = float(checked_number(value, where, key, 0, MAX_BYTES))
        checked[key] = value
    length, match = checked["text_length"], checked["match"]
    if length is not None and match is not None and match >= 0 \
            and match + (checked["needle_length"] or 0) > length:
        raise Refused(f"{where}: match at {match} of a {checked['needle_length']}-byte needle "
                      f"ends past the text of {length} bytes")
    return checked


class Verdict:
    """The program's roofline verdict on one search: what it was held to (a plain read of the
    bytes it must read, "read", or in older runs a scan's benchmark), the rate the search would
    have had at that read's time, the bytes it must read where the program says, and whether it
    was refused for outrunning it."""

    def __init__(self, verdict, where):
        if not isinstance(verdict, dict) or not isinstance(verdict.get("refused"), bool):
            raise Refused(f"{where} is not a verdict with refused true or false")
        bound = verdict.get("bound")
        if bound is not None and not isinstance(bound, str):
            raise Refused(f"{where}: bound is {shown(bound)}, not a benchmark's name")
        rate = verdict.get("bound_bytes_per_second")
        if rate is not None:
            rate = checked_number(rate, where, "bound_bytes_per_second", 0, MAX_BYTES_PER_SECOND)
        must_read = verdict.get("must_read")
        if must_read is not None:
            must_read = checked_number(must_read, where, "must_read", 0, MAX_BYTES,
                                       low_included=True)
        self.bound = bound
        self.bound_bytes_per_second = rate
        self.must_read = must_read
        self.refused = verdict["refused"]


# The program's words for its flags.
FLAG_WORDS = ("noisy", "descheduled", "shared core")


class Decided:
    """What the program took from one benchmark's repetitions: the ones kept, by their place,
    their median real time in ns and median rate, and its flags."""

    def __init__(self, figures, where):
        if not isinstance(figures, dict):
            raise Refused(f"{where} is not an object")
        kept = figures.get("kept")
        if not isinstance(kept, list) or not kept:
            raise Refused(f"{where}: kept is {json.dumps(kept)}, not a list of repetitions")
        self.kept = [checked_number(index, where, "kept", 0, 1e6, low_included=True, whole=True)
                     for index in kept]
        self.real_time = checked_number(figures.get("real_time"), where, "real_time", 0,
                                        MAX_NANOSECONDS)
        rate = figures.get("bytes_per_second")
        self.bytes_per_second = None if rate is None else checked_number(
            rate, where, "bytes_per_second", 0, MAX_BYTES_PER_SECOND)
        flags = figures.get("flags")
        if not isinstance(flags, list) or any(flag not in FLAG_WORDS for flag in flags):
            raise Refused(f"{where}: flags is {json.dumps(flags)}, not a list of "
                          + ", ".join(FLAG_WORDS))
        self.flags = [word for word in FLAG_WORDS if word in flags]


class Benchmark:
    """One benchmark: its facts and its repetitions."""

    def __init__(self, name, facts):
        self.name = name  # the run_name, as Google Benchmark and its --benchmark_filter know it
        self.facts = facts
        self.times = []  # ns per iteration, real time, one per repetition
        self.cpu_times = []
        self.rates = []  # bytes per second, where the benchmark counts bytes
        self.ticks = []  # ticks per byte
        self.error = None
        self.verdict = None
        self.decided = None  # the program's Decided, where the run holds its figures
        # Per repetition, whether the core gauge read its core shared; and the lowest share of
        # an unshared core's throughput it read around one that was, 1.0 while none was.
        self.shared = []
        self.core_share = 1.0

    def get(self, key):
        return self.facts.get(key)

    def add(self, run):
        """Adds one iteration run of the JSON, every figure checked."""
        if run.get("error_occurred"):
            self.error = str(run.get("error_message") or "skipped")
            return
        unit = run.get("time_unit", "ns")
        scale = TIME_UNITS.get(unit) if isinstance(unit, str) else None
        if scale is None:
            raise Refused(f"{self.name}: time_unit is {shown(unit)}, not one of "
                          + ", ".join(TIME_UNITS))
        checked_number(run.get("iterations"), self.name, "iterations", 1, 1e15,
                       low_included=True, whole=True)
        self.times.append(checked_number(run.get("real_time"), self.name, "real_time", 0,
                                         MAX_NANOSECONDS / scale) * scale)
        # A CPU clock may read 0 for a call shorter than its resolution.
        self.cpu_times.append(checked_number(run.get("cpu_time"), self.name, "cpu_time", 0,
                                             MAX_NANOSECONDS / scale, low_included=True) * scale)
        # Every search counts the bytes it reads; the plan's calls alone are timed per call.
        if "bytes_per_second" in run or self.get("family") in SEARCHES + (ROOFLINE,):
            self.rates.append(checked_number(run.get("bytes_per_second"), self.name,
                                             "bytes_per_second", 0, MAX_BYTES_PER_SECOND))
        # The core gauge's verdict on the repetition, where the program knows this processor's
        # unshared core.
        shared = False
        if "core_shared" in run:
            shared = checked_number(run.get("core_shared"), self.name, "core_shared", 0, 1,
                                    low_included=True) >= 0.5
            if shared:
                share = checked_number(run.get("core_share"), self.name, "core_share", 0, 1)
                self.core_share = min(self.core_share, share)
        self.shared.append(shared)
        if "ticks_per_byte" in run:
            self.ticks.append(checked_number(run.get("ticks_per_byte"), self.name,
                                             "ticks_per_byte", 0, MAX_NANOSECONDS * TICK_RATES[1]))

    @property
    def timed(self):
        return bool(self.times)

    @property
    def repetitions(self):
        return len(self.times)

    @property
    def shared_repetitions(self):
        return sum(self.shared)

    def kept(self, values):
        """Of values, one per repetition, those the figures come from: the ones the program
        kept. An older run's: the repetitions on an unshared core where they are at least half
        of them, since one on a shared core reads up to twice the figure and would make a steady
        benchmark look noisy; else every one."""
        if self.decided is not None:
            return [values[index] for index in self.decided.kept]
        unshared = [value for value, shared in zip(values, self.shared) if not shared]
        return unshared if unshared and not self.older_shared_core else list(values)

    @property
    def median(self):
        """Real time in ns: the program's median of the kept repetitions (the mean of the middle
        two of an even count)."""
        if self.decided is not None:
            return self.decided.real_time
        return statistics.median(self.kept(self.times))

    @property
    def minimum(self):
        return min(self.kept(self.times))

    @property
    def cv(self):
        """Sample standard deviation over mean of the kept repetitions, as Google Benchmark's cv
        aggregate; None for a single one."""
        times = self.kept(self.times)
        if len(times) < 2:
            return None
        return statistics.stdev(times) / statistics.fmean(times)

    @property
    def off_processor(self):
        """The share by which real time exceeds CPU time over the kept repetitions."""
        cpu = sum(self.kept(self.cpu_times))
        return sum(self.kept(self.times)) / cpu - 1 if cpu > 0 else 0.0

    def _flag(self, word, older):
        return word in self.decided.flags if self.decided is not None else older

    @property
    def noisy(self):
        return self._flag("noisy", self.cv is not None and self.cv > CV_LIMIT)

    @property
    def descheduled(self):
        return self._flag("descheduled", self.off_processor > DESCHEDULED_LIMIT)

    @property
    def older_shared_core(self):
        return 2 * self.shared_repetitions > len(self.shared)

    @property
    def shared_core(self):
        """More than half of the repetitions on a shared core, so that its figures are theirs."""
        return self._flag("shared core", self.older_shared_core)

    @property
    def flags(self):
        """Words for the tables: "noisy" for CV above the limit, "descheduled" for real time
        above CPU time, "shared core" for more than half of them on a core the gauge read shared."""
        return [word for word, on in (("noisy", self.noisy), ("descheduled", self.descheduled),
                                      ("shared core", self.shared_core)) if on]

    @property
    def flagged(self):
        return self.noisy or self.descheduled or self.shared_core

    @property
    def spread(self):
        """How far the figure may be off, as a share: its CV, its time off the processor, or
        what the core gave up to a sharer in its most shared repetition, where those count."""
        given_up = 1 / self.core_share - 1 if self.shared_core else 0.0
        return max(self.cv or 0.0, max(self.off_processor, 0.0), given_up)

    @property
    def gbps(self):
        """Median bytes per second, in GB/s (10^9); None where no bytes are counted."""
        if not self.rates:
            return None
        if self.decided is not None and self.decided.bytes_per_second is not None:
            return self.decided.bytes_per_second / 1e9
        return statistics.median(self.kept(self.rates)) / 1e9

    @property
    def best_gbps(self):
        return max(self.kept(self.rates)) / 1e9 if self.rates else None

    @property
    def ns_per_byte(self):
        rate = self.gbps
        return 1 / rate if rate else None

    @property
    def bytes_read(self):
        """Bytes a call reads, as the program counted them: up to the end of the first match,
        or the whole text."""
        return self.get("bytes_per_call")

    @property
    def ended_early(self):
        """True for a search that stopped at a match before the end of its text."""
        length, read = self.get("text_length"), self.bytes_read
        return self.get("mode") == "first" and length is not None and read is not None \
            and read < length


def _decoded(context, key, kind, path):
    """The context's key, a JSON document in a string, decoded and of the given type."""
    text = context.get(key)
    if text is None:
        raise Refused(f"{path}: its context has no {key}: written by a searchbench-compare older "
                      "than these scripts; run it again")
    try:
        value = whole_files.parsed_json(text) if isinstance(text, str) else None
    except (json.JSONDecodeError, RecursionError):
        value = None
    if not isinstance(value, kind):
        raise Refused(f"{path}: the context's {key} is not a JSON {kind.__name__} in a string")
    return value


class Roofline:
    def __init__(self, value, path):
        where = f"{path}: roofline"
        self.margin_percent = checked_number(value.get("margin_percent"), where,
                                             "margin_percent", 0, 1000, low_included=True)
        verdicts = value.get("verdicts")
        if not isinstance(verdicts, dict):
            raise Refused(f"{where} has no verdicts")
        self.verdicts = {name: Verdict(verdict, f"{where}: verdict on {name}")
                         for name, verdict in verdicts.items()}


class Document:
    """One JSON file of the program: its context, engines, benchmarks and roofline verdicts."""

    def __init__(self, data, path):
        if (not isinstance(data, dict) or not isinstance(data.get("benchmarks"), list)
                or not isinstance(data.get("context"), dict)):
            raise Refused(f"{path} is not Google Benchmark JSON output (no context and "
                          "benchmarks)")
        self.path = path
        self.context = data["context"]
        rows = _decoded(self.context, "engines", list, path)
        self.engines = {}
        for index, row in enumerate(rows):
            engine = Engine(row, f"{path}: engines[{index}]")
            if engine.name in self.engines:
                raise Refused(f"{path}: the engine {engine.name} is listed twice")
            self.engines[engine.name] = engine
        facts = _decoded(self.context, "benchmarks", dict, path)
        self.roofline = Roofline(_decoded(self.context, "roofline", dict, path), path)
        self.benchmarks = self._read_runs(data["benchmarks"], facts)
        for name, bench in self.benchmarks.items():
            bench.verdict = self.roofline.verdicts.get(name)
        if "figures" in self.context:
            self._read_figures(_decoded(self.context, "figures", dict, path))

    def _read_figures(self, figures):
        """The program's figures of each benchmark, each kept repetition one the run holds."""
        decided = figures.get("benchmarks")
        if not isinstance(decided, dict):
            raise Refused(f"{self.path}: the context's figures hold no benchmarks")
        for name, bench in self.benchmarks.items():
            if name not in decided or not bench.timed:
                continue
            bench.decided = Decided(decided[name], f"{self.path}: figures[{name}]")
            if max(bench.decided.kept) >= bench.repetitions:
                raise Refused(f"{self.path}: figures[{name}] keeps repetition "
                              f"{max(bench.decided.kept)}, of {bench.repetitions}")

    def _read_runs(self, runs, facts):
        """{run_name: Benchmark} of the benchmarks that ran, in the order the program
        registered them (the facts' order; random interleaving shuffles the runs')."""
        found = {}
        aggregates = 0
        for run in runs:
            if not isinstance(run, dict):
                raise Refused(f"{self.path}: a benchmark entry is not an object")
            name = run.get("run_name", run.get("name"))
            if not isinstance(name, str):
                raise Refused(f"{self.path}: a benchmark has no name")
            if run.get("run_type") == "aggregate":
                aggregates += 1
                continue
            if name not in facts:
                continue
            if name not in found:
                bench = Benchmark(name, checked_facts(facts[name], f"{self.path}: benchmarks"
                                                                   f"[{name}]"))
                found[name] = bench
                if bench.get("engine") is not None and bench.get("family") in SEARCHES \
                        and bench.get("engine") not in self.engines:
                    raise Refused(f"{name}: engine {bench.get('engine')} is not in the "
                                  "context's engines")
            found[name].add(run)
        if not found:
            if aggregates:
                raise Refused(f"{self.path} holds aggregates only: run with "
                              "--benchmark_report_aggregates_only=false to keep each repetition")
            raise Refused(f"{self.path} holds no searchbench-compare benchmark")
        order = {name: index for index, name in enumerate(facts)}
        return dict(sorted(found.items(), key=lambda item: order[item[0]]))

    @property
    def tick_rate(self):
        """The time-stamp counter's ticks per second the program measured, or None."""
        text = self.context.get("tsc_ticks_per_second")
        if text is None:
            return None
        try:
            rate = float(text)
        except (TypeError, ValueError):
            rate = text
        return checked_number(rate, f"{self.path}: context", "tsc_ticks_per_second",
                              *TICK_RATES)

    def __getitem__(self, key):
        """A context string, "" where the run did not record it."""
        value = self.context.get(key)
        return "" if value is None else str(value).strip()


def load(path):
    """The Document at path: a JSON file the program wrote, every fact and figure checked."""
    with reading(path):
        return Document(whole_files.read_json(path), path)


if __name__ == "__main__":
    library_only(__file__)
