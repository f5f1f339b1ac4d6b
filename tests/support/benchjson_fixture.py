"""Small searchbench-compare JSON documents, made up but shaped as the program writes them:
every repetition an iteration run, Google Benchmark's aggregates after them, and the context
with the machine, the engine table, each benchmark's facts, the roofline's verdicts and the
figures the program takes from the repetitions; or, with older=True, as the program wrote them
before it decided those figures and held searches to scans of other texts."""

import json
import math
import random
import statistics

TICKS_PER_SECOND = 2.5e9
# The engine table, in its order: name, family, ours, ignores_case, folding.
ENGINE_TABLE = [
    ("finstr", "this project", True, False, "exact"),
    ("InStringL", "this project", True, False, "exact"),
    ("InstrCi1", "this project", True, True, "every_byte"),
    ("BoyerMoore", "this project", True, False, "exact"),
    ("strstr", "C library", False, False, "exact"),
    ("memmem", "C library", False, False, "exact"),
    ("strcasestr", "C library", False, True, "ascii_case"),
    ("string_view::find", "C++ library", False, False, "exact"),
    ("sse2", "vectorised", False, False, "exact"),
]
ENGINES = [row[0] for row in ENGINE_TABLE]
# Each engine's colour in the table, as the program writes it; runs written before the table
# had colours have none.
COLOURS = {"finstr": "#1f77b4", "InStringL": "#17becf", "InstrCi1": "#2ca02c",
           "BoyerMoore": "#393b79", "strstr": "#ff7f0e", "memmem": "#8c564b",
           "strcasestr": "#e7ba52", "string_view::find": "#e377c2", "sse2": "#9467bd"}
# GB/s on a 1 MiB text, made up: what matters is that they differ.
SPEED = {"finstr": 2.5, "InStringL": 4.0, "InstrCi1": 2.0, "BoyerMoore": 3.0, "strstr": 9.0,
         "memmem": 10.0, "strcasestr": 1.5, "string_view::find": 5.0, "sse2": 14.0}
PLAN = ["crt_strstr", "finstr", "InStringL", "InstrCi 1s", "InstrCi 2s", "InstrCi 1L",
        "InstrCi 2L", "Boyer-Moore short", "Boyer-Moore long", "StrStrI"]
WORST = [("aaaa_a..ab:10", "a" * 9 + "b"), ("aaaa_a..aba..a:1024", "a" * 511 + "b" + "a" * 512)]
WORST_LENGTH = 65536
HAYSTACK_LENGTH = 2661
MACHINE = {"cpu_brand": "Example CPU 9000", "cpu_vendor": "AuthenticAMD", "cpu_family": "26",
           "cpu_model": "2", "cpu_stepping": "1", "cpu_isas": "sse2 avx2 avx512",
           "vector_isa": "avx512", "machine_id": "amd-family26-model2-avx512",
           "libc": "glibc 2.36", "libc_strstr": "unknown", "compiler": "GCC 12.2.0"}


def engine_row(name, family, ours, ignores_case, folding, colours=True):
    row = {"name": name, "family": family, "ours": ours, "ignores_case": ignores_case,
           "zero_terminated": family == "this project" and name != "BoyerMoore",
           "minimum_pattern": 2 if name == "BoyerMoore" else 0,
           "none_is_zero": name == "finstr", "folding": folding}
    if colours and name in COLOURS:
        row["colour"] = COLOURS[name]
    return row


def runs(name, ns, repetitions, spread, bytes_per_call=None, cpu_share=1.0, label="", seed=None):
    """The iteration runs of one benchmark and Google Benchmark's four aggregates; their spread
    is drawn from seed (the name by default)."""
    rng = random.Random(seed or name)
    entries = []
    for index in range(repetitions):
        time = ns * (1 + spread * (rng.random() - 0.5) * 2)
        entry = {"name": name, "family_index": 0, "per_family_instance_index": 0,
                 "run_name": name, "run_type": "iteration", "repetitions": repetitions,
                 "repetition_index": index, "threads": 1, "iterations": 1000,
                 "real_time": time, "cpu_time": time * cpu_share, "time_unit": "ns",
                 "label": label}
        if bytes_per_call:
            rate = bytes_per_call / time * 1e9
            entry["bytes_per_second"] = rate
            entry["ticks_per_byte"] = TICKS_PER_SECOND / rate
        entries.append(entry)
    times = [entry["real_time"] for entry in entries]
    mean = sum(times) / len(times)
    for aggregate in ("mean", "median", "stddev", "cv"):
        entries.append({"name": f"{name}_{aggregate}", "run_name": name,
                        "run_type": "aggregate", "aggregate_name": aggregate,
                        "repetitions": repetitions, "threads": 1, "iterations": repetitions,
                        "real_time": mean, "cpu_time": mean, "time_unit": "ns"})
    return entries


