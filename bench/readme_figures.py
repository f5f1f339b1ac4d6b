"""The figures a README quotes, as the script that measured them leaves them: the processor they
were measured on, and the lines between <!-- bench:NAME --> and <!-- /bench:NAME --> of a
Markdown file replaced by the file NAME of a results folder.

Every marked file must exist before anything is written, and the Markdown file is replaced
whole through a temporary file and a rename: a failure leaves it as it was. A script fills
every section of the file, those another script wrote included, from the files it left.
"""

import os
import platform
import re
import subprocess
import sys

# The modules every script shares: one-line refusals, whole-file writes, marked sections.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..",
                                "util", "scripts"))

import marked_sections  # noqa: E402
from command_line import Refused, run_main  # noqa: E402

ISA_NAMES = {"sse2": "SSE2", "avx2": "AVX2", "avx512": "AVX-512"}


def machine(program, machine_program=None):
    """What searchbench-machine says of the processor (built beside the program unless named),
    with the compiler that built the program, the C library and whether a hypervisor runs us."""
    machine_program = machine_program or os.path.join(os.path.dirname(program),
                                                       "searchbench-machine")
    try:
        done = subprocess.run([machine_program], capture_output=True, check=True, text=True)
    except (OSError, subprocess.CalledProcessError) as error:
        raise Refused(f"{machine_program}: cannot say what the processor is ({error})") from None
    keys = dict(line.split("=", 1) for line in done.stdout.splitlines() if "=" in line)
    keys["compiler"] = compiler_of(program)
    libc = os.confstr("CS_GNU_LIBC_VERSION") if "CS_GNU_LIBC_VERSION" in os.confstr_names else ""
    keys["libc"] = libc or " ".join(platform.libc_ver()).strip() or "unknown C library"
    keys["virtual"] = "yes" if hypervisor() else "no"
    return keys


def compiler_of(program):
    """The compiler an ELF program names in its .comment section, e.g. "GCC 12.2.0"."""
    try:
        with open(program, "rb") as stream:
            data = stream.read()
    except OSError:
        return "unknown compiler"
    clang = re.search(rb"clang version (\d+(?:\.\d+)*)", data)
    if clang:
        return f"Clang {clang.group(1).decode()}"
    gcc = re.search(rb"GCC: \([^)]*\) (\d+(?:\.\d+)*)", data)
    return f"GCC {gcc.group(1).decode()}" if gcc else "unknown compiler"


def hypervisor():
    try:
        with open("/proc/cpuinfo", encoding="utf-8") as stream:
            return any(line.startswith("flags") and " hypervisor" in line for line in stream)
    except OSError:
        return False


def machine_text(keys):
    """One phrase naming the processor, its instruction sets, the C library and the compiler."""
    sets = [ISA_NAMES.get(name, name) for name in keys.get("usable", "").split()]
    listed = ", ".join(sets[:-1]) + " and " + sets[-1] if len(sets) > 1 else "".join(sets)
    text = (f"{keys.get('brand', 'an unknown processor')} ({keys.get('vendor', '?')}, family "
            f"{keys.get('family', '?')}, model {keys.get('model', '?')}; {listed})")
    if keys.get("virtual") == "yes":
        text += " in a virtual machine"
    return f"{text}, {keys.get('libc', 'unknown C library')}, {keys.get('compiler', '?')}"


def fill(markdown, results):
    """Fills every <!-- bench:NAME --> section of markdown from the results folder; returns how
    many."""
    return marked_sections.fill(markdown, "bench", [results])


def main(argv):
    """For the shell scripts: `machine PROGRAM...` prints the phrase naming the processor that
    runs the programs and the compilers that built them; `fill MARKDOWN RESULTS` fills
    MARKDOWN's marked sections from RESULTS."""
    if len(argv) >= 2 and argv[0] == "machine":
        keys = machine(argv[1])
        compilers = dict.fromkeys(compiler_of(program) for program in argv[1:])
        keys["compiler"] = " and ".join(compilers)
        print(machine_text(keys))
    elif len(argv) == 3 and argv[0] == "fill":
        print(f"{argv[1]}: {fill(argv[1], argv[2])} sections")
    else:
        raise Refused.with_status("usage: readme_figures.py machine PROGRAM... | fill MARKDOWN "
                                  "RESULTS", 2)
    return 0


if __name__ == "__main__":
    run_main(main)
