"""The JSON reader as plot.py meets it: every fact taken from the context, every figure checked
where it is read, and a user's mistake answered in one line."""

import json
import math
import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                                "support"))
from script_runs import (HEADLINE, PLOT, SCRIPTS, SMALL, Folder, fixture,  # noqa: E402
                         needs_matplotlib, script)

import analysis  # noqa: E402
import benchjson  # noqa: E402


def first_run(data, name):
    return next(run for run in data["benchmarks"]
                if run["run_name"] == name and run["run_type"] == "iteration")


def set_run(name, field, value):
    """A change to the document: one field of the first repetition of a benchmark."""
    def change(data):
        if value is None:
            del first_run(data, name)[field]
        else:
            first_run(data, name)[field] = value
    return change


def set_context(key, value):
    def change(data):
        if value is None:
            del data["context"][key]
        else:
            data["context"][key] = value
    return change


def set_fact(name, field, value):
    def change(data):
        facts = json.loads(data["context"]["benchmarks"])
        facts[name][field] = value
        data["context"]["benchmarks"] = json.dumps(facts)
    return change


def set_figure(name, field, value):
    def change(data):
        figures = json.loads(data["context"]["figures"])
        figures["benchmarks"][name][field] = value
        data["context"]["figures"] = json.dumps(figures)
    return change


def set_colour(engine, colour):
    def change(data):
        rows = json.loads(data["context"]["engines"])
        next(row for row in rows if row["name"] == engine)["colour"] = colour
        data["context"]["engines"] = json.dumps(rows)
    return change


COMPARE_RUNS = os.path.join(SCRIPTS, "compare_runs.py")
MACHINES = os.path.join(SCRIPTS, "machines.py")
PLAN = "Plan/crt_strstr/real_time"
WORST = "Worst/sse2/aaaa_a..ab:10/real_time"


