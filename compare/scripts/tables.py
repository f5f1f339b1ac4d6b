"""The tables of a run as Markdown, its CSV and its report, each returned as text for plot.py
to write with the rest:

  machine.md   the machine and the run          headline.md  GB/s per engine and corpus
  summary.md   geometric means per corpus       statistics.md the headline figures' spread
  ranking.md   the ranking in sentences         worst.md     ns per byte on the worst cases
  plan.md      the report's calls               flagged.md   every flagged benchmark
  flags.md     how many are flagged             skipped.md   what the program skipped
  pictures.md  the pictures, for a README       benchmarks.csv, report.md

Every figure in them is written as units.py writes it, and every rate says its unit.
"""

import csv
import io
import math
import os
import sys

# The modules every script shares: one-line refusals, whole-file writes, marked sections.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                "util", "scripts"))

import benchjson  # noqa: E402
import units  # noqa: E402
from analysis import CASE_IGNORED, FLAG_MARK  # noqa: E402
from command_line import library_only  # noqa: E402

MARKS_LEGEND = (f"{FLAG_MARK} its spread ({benchjson.FLAG_RULE}) could change its place in its "
                "column. The engines that ignore case look for the capitalised needle and are "
                "ranked among themselves.")


def csv_figure(value):
    """A figure for a program to read: six significant digits, as Python reads them back."""
    if value is None or (isinstance(value, float) and not math.isfinite(value)):
        return ""
    return f"{value:.6g}"


def markdown_table(header, rows, align=None):
    align = align or ["---"] + ["--:"] * (len(header) - 1)
    lines = ["| " + " | ".join(header) + " |", "|" + "|".join(align) + "|"]
    lines += ["| " + " | ".join(row) + " |" for row in rows]
    return "\n".join(lines) + "\n"


def engine_rows(run, engines, columns, figure):
    """One row per engine, exact ones first: figure(benchmark) and its mark per column
    ({engine: benchmark}, skipped engines listed apart), "skip" where it did not run."""
    marks = [run.rank_marks(benches) for benches, _ in columns]
    rows = []
    for members in run.groups(engines).values():
        for engine in members:
            cells = []
            for (benches, skipped), mark in zip(columns, marks):
                if engine in benches:
                    cells.append(units.number(figure(benches[engine])) + mark[engine])
                else:
                    cells.append("skip" if engine in skipped else "")
            rows.append([run.engine_label(engine)] + cells)
    return rows


def machine_text(run):
    document = run.document
    details = [f"{document['num_cpus']} CPUs" if document["num_cpus"] else "",
               f"{document['mhz_per_cpu']} MHz" if document["mhz_per_cpu"] else "",
               f"time-stamp counter at {run.tick_rate / 1e9:.3f} GHz" if run.tick_rate else ""]
    details = ", ".join(d for d in details if d)
    lines = [f"Run of {run.date or 'an unknown date'} on {run.machine}"
             + (f" ({details})" if details else "") + "."]
    if document["libc_strstr"] and document["libc_strstr"] != "unknown":
        lines.append(f"The C library's strstr on this processor: {document['libc_strstr']}.")
    if document["gauge"]:
        lines.append(f"Core-state gauge: {document['gauge']}.")
    return " ".join(lines) + "\n"


def headline_table(run):
    """Engines by corpus, GB/s on each corpus's headline workload at its longest text, with
    the scan each column's exact searches were held to."""
    picks = list(run.headline_picks())
    if not picks:
        return ""
    columns = [(picked, skipped) for _, _, picked, skipped in picks]
    engines = [e for e in run.engine_order if any(e in p or e in s for p, s in columns)]
    rows = engine_rows(run, engines, columns, lambda b: b.gbps)
    roof = ["roofline"]
    for picked, _ in columns:
        roof.append(", ".join(f"{units.number(rate)} ({scan} over {units.size(length or 0)})"
                              for length, scan, rate in run.column_bounds(picked)))
    if any(roof[1:]):
        rows.append(roof)
    workloads = {f"{mode}/{kind}:{m}/text:{n}" for _, (mode, kind, m, n), _, _ in picks}
    headers = [corpus if len(workloads) == 1 else f"{corpus}/{mode}/{kind}:{m}/text:{n}"
               for corpus, (mode, kind, m, n), _, _ in picks]
    intro = f"{units.RATE_NAMED}, median of the repetitions (higher is better)"
    if len(workloads) == 1:
        mode, kind, m, n = picks[0][1]
        intro += f", {mode} match, {kind} needle of {m} bytes, text of {n} bytes"
    return (intro + "; the roofline is the rate the exact searches would show, had they taken "
            "the time a plain read of what they must read took beside them (the median of the "
            "reads, one timed beside each search):\n\n" + markdown_table(["engine"] + headers, rows)
            + "\n" + MARKS_LEGEND + "\n")


