"""What a run of searchbench-compare says: its benchmarks sorted by family and workload, each
engine's time per byte over the fastest engine's, the geometric means of those ratios, and
which flags could change a ranking. The pictures and the tables draw from this alone.

The engines that ignore case look for another needle than the exact ones (the capitalised
one, found wherever its case differs), so they are ranked among themselves.
"""

import os
import statistics
import sys

# The modules every script shares: one-line refusals, whole-file writes, marked sections.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                "util", "scripts"))

import benchjson  # noqa: E402
from benchjson import PLAN_FAMILIES, ROOFLINE, TEXT_SEARCHES, Refused  # noqa: E402
from command_line import library_only  # noqa: E402

FLAG_MARK = "†"

# The headline workload: a needle of this length, over the whole text when it can be had.
HEADLINE_NEEDLE = 16
HEADLINE_KINDS = ("rare", "absent", "common", "many", "user")
HEADLINE_MODES = ("first", "count")
# How far ticks per byte times bytes per second, or bytes per second times the time, may drift
# from what the run recorded: rounding in the JSON stays far below it; a unit slip or a
# missing division does not.
TOLERANCE = 0.01
EXACT = "exact"
CASE_IGNORED = "case ignored"


def machine_name(document):
    """The machine by its processor's identity and instruction sets, not its brand alone."""
    family, model = document["cpu_family"], document["cpu_model"]
    identity = " ".join(part for part in (
        document["cpu_vendor"], f"family {family}" if family else "",
        f"model {model}" if model.isdigit() else "") if part)
    described = "; ".join(part for part in (
        identity, document["cpu_isas"],
        f"vector search on {document['vector_isa']}" if document["vector_isa"] else "") if part)
    name = document["cpu_brand"] or document["host_name"] or "unnamed machine"
    if described:
        name += f" ({described})"
    return ", ".join(part for part in (name, document["libc"], document["compiler"]) if part)


def rank_may_change(bench, cost, rivals):
    """True when bench's spread (its CV, or its time off the processor) reaches a rival's
    figure, so that the order of the two could turn over. cost(bench) is what is ranked."""
    if not bench.flagged:
        return False
    low, high = cost(bench) * (1 - bench.spread), cost(bench) * (1 + bench.spread)
    for rival in rivals:
        if rival is bench:
            continue
        value = cost(rival)
        if low <= value * (1 + rival.spread) and value * (1 - rival.spread) <= high:
            return True
    return False


def cost_per_byte(bench):
    """What engines are ranked by: time per byte read, or per call where no bytes count."""
    return bench.ns_per_byte if bench.ns_per_byte else bench.median


class Workload:
    """The search that several engines make: the facts they share."""

    def __init__(self, bench):
        get = bench.get
        needle = get("needle")
        # An engine that ignores case gets the needle capitalised: the same workload.
        self.key = (get("family"), get("corpus"), get("mode"), get("kind"), get("needle_length"),
                    get("text_length"), get("placement"), get("case"),
                    needle.lower() if needle else None)
        self.family = get("family")
        self.corpus = get("corpus")
        self.mode = get("mode")
        self.kind = get("kind")
        self.needle_length = get("needle_length")
        self.text_length = get("text_length")
        self.case = get("case")
        self.placement = get("placement")  # None where the text is where the program keeps it
        self.needle = needle

    @property
    def label(self):
        """A short name for a row or a title, made from the facts."""
        if self.family in TEXT_SEARCHES:
            needle = f'"{self.needle}"' if self.kind == "user" else \
                f"{self.kind}:{self.needle_length}"
            placed = f"/{self.placement}" if self.placement else ""
            return f"{self.corpus}/{self.mode}/{needle}/text:{self.text_length}{placed}"
        if self.case:
            return self.case
        return f'"{self.needle}" ({self.needle_length} B) in {self.text_length} B'

    def sort_key(self):
        return (self.mode or "", self.kind or "", self.needle_length or 0, self.text_length or 0,
                self.placement or "", self.corpus or "", self.needle or "")


