"""Small searchbench-compare JSON documents, made up but shaped as the program writes them:
every repetition an iteration run, Google Benchmark's aggregates after them, the context
with the machine and the time-stamp rate."""

import json
import math
import random

TICKS_PER_SECOND = 2.5e9
ENGINES = ["finstr", "InStringL", "InstrCi1", "BoyerMoore", "strstr", "memmem",
           "string_view::find", "sse2"]
# GB/s on a 1 MiB text, made up: what matters is that they differ.
SPEED = {"finstr": 2.5, "InStringL": 4.0, "InstrCi1": 2.0, "BoyerMoore": 3.0, "strstr": 9.0,
         "memmem": 10.0, "string_view::find": 5.0, "sse2": 14.0}
PLAN = ["crt_strstr", "finstr", "InStringL", "InstrCi_1s", "InstrCi_2s", "InstrCi_1L",
        "InstrCi_2L", "Boyer-Moore_short", "Boyer-Moore_long", "StrStrI"]


def run(name, ns, repetitions, spread, bytes_per_call=None, cpu_share=1.0, seed=0):
    """The iteration runs of one benchmark and Google Benchmark's four aggregates."""
    rng = random.Random(f"{name}/{seed}")
    runs = []
    for index in range(repetitions):
        time = ns * (1 + spread * (rng.random() - 0.5) * 2)
        entry = {"name": name + "/real_time", "family_index": 0, "per_family_instance_index": 0,
                 "run_name": name + "/real_time", "run_type": "iteration",
                 "repetitions": repetitions, "repetition_index": index, "threads": 1,
                 "iterations": 1000, "real_time": time, "cpu_time": time * cpu_share,
                 "time_unit": "ns"}
        if bytes_per_call:
            rate = bytes_per_call / time * 1e9
            entry["bytes_per_second"] = rate
            entry["ticks_per_byte"] = TICKS_PER_SECOND / rate
        runs.append(entry)
    times = [r["real_time"] for r in runs]
    mean = sum(times) / len(times)
    for aggregate in ("mean", "median", "stddev", "cv"):
        runs.append({"name": f"{name}/real_time_{aggregate}", "run_name": name + "/real_time",
                     "run_type": "aggregate", "aggregate_name": aggregate,
                     "repetitions": repetitions, "threads": 1, "iterations": repetitions,
                     "real_time": mean, "cpu_time": mean, "time_unit": "ns"})
    return runs


def document(corpora=("english", "dna"), engines=ENGINES, needles=(1, 16, 256),
             lengths=(256, 65536, 1048576), kinds=("rare", "absent"), modes=("first", "count"),
             repetitions=5, spread=0.01, worst=True, plan=True, roofline=True, noisy=(),
             descheduled=(), cheat=None, skip=()):
    """A whole JSON document. noisy and descheduled name benchmarks to spoil; cheat names an
    engine that returns at once; skip names engines that cannot take a one-byte needle."""
    benchmarks = []

    def add(name, ns, bytes_per_call=None):
        share = 0.9 if name in descheduled else 1.0
        benchmarks.extend(run(name, ns, repetitions, 0.3 if name in noisy else spread,
                              bytes_per_call, share))

    if plan:
        for family in ("Plan", "PlanWarm"):
            for index, case in enumerate(PLAN):
                add(f"{family}/{case}", 800 + 40 * index - (100 if family == "PlanWarm" else 0))
    for c, corpus in enumerate(corpora):
        for engine in engines:
            for mode in modes:
                for kind in kinds:
                    for m in needles:
                        if m == 1 and engine in skip:
                            continue
                        for n in lengths:
                            gbps = SPEED.get(engine, 3.0) * (1 + 0.3 * c) * (1 + math.log2(m) / 20)
                            gbps *= 0.6 if n == 256 else 1.0
                            if engine == cheat:
                                gbps = 2.5e6
                            add(f"Corpus/{engine}/{corpus}/{mode}/{kind}:{m}/text:{n}",
                                n / gbps, n)
        if roofline:
            for scan, gbps in (("memchr", 30.0), ("read", 45.0)):
                for n in lengths:
                    add(f"Roofline/{scan}/{corpus}/text:{n}", n / (gbps * (0.6 if n == 256 else 1)),
                        n)
    if worst:
        for workload in ("aaaa/a..ab:10", "aaaa/a..aba..a:1024"):
            for engine in engines:
                add(f"Worst/{engine}/{workload}", 65536 * (1 + len(engine) % 5), 65536)
    return {
        "context": {"date": "2026-12-22T10:00:00+00:00", "host_name": "fixture",
                    "executable": "searchbench-compare", "num_cpus": 4, "mhz_per_cpu": 2500,
                    "cpu_scaling_enabled": False, "library_build_type": "release",
                    "cpu_brand": "Example CPU 9000", "libc": "glibc 2.36",
                    "compiler": "GCC 12.2.0", "tsc_ticks_per_second": str(TICKS_PER_SECOND),
                    "skipped": str(len(skip) * len(corpora) * len(modes) * len(kinds)
                                   * len(lengths))},
        "benchmarks": benchmarks,
    }


def write(path, data):
    with open(path, "w", encoding="utf-8") as stream:
        json.dump(data, stream)
