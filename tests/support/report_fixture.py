"""Made-up runs of the report program, as bench/warnings.py reads them back: a report whose
every pass of a case reads the same figure, and the standard error given."""

NAMES = ["crt_strstr", "finstr", "StrStrI (shlwapi.dll)"]
SUMMARY = {"crt_strstr": "average crt_strstr", "finstr": "average finstr",
           "StrStrI (shlwapi.dll)": "average StrStrI"}


def report(figures):
    """Eight passes of the cases' figures (a number each, or eight), then the summary."""
    lines = []
    for index in range(8):
        for name in NAMES:
            value = figures[name]
            value = value[index] if isinstance(value, list) else value
            lines.append(f"{value} timing {name}")
        lines.append("")
    lines.append("-" * 22)
    for name in NAMES:
        value = figures[name]
        mean = sum(value) // 8 if isinstance(value, list) else value
        lines.append(f"{mean} {SUMMARY[name]}\tres=1")
    lines += ["-" * 22, "Press any key to continue ..."]
    return "\r\n".join(lines)