class Refusals(Folder):
    """What plot.py cannot read or will not draw from: one line, status 1, nothing written."""

    def changed(self, change):
        data = fixture.document(**SMALL)
        change(data)
        self.changes = getattr(self, "changes", 0) + 1
        return self.write(f"changed{self.changes}.json", json.dumps(data))

    def test_files_that_are_no_run(self):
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
            ("another program's benchmarks", self.write("other.json", other_program),
             ["no engines", "older than these scripts"]),
            ("an older program's run", self.changed(set_context("benchmarks", None)),
             ["no benchmarks", "run it again"]),
            ("facts that are no JSON", self.changed(set_context("engines", "[{")),
             ["engines is not a JSON list"]),
            ("a colour no picture takes", self.changed(set_colour("sse2", "purple")),
             ["engines[", "colour", "#rrggbb"]),
            ("aggregates only", self.changed(lambda data: data.update(benchmarks=[
                run for run in data["benchmarks"] if run["run_type"] == "aggregate"])),
             ["aggregates only", "--benchmark_report_aggregates_only=false"]),
        ]
        for what, path, words in cases:
            with self.subTest(what):
                self.assertRefused(script(PLOT, path, self.path("out")), "plot.py:", *words,
                                   status=1)
                self.assertFalse(os.path.exists(self.path("out")))

    def test_figures_out_of_range_name_the_benchmark_and_the_field(self):
        cases = [
            # (a change, the field named)
            (set_run(PLAN, "real_time", None), PLAN, "real_time"),
            (set_run(PLAN, "real_time", 0), PLAN, "real_time"),
            (set_run(PLAN, "real_time", -5.0), PLAN, "real_time"),
            (set_run(PLAN, "real_time", 1e308), PLAN, "real_time"),
            (set_run(HEADLINE, "real_time", math.nan), HEADLINE, "real_time"),
            (set_run(HEADLINE, "cpu_time", math.inf), HEADLINE, "cpu_time"),
            (set_run(HEADLINE, "bytes_per_second", 1e308), HEADLINE, "bytes_per_second"),
            (set_run(HEADLINE, "bytes_per_second", None), HEADLINE, "bytes_per_second"),
            (set_run(HEADLINE, "ticks_per_byte", -math.inf), HEADLINE, "ticks_per_byte"),
            (set_run(WORST, "iterations", 0), WORST, "iterations"),
            (set_run(WORST, "time_unit", "xx"), WORST, "time_unit"),
            (set_fact(HEADLINE, "text_length", 1e308), HEADLINE, "text_length"),
            (set_fact(HEADLINE, "needle_length", -3), HEADLINE, "needle_length"),
            (set_fact(HEADLINE, "bytes_per_call", "many"), HEADLINE, "bytes_per_call"),
            (set_fact(HEADLINE, "match", 1 << 21), HEADLINE, "ends past the text"),
            (set_fact(HEADLINE, "engine", "grep"), HEADLINE, "grep"),
            (set_context("tsc_ticks_per_second", "inf"), "context", "tsc_ticks_per_second"),
            (set_figure(HEADLINE, "kept", [0, 5]), HEADLINE, "keeps repetition 5"),
            (set_figure(HEADLINE, "kept", []), HEADLINE, "kept"),
            (set_figure(HEADLINE, "real_time", math.nan), HEADLINE, "real_time"),
            (set_figure(HEADLINE, "bytes_per_second", -1.0), HEADLINE, "bytes_per_second"),
            (set_figure(HEADLINE, "flags", ["loud"]), HEADLINE, "flags"),
        ]
        for change, where, field in cases:
            with self.subTest(where=where, field=field):
                result = script(PLOT, self.changed(change), self.path("out"))
                self.assertRefused(result, "plot.py:", where, field, status=1)
                self.assertFalse(os.path.exists(self.path("out")))

    def test_an_integer_past_a_float_is_out_of_range_whatever_the_digit_limit(self):
        marker = 123456789.125
        changes = [
            (set_run(PLAN, "iterations", marker), PLAN, "iterations"),
            (set_run(HEADLINE, "real_time", marker), HEADLINE, "real_time"),
            (set_fact(HEADLINE, "text_length", marker), HEADLINE, "text_length"),
            (set_context("tsc_ticks_per_second", marker), "context", "tsc_ticks_per_second"),
        ]
        good = self.json_file("good.json")
        for index, (change, where, field) in enumerate(changes):
            data = fixture.document(**SMALL)
            change(data)
            for digits in (401, 5001):
                folder = self.path(f"{index}-{digits}")
                path = self.write(os.path.join(folder, fixture.MACHINE["machine_id"],
                                               "baseline.json"),
                                  json.dumps(data).replace(str(marker), "9" * digits))
                # The readers of plot.py and the others are one; each script once is enough.
                runs = [("plot.py", [PLOT, path, self.path("out")])]
                if field == "real_time" and digits == 5001:
                    runs += [("compare_runs.py", [COMPARE_RUNS, "--check-only", good, path]),
                             ("machines.py", [MACHINES, folder])]
                for name, args in runs:
                    with self.subTest(field=field, digits=digits, script=name):
                        # Python reads 4300 digits at most, unless told otherwise.
                        results = [script(*args, env={"PYTHONINTMAXSTRDIGITS": limit})
                                   for limit in ("4300", "0")]
                        self.assertRefused(results[0], name, where, field,
                                           f"is an integer of {digits} digits, outside", status=1)
                        self.assertEqual(results[1].stderr, results[0].stderr)
                        self.assertFalse(os.path.exists(self.path("out")))

    def test_figures_that_cannot_be_true(self):
        double_rate = str(fixture.TICKS_PER_SECOND * 1.1)
        cases = [
            ("a search the program refused", dict(cheat="finstr"),
             ["Corpus/finstr/english/first/", "refused", "nothing drawn"]),
            ("ticks that contradict the tick rate",
             dict(context={"tsc_ticks_per_second": double_rate}),
             ["ticks per byte", "time-stamp rate"]),
        ]
        for what, options, words in cases:
            with self.subTest(what):
                result = script(PLOT, self.json_file(**options), self.path("out"))
                self.assertRefused(result, "plot.py:", *words, status=1)
                self.assertFalse(os.path.exists(self.path("out")))
        result = script(PLOT, self.changed(set_fact(HEADLINE, "bytes_per_call", 1000)),
                        self.path("out"))
        self.assertRefused(result, HEADLINE, "bytes_per_call", status=1)


