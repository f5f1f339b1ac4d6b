"""How every script of the project meets its user: a mistake or an input it will not take is
one line on standard error and a non-zero status, never a traceback.

  Refused       raised with the one line to print; the script ends with status 1 (or
                the one it carries)
  ArgumentParser  argparse, its complaint in one line and status 2
  run_main      runs a script's main(argv) under those rules
  library_only  what a module that is no program says when run as one
"""

import argparse
import os
import sys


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


def run_main(main):
    """Runs main(argv) and ends the process with its status; a refusal or a failed read or
    write becomes one line on standard error and status 1."""
    try:
        status = main(sys.argv[1:])
    except Refused as refusal:
        print(f"{program_name()}: {refusal}", file=sys.stderr)
        status = refusal.status
    except OSError as error:
        where = f"{error.filename}: " if error.filename else ""
        print(f"{program_name()}: {where}{error.strerror or error}", file=sys.stderr)
        status = 1
    except KeyboardInterrupt:
        status = 130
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
