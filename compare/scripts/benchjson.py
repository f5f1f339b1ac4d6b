"""Reading searchbench-compare's JSON (Google Benchmark's --benchmark_out_format=json), the
statistics of each benchmark's repetitions, and the small pieces every script here shares:
one-line refusals, argument errors in one line, and files written whole or not at all.

Benchmark names, slash-separated:
  Plan/<case>, PlanWarm/<case>                       the report's ten calls
  Corpus/<engine>/<corpus>/<mode>/<kind>:<m>/text:<n>
  Worst/<engine>/<name...>
  Roofline/<memchr|read>/<corpus>/text:<n>           scans a search cannot beat
Families this module does not know are passed over, so a newer program's JSON still reads.
"""

import argparse
import json
import math
import os
import statistics
import sys
import tempfile

# A benchmark whose repetitions spread more than this (standard deviation over mean) is noisy.
CV_LIMIT = 0.05
# Real time above CPU time by more than this share: the thread waited off the processor.
DESCHEDULED_LIMIT = 0.02
# The roofline rule, as searchbench-compare applies it at the end of a run (kRooflineMarginPercent
# and kRooflineReach in compare/harness/reporting.hpp): the two must agree.
# How far a search may seem to outrun the roofline of its text before it is refused: one
# search of a single byte is the memchr scan itself, and two equal scans differ by noise.
ROOFLINE_MARGIN = 0.10
# The scans a search is held to: those of texts within this factor of the bytes it reads.
ROOFLINE_REACH = 4

FAMILIES = ("Plan", "PlanWarm", "Corpus", "Worst", "Roofline")
# What Google Benchmark appends to a name for the options a benchmark was registered with.
OPTION_SUFFIXES = ("real_time", "process_time", "manual_time")
OPTION_KEYS = ("min_time", "min_warmup_time", "iterations", "repeats", "threads")
TIME_UNITS = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}


class Refused(Exception):
    """A user's mistake or an input the scripts will not draw from; the message is one line."""


def program_name():
    return os.path.basename(sys.argv[0]) or "compare"


class ArgumentParser(argparse.ArgumentParser):
    """argparse, with its complaint in one line and status 2."""

    def error(self, message):
        self.exit(2, f"{self.prog}: {message} (see --help)\n")


def positive_int(text):
    """An argparse type: a whole number of at least 1."""
    try:
        value = int(text)
    except ValueError:
        raise argparse.ArgumentTypeError(f"{text!r} is not a whole number") from None
    if value < 1:
        raise argparse.ArgumentTypeError(f"{text} is below 1")
    return value


def run_main(main):
    """Runs main(argv) and turns a refusal or a failed read or write into one line on
    standard error and status 1, never a traceback."""
    try:
        status = main(sys.argv[1:])
    except Refused as refusal:
        print(f"{program_name()}: {refusal}", file=sys.stderr)
        status = 1
    except OSError as error:
        where = f"{error.filename}: " if error.filename else ""
        print(f"{program_name()}: {where}{error.strerror or error}", file=sys.stderr)
        status = 1
    except KeyboardInterrupt:
        status = 130
    sys.exit(status)


def write_whole(path, content):
    """Writes content (str or bytes) to path through a temporary file in the same folder and
    a rename, so a failed write leaves the old file as it was."""
    data = content.encode("utf-8") if isinstance(content, str) else content
    folder = os.path.dirname(os.path.abspath(path))
    try:
        descriptor, temporary = tempfile.mkstemp(dir=folder,
                                                 prefix="." + os.path.basename(path) + ".")
    except OSError as error:
        raise Refused(f"cannot write {path}: {error.strerror}") from None
    try:
        with os.fdopen(descriptor, "wb") as stream:
            stream.write(data)
            stream.flush()
            os.fsync(stream.fileno())
        # mkstemp makes the file private; the result should read like any other file here.
        mask = os.umask(0)
        os.umask(mask)
        os.chmod(temporary, 0o666 & ~mask)
        os.replace(temporary, path)
    except BaseException:
        try:
            os.unlink(temporary)
        except OSError:
            pass
        raise


def make_folder(path):
    if os.path.exists(path) and not os.path.isdir(path):
        raise Refused(f"{path} is not a folder")
    try:
        os.makedirs(path, exist_ok=True)
    except OSError as error:
        raise Refused(f"cannot make the folder {path}: {error.strerror}") from None
    if not os.access(path, os.W_OK):
        raise Refused(f"cannot write into {path}")


def read_json(path):
    """The JSON document at path; a file that is missing, a folder, not text or not JSON is
    refused in one line."""
    try:
        with open(path, encoding="utf-8") as stream:
            return json.load(stream)
    except FileNotFoundError:
        raise Refused(f"{path}: no such file") from None
    except IsADirectoryError:
        raise Refused(f"{path} is a folder, not a JSON file") from None
    except UnicodeDecodeError:
        raise Refused(f"{path} is not text, let alone JSON") from None
    except json.JSONDecodeError as error:
        raise Refused(f"{path} is not valid JSON (line {error.lineno}: {error.msg})") from None