class Figures(unittest.TestCase):
    """A benchmark's figures are the program's, read, not taken again from its repetitions; a
    run written before the program decided them is read by the same rule."""

    def test_the_programs_median_and_flags_are_read(self):
        data = fixture.document(**SMALL)
        set_figure(HEADLINE, "real_time", 123.0)(data)
        set_figure(HEADLINE, "bytes_per_second", 4.5e9)(data)
        set_figure(HEADLINE, "kept", [1, 3])(data)
        set_figure(HEADLINE, "flags", ["shared core"])(data)
        bench = benchjson.Document(data, "made-up.json").benchmarks[HEADLINE]
        self.assertEqual((bench.median, bench.gbps), (123.0, 4.5))
        self.assertEqual(bench.kept(bench.times), [bench.times[1], bench.times[3]])
        self.assertEqual(bench.flags, ["shared core"])

    def test_an_older_run_reads_as_the_program_would_have_read_it(self):
        options = dict(SMALL, noisy={HEADLINE}, descheduled={PLAN})
        new = benchjson.Document(fixture.document(**options), "new.json").benchmarks
        old = benchjson.Document(fixture.document(**options, older=True), "old.json").benchmarks
        self.assertEqual(new.keys(), old.keys())
        for name in new:
            with self.subTest(name):
                self.assertEqual((new[name].median, new[name].gbps, new[name].flags),
                                 (old[name].median, old[name].gbps, old[name].flags))
        self.assertEqual(new[HEADLINE].flags, ["noisy"])
        self.assertEqual(new[PLAN].flags, ["descheduled"])


@needs_matplotlib
class Facts(Folder):
    """The tables come from the facts in the context, whatever the benchmarks are named."""

    TABLES = ("headline.md", "summary.md", "ranking.md", "worst.md", "plan.md", "skipped.md")

    def tables(self, folder, **options):
        result = script(PLOT, self.json_file(f"{folder}.json", **options), self.path(folder))
        self.assertEqual((result.returncode, result.stderr), (0, ""))
        return {name: self.read(folder, name) for name in self.TABLES}

    def test_names_are_never_parsed(self):
        numbered = {}

        def opaque(name):
            return numbered.setdefault(name, f"B{len(numbered):04d}")
        self.assertEqual(self.tables("opaque", names=opaque), self.tables("named"))

    def test_what_these_scripts_do_not_know_is_passed_over(self):
        data = fixture.document(**SMALL)
        data["benchmarks"] += fixture.runs("Scaling/memmem/x:5/real_time", 100, 5, 0.01)
        facts = json.loads(data["context"]["benchmarks"])
        facts["Scaling/memmem/x:5/real_time"] = {"family": "Scaling", "engine": "memmem"}
        data["context"]["benchmarks"] = json.dumps(facts)
        data["benchmarks"] += fixture.runs("Newer/unlisted/real_time", 100, 5, 0.01)
        result = script(PLOT, self.write("newer.json", data), self.path("newer"))
        self.assertEqual((result.returncode, result.stderr), (0, ""))
        self.assertEqual({name: self.read("newer", name) for name in self.TABLES},
                         self.tables("plain"))


def placed_document():
    """The small document with every Corpus search again on its text at a page's end, half as
    fast there."""
    data = fixture.document(**SMALL)
    facts = json.loads(data["context"]["benchmarks"])
    verdicts = json.loads(data["context"]["roofline"])
    for name, fact in list(facts.items()):
        if fact["family"] != "Corpus":
            continue
        placed = name.replace("/real_time", "/page_end/real_time")
        facts[placed] = {**fact, "placement": "page_end"}
        verdicts["verdicts"][placed] = verdicts["verdicts"][name]
        for run in [r for r in data["benchmarks"] if r["run_name"] == name]:
            slower = {key: run[key] * factor for key, factor in
                      (("real_time", 2), ("cpu_time", 2), ("bytes_per_second", 0.5),
                       ("ticks_per_byte", 2))
                      if key in run}
            data["benchmarks"].append({**run, "name": placed, "run_name": placed, **slower})
    data["context"]["benchmarks"] = json.dumps(facts)
    data["context"]["roofline"] = json.dumps(verdicts)
    return data