def needle_of(corpus, kind, m):
    """A made-up needle, escaped and cut at 32 bytes as the program writes it."""
    return (f"{kind[0]}{corpus[:2]}" * m)[:min(m, 32)]


def first_match(kind, m, n):
    """Where the made-up needle first occurs: a rare one in the last quarter, a common one
    early, an absent one nowhere."""
    if kind == "absent":
        return -1
    if kind == "rare":
        return n - n // 4 - m if n - n // 4 >= m else 0
    return min(n // 64, n - m)


def label(needle, match):
    where = f"first match at {match}" if match >= 0 else "no match"
    return f'needle "{needle}" {where}'


def document(corpora=("english", "dna"), engines=ENGINES, needles=(1, 16, 256),
             lengths=(256, 65536, 1048576), kinds=("rare", "absent"), modes=("first", "count"),
             repetitions=5, spread=0.01, worst=True, plan=True, roofline=True, noisy=(),
             descheduled=(), cheat=None, skip=(), errors=(), names=None, context=None,
             text_family="Corpus", colours=True, older=False):
    """A whole JSON document. noisy and descheduled name benchmarks to spoil; cheat names an
    engine whose searches the roofline refused; skip names engines that cannot take a
    one-byte needle (and so are not registered for one); errors names engines whose searches
    of the last corpus end with the library's error run, as a skip in the first call does;
    names maps each run_name the
    fixture would give to the one written instead, to show that no name is parsed; text_family
    "Text" makes the searches those of a user's texts (corpora then name the files); worst
    may list worst cases of its own, (name, needle), in place of WORST; colours
    False leaves the engine table without colours, as runs written before it had them; older
    True writes no figures and the verdicts of scans, as runs written before those."""
    benchmarks = []
    facts = {}
    verdicts = {}
    scans = {}
    searches = []
    rename = names or (lambda name: name)

    def add(name, ns, fact, bytes_per_call=None, text=""):
        seed = name + "/real_time"
        name = rename(seed)
        share = 0.9 if name in descheduled else 1.0
        if fact.get("engine") in errors and fact.get("corpus") == corpora[-1]:
            benchmarks.extend({"name": name, "run_name": name, "run_type": "iteration",
                               "repetitions": repetitions, "repetition_index": index,
                               "error_occurred": True, "iterations": 0, "real_time": 0,
                               "cpu_time": 0, "time_unit": "ns",
                               "error_message": "skipped: it cannot take this text"}
                              for index in range(repetitions))
        else:
            benchmarks.extend(runs(name, ns, repetitions, 0.3 if name in noisy else spread,
                                   bytes_per_call, share, text, seed))
        base = {key: None for key in ("engine", "corpus", "mode", "kind", "needle_length",
                                      "text_length", "bytes_per_call", "needle", "match",
                                      "case")}
        facts[name] = {**base, **fact, "bytes_per_call": bytes_per_call}
        return name

    if plan:
        for family in ("Plan", "PlanWarm"):
            for index, case in enumerate(PLAN):
                ns = 800 + 40 * index - (100 if family == "PlanWarm" else 0)
                add(f"{family}/{case.replace(' ', '_')}", ns,
                    {"family": family, "case": case, "text_length": HAYSTACK_LENGTH,
                     "needle": "wings", "needle_length": 5, "match": 2619}, HAYSTACK_LENGTH,
                    label("wings", 2619))
    table = {row[0]: row for row in ENGINE_TABLE}
    for c, corpus in enumerate(corpora):
        for engine in engines:
            for mode in modes:
                for kind in kinds:
                    for m in needles:
                        if m == 1 and engine in skip:
                            continue
                        for n in lengths:
                            match = first_match(kind, m, n)
                            read = n if mode == "count" or match < 0 else match + m
                            gbps = SPEED.get(engine, 3.0) * (1 + 0.3 * c) * (1 + math.log2(m) / 20)
                            gbps *= 0.6 if n == 256 else 1.0
                            needle = needle_of(corpus, kind, m)
                            if table.get(engine, ("",) * 4)[3]:
                                needle = needle[:1].upper() + needle[1:]
                            name = add(f"{text_family}/{engine}/{corpus}/{mode}/{kind}:{m}"
                                       f"/text:{n}", read / gbps,
                                       {"family": text_family, "engine": engine, "corpus": corpus,
                                        "mode": mode, "kind": kind, "needle_length": m,
                                        "text_length": n, "needle": needle, "match": match},
                                       read, label(needle, match))
                            searches.append((name, read, engine == cheat, engine))
        if roofline:
            for scan, gbps in (("memchr", 30.0), ("read", 45.0)):
                for n in lengths:
                    rate = gbps * (0.6 if n == 256 else 1)
                    name = add(f"Roofline/{scan}/{corpus}/text:{n}", n / rate,
                               {"family": "Roofline", "engine": scan, "corpus": corpus,
                                "text_length": n}, n)
                    if rate > scans.get(n, ("", 0))[1]:
                        scans[n] = (name, rate * 1e9)
    for name, read, refused, engine in searches:
        if older:
            near = [scan for length, scan in scans.items() if read / 4 <= length <= read * 4]
            bound = max(near, key=lambda scan: scan[1]) if near else (None, None)
            verdicts[name] = {"bound": bound[0], "bound_bytes_per_second": bound[1],
                              "refused": refused}
        else:
            # The read is timed beside each search, so each engine's reading of one workload
            # is a little apart from the others'.
            rate = 45.0 + engines.index(engine) % 3
            verdicts[name] = {"bound": "read", "bound_bytes_per_second": rate * 1e9,
                              "must_read": read, "read_time": read / rate, "refused": refused}
    if worst:
        for case, needle in WORST if worst is True else worst:
            for engine in engines:
                match = WORST_LENGTH - len(needle)
                add(f"Worst/{engine}/{case}", 65536 * (1 + len(engine) % 5),
                    {"family": "Worst", "engine": engine, "case": case, "mode": "first",
                     "needle_length": len(needle), "text_length": WORST_LENGTH,
                     "needle": needle[:32], "match": match}, WORST_LENGTH,
                    label(needle[:32], match))
    registered = {row[0] for row in ENGINE_TABLE}
    extra = [(engine, "vectorised", False, False, "exact") for engine in engines
             if engine not in registered]
    rows = [engine_row(*row, colours=colours) for row in ENGINE_TABLE + extra
            if row[0] in engines]
    skipped = len(skip) * len(corpora) * len(modes) * len(kinds) * len(lengths)
    decided = {} if older else {"figures": json.dumps(figures_of(benchmarks))}
    roofline_rule = {"margin_percent": 10, "reach": 4} if older else {"margin_percent": 10}
    return {
        "context": {"date": "2026-12-22T10:00:00+00:00", "host_name": "fixture",
                    "executable": "searchbench-compare", "num_cpus": 4, "mhz_per_cpu": 2500,
                    "cpu_scaling_enabled": False, "library_build_type": "release",
                    **MACHINE, "tsc_ticks_per_second": str(TICKS_PER_SECOND),
                    "skipped": str(skipped if 1 in needles else 0),
                    "engines": json.dumps(rows), "benchmarks": json.dumps(facts),
                    "roofline": json.dumps({**roofline_rule, "verdicts": verdicts}),
                    **decided, **(context or {})},
        "benchmarks": benchmarks,
    }


def figures_of(benchmarks):
    """The program's figures of the runs: every repetition kept (no core gauge in these), the
    medians, and the flags of the same rule."""
    times, cpus, rates = {}, {}, {}
    for run in benchmarks:
        if run.get("run_type") != "iteration" or run.get("error_occurred"):
            continue
        name = run["run_name"]
        times.setdefault(name, []).append(run["real_time"])
        cpus.setdefault(name, []).append(run["cpu_time"])
        if "bytes_per_second" in run:
            rates.setdefault(name, []).append(run["bytes_per_second"])
    each = {}
    for name, real in times.items():
        noisy = len(real) > 1 and statistics.stdev(real) / statistics.fmean(real) > 0.05
        descheduled = sum(real) / sum(cpus[name]) - 1 > 0.02
        each[name] = {"kept": list(range(len(real))), "real_time": statistics.median(real),
                      "bytes_per_second": statistics.median(rates[name]) if name in rates
                      else None,
                      "flags": [word for word, on in (("noisy", noisy),
                                                      ("descheduled", descheduled)) if on]}
    return {"rule": "the median of the kept repetitions", "time_unit": "ns", "benchmarks": each}


def write(path, data):
    with open(path, "w", encoding="utf-8") as stream:
        json.dump(data, stream)