def statistics_table(run):
    """The headline workloads' spread: median and best GB/s, median and minimum time, CV."""
    rows = []
    for _, _, picked, _ in run.headline_picks():
        for bench in picked.values():
            rows.append([bench.name, str(bench.repetitions), units.number(bench.gbps),
                         units.number(bench.best_gbps), units.number(bench.median, 4),
                         units.number(bench.minimum, 4),
                         units.number(bench.cv * 100 if bench.cv is not None else None, 2),
                         ", ".join(bench.flags)])
    if not rows:
        return ""
    return (f"The headline workloads, from their repetitions ({units.RATE_NAMED}; ns per call):"
            "\n\n" + markdown_table(
        ["benchmark", "repetitions", "GB/s median", "GB/s best", "ns median", "ns minimum",
         "CV %", "flag"], rows, align=["---"] + ["--:"] * 6 + ["---"]))


def summary_table(run, means):
    if not means:
        return ""
    corpora = list(means)
    totals = run.workload_counts()
    rows = []
    for group, members in run.groups(run.overall(means)).items():
        for engine in members:
            rows.append([run.engine_label(engine)] + [
                mean_text(means[c][engine], totals[c][group]) if engine in means[c]
                else "skip" for c in corpora])
    return ("Geometric mean over each corpus's workloads of the engine's time per byte over the "
            "fastest engine's of its group (1.00 = fastest on every workload; in brackets, where "
            "the engine could take only some of the workloads its group ran, how many: its mean "
            "is over those alone). The engines that ignore case are ranked among themselves."
            "\n\n" + markdown_table(["engine"] + corpora, rows))


def mean_text(mean_and_count, total, over="({} of {})"):
    """An engine's geometric mean on a corpus, and where it is over fewer than the total
    workloads, how many, in the words of over."""
    mean, count = mean_and_count
    return units.number(mean) + (" " + over.format(count, total) if count < total else "")


def ranking_sentence(run, by_engine, ranked, total):
    def said(engine):
        return f"`{engine}` ({mean_text(by_engine[engine], total, 'over {} of {} workloads')})"
    sentence = f"{said(ranked[0])} leads"
    if len(ranked) > 1:
        sentence += ", then " + ", ".join(said(e) for e in ranked[1:3])
    if len(ranked) > 3:
        sentence += f"; {said(ranked[-1])} comes last"
    ours = [e for e in ranked if e in run.ours]
    if ours and ours[0] != ranked[0]:
        sentence += (f". The best of the project's own routines is {said(ours[0])}, "
                     f"{ranked.index(ours[0]) + 1} of {len(ranked)}")
    return sentence


def ranking_text(run, means):
    """A few sentences per corpus, every figure in them taken from the run."""
    lines = []
    totals = run.workload_counts()
    for corpus, by_engine in means.items():
        groups = run.groups([e for e in run.engine_order if e in by_engine])
        parts = []
        for group, members in groups.items():
            ranked = sorted(members, key=lambda e: by_engine[e][0])
            sentence = ranking_sentence(run, by_engine, ranked, totals[corpus][group])
            parts.append(sentence if group != CASE_IGNORED
                         else "Of the engines that ignore case, " + sentence)
        lines.append(f"- **{corpus}**: " + ". ".join(parts) + ".")
    if not lines:
        return ""
    return ("Ranking per corpus by the geometric mean of time per byte over the fastest "
            "engine's (in brackets):\n\n" + "\n".join(lines) + "\n")


def flagged_table(run):
    flagged = [b for b in run.timed.values() if b.flagged]
    if not flagged:
        return flags_line(run)
    flagged.sort(key=lambda b: (-(b.cv or 0), -b.off_processor))
    rows = [[b.name, str(b.repetitions), units.number(b.cv * 100 if b.cv else None, 2),
             f"{max(b.off_processor, 0) * 100:.1f}", str(b.shared_repetitions),
             ", ".join(b.flags)] for b in flagged]
    return flags_line(run) + "\n" + markdown_table(
        ["benchmark", "repetitions", "CV %", "real time above CPU time, %",
         "repetitions on a shared core", "flag"], rows,
        align=["---", "--:", "--:", "--:", "--:", "---"])


def flags_line(run):
    flagged, timed = run.flagged_share()
    return f"{flagged} of {timed} benchmarks flagged ({benchjson.FLAG_RULE}).\n"


def worst_table(run):
    if not run.worst:
        return ""
    table = run.by_workload(run.worst)
    engines = run.engines_of("Worst")
    columns = [(by_engine, run.missing(by_engine.values(), engines))
               for _, by_engine in table.values()]
    rows = engine_rows(run, engines, columns, lambda b: b.ns_per_byte)
    return ("ns per byte on the worst cases, median (lower is better):\n\n"
            + markdown_table(["engine"] + [w.label for w, _ in table.values()], rows)
            + "\n" + MARKS_LEGEND + "\n")