class Placements(Folder):
    """A text placed to end at a page's end is a workload of its own beside the same text where
    the program keeps it: its engines are ranked among themselves, never mixed with the other's,
    and the headline and the sweeps, which draw one point a length, take the kept one."""

    def test_a_placement_is_its_own_workload(self):
        run = analysis.Run(benchjson.Document(placed_document(), "placed.json"))
        table = run.by_workload(run.searches)
        placed = [w for w, _ in table.values() if w.placement == "page_end"]
        self.assertEqual(len(placed), len(table) // 2)
        self.assertTrue(all(w.label.endswith("/page_end") for w in placed))
        for workload, by_engine in table.values():
            self.assertTrue(all((b.get("placement") == "page_end") == (workload.placement
                                                                       == "page_end")
                                for b in by_engine.values()), workload.label)
        for _, _, picked, _ in run.headline_picks():
            self.assertTrue(all(b.get("placement") is None for b in picked.values()))

    @needs_matplotlib
    def test_the_pictures_draw_both(self):
        result = script(PLOT, self.write("placed.json", placed_document()), self.path("out"))
        self.assertEqual((result.returncode, result.stderr), (0, ""))
        self.assertIn("/page_end/", self.read("out", "benchmarks.csv"))


class Flags(unittest.TestCase):
    """The flags, at their edges."""

    def test_flags(self):
        cases = [
            # real times, CPU times, the gauge's verdict per repetition (share of an unshared
            # core, None where it read none), noisy, descheduled, shared core, the fastest
            # time the figures keep
            ([100, 100, 100], [100, 100, 100], None, False, False, False, 100),
            ([97, 103], [97, 103], None, False, False, False, 97),        # CV 4.2%
            ([95, 105], [95, 105], None, True, False, False, 95),         # CV 7.1%
            ([100], [100], None, False, False, False, 100),               # one repetition: no CV
            ([101.9, 101.9], [100, 100], None, False, False, False, 101.9),  # 1.9% off
            ([102.1, 102.1], [100, 100], None, False, True, False, 102.1),   # 2.1%: descheduled
            ([100, 100, 130], [100, 100, 100], None, True, True, False, 100),
            # A shared core in more than half the repetitions: flagged, its figures from all of
            # them and its spread what the core gave up (0.5 of its throughput reads up to twice).
            ([100, 100, 100], [100, 100, 100], [1.0, 0.5, 0.5], False, False, True, 100),
            ([90, 200, 200], [90, 200, 200], [1.0, 0.5, 0.5], True, False, True, 90),
            # In half of them or fewer: its figures from the others alone, not flagged.
            ([100, 80], [100, 80], [1.0, 0.5], False, False, False, 100),
            ([101, 100, 250], [101, 100, 250], [1.0, 1.0, 0.4], False, False, False, 100),
            ([100, 100], [100, 100], [1.0, 1.0], False, False, False, 100),
        ]
        for times, cpu, shares, noisy, descheduled, shared, fastest in cases:
            with self.subTest(times=times, cpu=cpu, shares=shares):
                bench = benchjson.Benchmark("Plan/finstr/real_time", {"family": "Plan"})
                for index, (real, used) in enumerate(zip(times, cpu)):
                    run = {"real_time": real, "cpu_time": used, "time_unit": "ns",
                           "iterations": 10}
                    if shares:
                        run.update(core_share=shares[index], core_shared=int(shares[index] < 0.75))
                    bench.add(run)
                self.assertEqual((bench.noisy, bench.descheduled, bench.shared_core),
                                 (noisy, descheduled, shared))
                self.assertEqual(bench.flagged, noisy or descheduled or shared)
                self.assertEqual(bench.minimum, fastest)
                if shared:
                    self.assertAlmostEqual(bench.spread, 1.0)

    def test_a_gauge_verdict_out_of_range_is_refused_by_name(self):
        for field, value in (("core_shared", 2), ("core_shared", float("nan")),
                             ("core_share", 0)):
            with self.subTest(field=field, value=value):
                bench = benchjson.Benchmark("Plan/finstr/real_time", {"family": "Plan"})
                run = {"real_time": 100, "cpu_time": 100, "time_unit": "ns", "iterations": 10,
                       "core_shared": 1, "core_share": 0.5}
                run[field] = value
                with self.assertRaisesRegex(benchjson.Refused, f"Plan/finstr/real_time.*{field}"):
                    bench.add(run)

if __name__ == "__main__":
    unittest.main()
