"""How every figure is written, in the tables and the pictures alike: to three significant
digits and never with an exponent (3,145,726 B, 0.00897 ns/B, 1.00×), thousands marked with
commas, and the rate's unit named wherever it is shown.
"""

import math
import os
import sys

# The modules every script shares: one-line refusals, whole-file writes, marked sections.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                "util", "scripts"))

from command_line import library_only  # noqa: E402

# Rates are decimal: Google Benchmark's console shows the same counter in units of 2^30 bytes,
# 7.4% lower, so every picture and table that gives a rate says which it is.
RATE = "GB/s"
RATE_NAMED = "GB/s (1 GB = 10^9 bytes)"


def number(value, digits=3):
    """value to digits significant digits, its whole part in full: 26.3, 0.00897, 1.00, 1,234;
    "" for none."""
    if value is None or not math.isfinite(value):
        return ""
    if value == 0:
        return "0"
    # Rounded first, so that 9.996 reads 10.0, not 10.00.
    rounded = float(f"{value:.{digits - 1}e}")
    decimals = max(digits - 1 - math.floor(math.log10(abs(rounded))), 0)
    return f"{value:,.{decimals}f}" if decimals == 0 else f"{rounded:,.{decimals}f}"


def counted(count, noun):
    """1 workload, 25 workloads, no workload."""
    if count == 0:
        return f"no {noun}"
    return f"{count:,} {noun}" + ("" if count == 1 else "s")


def ratio(value):
    """Times the fastest: 1.00×, 24.4×, 134×."""
    return number(value) + "×"


def size(value):
    """A length in bytes: 4 KiB, 1 MiB, and any other exactly, 3,145,726 B."""
    for unit, step in (("MiB", 1 << 20), ("KiB", 1 << 10)):
        if value >= step and value % step == 0:
            return f"{value // step:,} {unit}"
    return f"{value:,} B"


def byte_tick(value, _position=None):
    """An axis tick of lengths: 256, 64Ki, 1Mi."""
    for unit, step in (("Mi", 1 << 20), ("Ki", 1 << 10)):
        if value >= step and value % step == 0:
            return f"{value / step:,.0f}{unit}"
    return f"{value:,.0f}" if value >= 1 else number(value)


def plain_tick(value, _position=None):
    """An axis tick as a plain number: 0.5, 2, 1,000."""
    return number(value, 1) if value < 1 else f"{value:,.0f}" if value >= 1000 else f"{value:g}"


if __name__ == "__main__":
    library_only(__file__)