def load(path):
    """The JSON document at path, checked to be Google Benchmark output."""
    data = read_json(path)
    if (not isinstance(data, dict) or not isinstance(data.get("benchmarks"), list)
            or not isinstance(data.get("context"), dict)):
        raise Refused(f"{path} is not Google Benchmark JSON output (no context and benchmarks)")
    return data


def split_name(run_name):
    """The fields of a benchmark's name, without the options Google Benchmark appended."""
    fields = run_name.split("/")
    while len(fields) > 1 and (fields[-1] in OPTION_SUFFIXES
                               or fields[-1].split(":")[0] in OPTION_KEYS):
        fields.pop()
    return fields


def length_field(field, key):
    """n from "key:n", or None."""
    name, _, value = field.partition(":")
    if name != key or not value.isdigit():
        return None
    return int(value)


def parse_name(run_name):
    """A dict describing the benchmark, or None for a name of no known family."""
    fields = split_name(run_name)
    family = fields[0]
    if family in ("Plan", "PlanWarm") and len(fields) == 2:
        return {"family": family, "case": fields[1], "engine": None}
    if family == "Corpus" and len(fields) == 6:
        _, engine, corpus, mode, needle, text = fields
        kind, _, m = needle.partition(":")
        n = length_field(text, "text")
        if not m.isdigit() or n is None:
            return None
        return {"family": family, "engine": engine, "corpus": corpus, "mode": mode,
                "kind": kind, "m": int(m), "n": n,
                "workload": "/".join(fields[2:])}
    if family == "Worst" and len(fields) >= 3:
        return {"family": family, "engine": fields[1], "workload": "/".join(fields[2:])}
    if family == "Roofline" and len(fields) == 4:
        n = length_field(fields[3], "text")
        if n is None:
            return None
        return {"family": family, "engine": fields[1], "corpus": fields[2], "n": n,
                "workload": "/".join(fields[2:])}
    return None


def _number(run, key, name, least=0.0, strictly=True):
    """A finite figure above least: a real time or a rate of zero or less is no measurement,
    while a CPU clock may read 0 for a call shorter than its resolution."""
    value = run.get(key)
    if not isinstance(value, (int, float)) or isinstance(value, bool) or not math.isfinite(value):
        raise Refused(f"{name}: {key} is missing or not a number")
    if value < least or (strictly and value == least):
        raise Refused(f"{name}: {key} is {value}, not a positive figure")
    return float(value)


class Benchmark:
    """One benchmark's repetitions and what they say."""

    def __init__(self, name, info):
        self.name = name
        self.info = info
        self.times = []  # ns per iteration, real time, one per repetition
        self.cpu_times = []
        self.rates = []  # bytes per second, where the benchmark counts bytes
        self.ticks = []  # ticks per byte
        self.error = None

    def add(self, run):
        if run.get("error_occurred"):
            self.error = str(run.get("error_message", "skipped"))
            return
        scale = TIME_UNITS.get(run.get("time_unit", "ns"))
        if scale is None:
            raise Refused(f"{self.name}: unknown time unit {run.get('time_unit')!r}")
        self.times.append(_number(run, "real_time", self.name) * scale)
        self.cpu_times.append(_number(run, "cpu_time", self.name, strictly=False) * scale)
        # Every search counts the bytes it reads; the plan's calls alone are timed per call.
        if "bytes_per_second" in run or self.info.get("family") in ("Corpus", "Worst", "Roofline"):
            self.rates.append(_number(run, "bytes_per_second", self.name))
        if "ticks_per_byte" in run:
            self.ticks.append(_number(run, "ticks_per_byte", self.name))

    @property
    def repetitions(self):
        return len(self.times)

    @property
    def median(self):
        return statistics.median(self.times)

    @property
    def minimum(self):
        return min(self.times)

    @property
    def cv(self):
        """Sample standard deviation over mean, as Google Benchmark's cv aggregate; None for a
        single repetition."""
        if len(self.times) < 2:
            return None
        mean = statistics.fmean(self.times)
        return statistics.stdev(self.times) / mean if mean > 0 else None

    @property
    def off_processor(self):
        """The share by which real time exceeds CPU time over all repetitions."""
        cpu = sum(self.cpu_times)
        return sum(self.times) / cpu - 1 if cpu > 0 else 0.0

    @property
    def noisy(self):
        return self.cv is not None and self.cv > CV_LIMIT

    @property
    def descheduled(self):
        return self.off_processor > DESCHEDULED_LIMIT

    @property
    def flags(self):
        """Short marks for the tables: "noisy" for CV above the limit, "descheduled" for real
        time above CPU time."""
        marks = []
        if self.noisy:
            marks.append("noisy")
        if self.descheduled:
            marks.append("descheduled")
        return marks

    @property
    def flagged(self):
        return bool(self.flags)

    @property
    def gbps(self):
        """Median bytes per second, in GB/s (10^9); None where no bytes are counted."""
        return statistics.median(self.rates) / 1e9 if self.rates else None

    @property
    def bytes_read(self):
        """Bytes per call, as the program counted them: up to the end of the first match, or
        the whole text."""
        if not self.rates:
            return None
        return statistics.median(r * t * 1e-9 for r, t in zip(self.rates, self.times))

    @property
    def best_gbps(self):
        return max(self.rates) / 1e9 if self.rates else None

    @property
    def ns_per_byte(self):
        rate = self.gbps
        return 1 / rate if rate else None

    def get(self, key):
        return self.info.get(key)