def plan_table(run):
    if not run.plan:
        return ""
    rate = run.tick_rate
    scale = rate / 1e9 if rate else 1.0
    unit = "ticks" if rate else "ns"
    by_case = {}
    for bench in run.plan:
        by_case.setdefault(bench.get("case") or bench.name, {})[bench.get("family")] = bench
    present = [f for f in ("Plan", "PlanWarm") if any(f in fams for fams in by_case.values())]
    rows = []
    for case, families in by_case.items():
        row = [case]
        for family in present:
            bench = families.get(family)
            if bench is None:
                row += ["", "", ""]
                continue
            row += [units.number(bench.median * scale), units.number(bench.minimum * scale),
                    units.number(bench.cv * 100 if bench.cv is not None else None, 2)]
        rows.append(row)
    header = ["case"] + [f"{f} {what}" for f in present for what in ("median", "minimum", "CV %")]
    described = {"Plan": "as the report makes them (Plan)",
                 "PlanWarm": "warmed until steady first (PlanWarm)"}
    return (f"The report's ten calls, {unit} per call: "
            + " and ".join(described[f] for f in present) + ":\n\n"
            + markdown_table(header, rows))


def skipped_table(run):
    count = run.document["skipped"]
    lines = []
    if count not in ("", "0"):
        lines.append(f"The program skipped {count} engine-workload pairs the engine cannot take "
                     "(its standard error names each).\n")
    if run.skipped:
        rows = [[b.name, b.error or ""] for b in run.skipped.values()]
        lines.append(markdown_table(["benchmark", "reason"], rows, align=["---", "---"]))
    return "\n".join(lines)


CSV_FACTS = ["family", "engine", "corpus", "mode", "kind", "needle_length", "text_length",
             "bytes_per_call", "needle", "match", "case"]


def benchmarks_csv(run):
    buffer = io.StringIO()
    writer = csv.writer(buffer, lineterminator="\n")
    writer.writerow(["benchmark"] + CSV_FACTS + [
        "repetitions", "median_ns", "minimum_ns", "cv", "real_over_cpu", "gbps_median",
        "gbps_best", "ns_per_byte", "noisy", "descheduled", "shared_core", "skipped"])
    for bench in run.all.values():
        timed = bench.timed
        writer.writerow(
            [bench.name] + ["" if bench.get(f) is None else bench.get(f) for f in CSV_FACTS] + [
                bench.repetitions,
                f"{bench.median:.6g}" if timed else "", f"{bench.minimum:.6g}" if timed else "",
                f"{bench.cv:.4f}" if timed and bench.cv is not None else "",
                f"{1 + bench.off_processor:.4f}" if timed else "",
                csv_figure(bench.gbps), csv_figure(bench.best_gbps),
                csv_figure(bench.ns_per_byte), int(timed and bench.noisy),
                int(timed and bench.descheduled), int(timed and bench.shared_core),
                bench.error or ""])
    return buffer.getvalue()


def pictures_text(pictures, caption):
    """Markdown that shows the pictures, linked by file name: relative to the results folder,
    where readme_tables.py finds them."""
    return "".join(f"![{caption(name)}]({name})\n\n" for name in pictures)


def all_tables(run, means, pictures, caption):
    """{file name: text} of every table, the CSV and the report."""
    tables = {
        "machine.md": machine_text(run),
        "headline.md": headline_table(run),
        "summary.md": summary_table(run, means),
        "statistics.md": statistics_table(run),
        "ranking.md": ranking_text(run, means),
        "worst.md": worst_table(run),
        "plan.md": plan_table(run),
        "flagged.md": flagged_table(run),
        "flags.md": flags_line(run),
        "pictures.md": pictures_text(pictures, caption),
        "skipped.md": skipped_table(run),
        "benchmarks.csv": benchmarks_csv(run),
    }
    sections = [("Speed per corpus", "headline.md"), ("Spread of the headline figures",
                                                      "statistics.md"),
                ("Summary", "summary.md"), ("Ranking", "ranking.md"),
                ("Worst cases", "worst.md"), ("The report's calls", "plan.md"),
                ("Noisy and descheduled benchmarks", "flagged.md"), ("Skipped", "skipped.md")]
    parts = ["# searchbench-compare results\n", tables["machine.md"]]
    for heading, name in sections:
        if tables[name]:
            parts.append(f"## {heading}\n\n{tables[name]}")
        if name == "headline.md":
            parts.append(tables["pictures.md"])
    tables["report.md"] = "\n".join(parts)
    return tables


if __name__ == "__main__":
    library_only(__file__)