class Run:
    """The benchmarks of one JSON file, sorted by family, with the engine table beside them."""

    def __init__(self, document):
        self.document = document
        self.context = document.context
        self.engines = document.engines
        self.machine = machine_name(document)
        self.machine_id = document["machine_id"]
        self.date = document["date"][:10]
        self.tick_rate = document.tick_rate
        known = PLAN_FAMILIES + TEXT_SEARCHES + ("Worst", ROOFLINE)
        self.all = {n: b for n, b in document.benchmarks.items() if b.get("family") in known}
        self.timed = {n: b for n, b in self.all.items() if b.timed}
        self.skipped = {n: b for n, b in self.all.items() if not b.timed}
        self.check_verdicts()
        self.check_counters()
        of = self.of_family
        self.searches = of(*TEXT_SEARCHES)
        self.scans = of(ROOFLINE)
        self.worst = of("Worst")
        self.plan = of(*PLAN_FAMILIES)
        self.corpora = list(dict.fromkeys(b.get("corpus") for b in self.searches + self.scans
                                          if b.get("corpus") is not None))
        present = {b.get("engine") for b in self.all.values()
                   if b.get("family") in TEXT_SEARCHES + ("Worst",)}
        self.engine_order = [name for name in self.engines if name in present]
        self.search_engines = self.engines_of(*TEXT_SEARCHES)
        self.families = list(dict.fromkeys(self.engines[name].family for name in self.engines))

    def engines_of(self, *families):
        """The engines of the families' benchmarks, in table order, skipped ones too: a picture
        or a table shows each, ran or not."""
        present = {b.get("engine") for b in self.all.values() if b.get("family") in families}
        return [name for name in self.engines if name in present]

    def of_family(self, *families):
        return [b for b in self.timed.values() if b.get("family") in families]

    def group_of(self, engine):
        return CASE_IGNORED if self.engines[engine].ignores_case else EXACT

    def engine_label(self, engine):
        """The engine's name, and that it ignores case where it does."""
        return f"{engine} (ignores case)" if self.group_of(engine) == CASE_IGNORED else engine

    def groups(self, engines):
        """engines split into the exact ones and those that ignore case, each in table order;
        a group with no engine is left out."""
        split = {EXACT: [], CASE_IGNORED: []}
        for engine in engines:
            split[self.group_of(engine)].append(engine)
        return {group: members for group, members in split.items() if members}

    def rank_marks(self, benches):
        """{engine: FLAG_MARK or ""}: the mark only where the spread could change the engine's
        place among the engines of its group in benches ({engine: benchmark})."""
        marks = {}
        for members in self.groups(benches).values():
            rivals = [benches[e] for e in members]
            marks.update({e: FLAG_MARK if rank_may_change(benches[e], cost_per_byte, rivals)
                          else "" for e in members})
        return marks

    @property
    def ours(self):
        return [name for name, engine in self.engines.items() if engine.ours]

    def check_verdicts(self):
        """Refuses a run in which the program refused a search: its figure is faster than the
        scans that bound it, so it cannot have read its text."""
        for bench in self.timed.values():
            if bench.verdict is not None and bench.verdict.refused:
                bound = bench.verdict.bound or "the roofline"
                raise Refused(f"{bench.name}: the program refused it, faster than {bound} in "
                              "the same run; nothing drawn")

    def check_counters(self):
        """Refuses a run whose counters contradict each other: ticks per byte against the
        time-stamp rate recorded, bytes per second against the bytes a call reads."""
        rate = self.tick_rate
        for bench in self.timed.values():
            if rate is not None:
                for ticks, per_second in zip(bench.ticks, bench.rates):
                    if abs(ticks * per_second / rate - 1) > TOLERANCE:
                        raise Refused(f"{bench.name}: ticks per byte times bytes per second is "
                                      f"{ticks * per_second:.6g}, but the time-stamp rate is "
                                      f"{rate:.6g}")
            read = bench.bytes_read
            if read is not None and bench.rates:
                for per_second, time in zip(bench.rates, bench.times):
                    if abs(per_second * time * 1e-9 / read - 1) > TOLERANCE:
                        raise Refused(f"{bench.name}: bytes_per_second times real_time is "
                                      f"{per_second * time * 1e-9:.6g} bytes, but a call reads "
                                      f"{read:.6g} (bytes_per_call)")

    # The searches on texts ----------------------------------------------------------------

    def of_corpus(self, corpus):
        return [b for b in self.searches if b.get("corpus") == corpus]

    def kept_of_corpus(self, corpus):
        """The corpus's searches of texts where the program keeps them: a headline or a sweep
        draws one placement, the one every length has."""
        return [b for b in self.of_corpus(corpus) if b.get("placement") is None]

    def by_workload(self, benches):
        """{workload key: (Workload, {engine: benchmark})}, in the order first met."""
        table = {}
        for bench in benches:
            workload = Workload(bench)
            table.setdefault(workload.key, (workload, {}))[1][bench.get("engine")] = bench
        return table

    def missing(self, benches, engines_of_family):
        """The engines of the family that have no benchmark among benches: skipped there."""
        present = {b.get("engine") for b in benches}
        return [engine for engine in engines_of_family if engine not in present]

    def headline(self, corpus):
        """(mode, kind, needle length, text length) of the corpus's headline workload: the
        needle nearest HEADLINE_NEEDLE bytes, read to the end where that kind exists, on the
        longest text; None for a corpus without searches."""
        benches = self.kept_of_corpus(corpus)
        if not benches:
            return None
        n = max(b.get("text_length") or 0 for b in benches)
        benches = [b for b in benches if (b.get("text_length") or 0) == n]
        m = min({b.get("needle_length") or 0 for b in benches},
                key=lambda length: (abs(length - HEADLINE_NEEDLE), length))
        pairs = {(b.get("mode"), b.get("kind")) for b in benches
                 if (b.get("needle_length") or 0) == m}
        for mode in HEADLINE_MODES:
            for kind in HEADLINE_KINDS:
                if (mode, kind) in pairs:
                    return mode, kind, m, n
        mode, kind = sorted(pairs, key=str)[0]
        return mode, kind, m, n

    def headline_picks(self):
        """Per corpus: (corpus, its headline (mode, kind, m, n), {engine: benchmark}, the
        engines skipped there)."""
        engines = self.search_engines
        for corpus in self.corpora:
            choice = self.headline(corpus)
            if choice is None:
                continue
            picked = {b.get("engine"): b for b in self.kept_of_corpus(corpus)
                      if (b.get("mode"), b.get("kind"), b.get("needle_length"),
                          b.get("text_length")) == choice}
            yield corpus, choice, picked, self.missing(picked.values(), engines)

    def ratios(self, benches):
        """{workload key: (Workload, {engine: (cost over the fastest of its group, bench)})}.

        Per byte, because the engines that ignore case look for the capitalised needle and
        may find it earlier, and so read fewer bytes; the others read the same bytes, where
        time per byte is time."""
        ratios = {}
        for key, (workload, by_engine) in self.by_workload(benches).items():
            row = {}
            for members in self.groups(by_engine).values():
                fastest = min(cost_per_byte(by_engine[e]) for e in members)
                row.update({e: (cost_per_byte(by_engine[e]) / fastest, by_engine[e])
                            for e in members})
            ratios[key] = (workload, row)
        return ratios

    def geometric_means(self):
        """{corpus: {engine: (geometric mean of its ratios, workloads)}}."""
        means = {}
        for corpus in self.corpora:
            logs = {}
            for _, row in self.ratios(self.of_corpus(corpus)).values():
                for engine, (ratio, _) in row.items():
                    logs.setdefault(engine, []).append(ratio)
            if logs:
                means[corpus] = {e: (statistics.geometric_mean(v), len(v))
                                 for e, v in logs.items()}
        return means

    def workload_counts(self):
        """{corpus: {group: the workloads of the corpus that engines of the group ran}}: what
        an engine's geometric mean would be taken over, had it run every one."""
        counts = {}
        for corpus in self.corpora:
            for _, row in self.ratios(self.of_corpus(corpus)).values():
                for group in self.groups(row):
                    counts.setdefault(corpus, {}).setdefault(group, 0)
                    counts[corpus][group] += 1
        return counts

    def overall(self, means):
        """{engine: geometric mean over the corpora of its per-corpus means}."""
        return {engine: statistics.geometric_mean(means[c][engine][0] for c in means
                                                  if engine in means[c])
                for engine in self.engine_order if any(engine in means[c] for c in means)}

    def bound_of(self, bench):
        """What the program held bench to, as (the bytes read, the scan, GB/s): a plain read of
        the bytes it must read, or in an older run a scan's benchmark; None for nothing."""
        verdict = bench.verdict
        if verdict is None or verdict.bound is None or verdict.bound_bytes_per_second is None:
            return None
        scan = self.all.get(verdict.bound)
        length = scan.get("text_length") if scan is not None else verdict.must_read
        if isinstance(length, float) and length.is_integer():
            length = int(length)
        engine = scan.get("engine") if scan is not None else verdict.bound
        return length, engine, verdict.bound_bytes_per_second / 1e9

    def column_bounds(self, picked):
        """What a column's exact searches were held to, as sorted (bytes read, scan, GB/s): the
        program times the read beside each search, so a column holds one reading per engine,
        apart by the host's noise alone; their median stands for the column, one per length
        read where the searches read different lengths."""
        readings = {}
        for engine, bench in picked.items():
            bound = self.bound_of(bench) if self.group_of(engine) != CASE_IGNORED else None
            if bound is not None:
                readings.setdefault(bound[:2], []).append(bound[2])
        return sorted(((length, scan, statistics.median(rates))
                       for (length, scan), rates in readings.items()), key=str)

    def flagged_share(self):
        """(benchmarks flagged, benchmarks timed)."""
        return sum(1 for b in self.timed.values() if b.flagged), len(self.timed)


def load(path):
    return Run(benchjson.load(path))


if __name__ == "__main__":
    library_only(__file__)