def benchmarks(data, path):
    """{name: Benchmark} over the iteration runs of every known family, in the order the
    program registered them (random interleaving shuffles the JSON's). Aggregates are
    recomputed from the repetitions, so they are not read."""
    found = {}
    runs = 0
    aggregates = 0
    entries = data["benchmarks"]
    if all(isinstance(run, dict) for run in entries):
        def registered(indexed):
            index, run = indexed
            family = run.get("family_index")
            instance = run.get("per_family_instance_index")
            if isinstance(family, int) and isinstance(instance, int):
                return (family, instance, index)
            return (math.inf, 0, index)
        entries = [run for _, run in sorted(enumerate(entries), key=registered)]
    for run in entries:
        if not isinstance(run, dict):
            raise Refused(f"{path}: a benchmark entry is not an object")
        name = run.get("run_name", run.get("name"))
        if not isinstance(name, str):
            raise Refused(f"{path}: a benchmark has no name")
        if run.get("run_type") == "aggregate":
            aggregates += 1
            continue
        info = parse_name(name)
        if info is None:
            continue
        runs += 1
        key = "/".join(split_name(name))
        if key not in found:
            found[key] = Benchmark(key, info)
        found[key].add(run)
    if not runs:
        if aggregates:
            raise Refused(f"{path} holds aggregates only: run with "
                          "--benchmark_report_aggregates_only=false to keep each repetition")
        raise Refused(f"{path} holds no searchbench-compare benchmark")
    return found


def check_roofline(found):
    """Refuses any search that reads its bytes faster than the roofline scans of the same run
    read as many: such a figure comes from a search that did not read its text.

    A search is set against the scans of texts near the length it reads, not of its whole
    text: a first match early in a 1 MiB text is found in a few KiB that sit in the first-level
    cache, where a scan runs two or three times its speed over the whole MiB. The scans read
    bytes without regard to what they are, so every corpus's scans of a length count."""
    scans = {}
    for bench in found.values():
        if bench.get("family") == "Roofline" and bench.best_gbps:
            n = bench.get("n")
            scans[n] = max(scans.get(n, 0.0), bench.best_gbps)
    if not scans:
        return
    for bench in found.values():
        if bench.get("family") != "Corpus" or not bench.gbps:
            continue
        read = bench.bytes_read
        near = [rate for n, rate in scans.items()
                if read / ROOFLINE_REACH <= n <= read * ROOFLINE_REACH]
        # With no scan near its length nothing bounds it: a scan of another length runs from
        # another level of the cache.
        if not near:
            continue
        roof = max(near)
        if bench.gbps > roof * (1 + ROOFLINE_MARGIN):
            raise Refused(
                f"{bench.get('engine')} on {bench.get('workload')} reads {read:.0f} bytes at "
                f"{bench.gbps:.3g} GB/s, faster than the roofline scans of texts that long "
                f"({roof:.3g} GB/s): it cannot have read them; nothing drawn")


def machine(context):
    """The machine of the run, from the context the program writes."""
    parts = [context.get(key) for key in ("cpu_brand", "libc", "compiler")]
    parts = [str(part).strip() for part in parts if part]
    if not parts and context.get("host_name"):
        parts = [str(context["host_name"])]
    return ", ".join(parts) or "unnamed machine"


def format_figure(value, digits=3):
    if value is None or (isinstance(value, float) and not math.isfinite(value)):
        return ""
    return f"{value:.{digits}g}"


def markdown_table(header, rows, align=None):
    align = align or ["---"] + ["--:"] * (len(header) - 1)
    lines = ["| " + " | ".join(header) + " |", "|" + "|".join(align) + "|"]
    lines += ["| " + " | ".join(row) + " |" for row in rows]
    return "\n".join(lines) + "\n"
