"""How every script of the project meets its user: a mistake or an input it will not take is
one line on standard error and a non-zero status, never a traceback.

  Refused       raised with the one line to print; the script ends with status 1 (or
                the one it carries)
  ArgumentParser  argparse, its complaint in one line and status 2
  reading       marks what a script reads, for the line of a failure no check foresaw
  shown         a value of an input as a line may show it
  guarded       a script's main(argv) under those rules: whatever it raises is one line
                naming the script and what it was reading
  run_main      runs it so, and ends the process with its status
  library_only  what a module that is no program says when run as one
"""

import argparse
import contextlib
import json
import os
import re
import sys
import traceback

# The most of a value a line shows: enough to recognise it, short of filling a screen.
SHOWN_VALUE = 64
# The most of a message a line holds.
LONGEST_LINE = 2000
# Set in the environment, a failure no check foresaw prints its traceback too, for the developer.
TRACEBACK = "SEARCHBENCH_TRACEBACK"
CONTROL = re.compile(r"[\x00-\x1f\x7f-\x9f]")


class Refused(Exception):
    """A user's mistake or an input the scripts will not take; the message is one line."""

    status = 1

    @classmethod
    def with_status(cls, message, status):
        """A refusal that ends the script with another status than 1."""
        refusal = cls(message)
        refusal.status = status
        return refusal


def program_name():
    return os.path.basename(sys.argv[0]) or "searchbench"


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


def fraction(text):
    """An argparse type: a share from 0 to 1."""
    try:
        value = float(text)
    except ValueError:
        raise argparse.ArgumentTypeError(f"{text!r} is not a number") from None
    if not 0 <= value <= 1:
        raise argparse.ArgumentTypeError(f"{text} is not between 0 and 1")
    return value


def one_line(text):
    """text as one line: its line ends and other control characters escaped, and cut."""
    text = CONTROL.sub(lambda match: repr(match.group(0))[1:-1], str(text))
    return text if len(text) <= LONGEST_LINE else text[:LONGEST_LINE] + "..."


def shown(value):
    """A value of an input in a line: as JSON spells it, cut after SHOWN_VALUE characters."""
    text = json.dumps(value, default=str)
    if len(text) <= SHOWN_VALUE:
        return text
    return f"{text[:SHOWN_VALUE]}... ({len(text)} characters)"


# What the script read last.
_read = []


@contextlib.contextmanager
def reading(what):
    """Marks the reading of what (a file's name, or what it is, such as "the report of
    build/searchbench"): a failure raised inside, of a kind no check foresaw, is said to have
    happened while reading it."""
    try:
        yield
    except Exception as error:
        if not hasattr(error, "searchbench_reading"):
            error.searchbench_reading = what
        raise
    finally:
        _read[:] = [what]


def unforeseen(error):
    """The line of a failure no check foresaw, naming what the script was reading or had read
    last."""
    what = getattr(error, "searchbench_reading", None)
    if what:
        where = f" while reading {what}"
    elif _read:
        where = f" after reading {_read[-1]}"
    else:
        where = ""
    said = "out of memory" if isinstance(error, MemoryError) else \
        f"{type(error).__name__}: {error}"
    return f"failed{where}: {said} (unforeseen; {TRACEBACK}=1 shows where)"


def guarded(main, argv):
    """main(argv)'s status. A refusal, a failed read or write and whatever else main raises
    become one line on standard error and a non-zero status."""
    try:
        status = main(argv)
    except Refused as refusal:
        print(f"{program_name()}: {one_line(refusal)}", file=sys.stderr)
        status = refusal.status
    except OSError as error:
        where = f"{error.filename}: " if error.filename else ""
        print(f"{program_name()}: {one_line(f'{where}{error.strerror or error}')}",
              file=sys.stderr)
        status = 1
    except KeyboardInterrupt:
        status = 130
    except Exception as error:  # noqa: BLE001 - the guard every script has
        if os.environ.get(TRACEBACK):
            traceback.print_exc()
        print(f"{program_name()}: {one_line(unforeseen(error))}", file=sys.stderr)
        status = 1
    return status


def run_main(main):
    """Runs main(argv), guarded, and ends the process with its status."""
    status = guarded(main, sys.argv[1:])
    try:
        sys.stdout.flush()
    except OSError:
        # Standard output closed or full: what was printed is lost, and the status says so.
        status = status or 1
        os.dup2(os.open(os.devnull, os.O_WRONLY), sys.stdout.fileno())
    sys.exit(status)


def library_only(path):
    """For a module's `if __name__ == "__main__"`: it is no program, and says so."""
    name = os.path.basename(path)
    print(f"{name}: a module the scripts share, not a program; run the comparison's plot.py, "
          "readme_tables.py, agreement.py or run.sh, or bench's scripts", file=sys.stderr)
    sys.exit(2)


if __name__ == "__main__":
    library_only(__file__)
