"""Files read with one-line refusals, and written whole or not at all.

A file is written to a temporary file beside it and renamed over it, so a reader never sees
half of it and a failed write leaves the old one as it was. A symbolic link keeps pointing
where it did (its target is replaced) and a file keeps its mode. Staging does the same for a
set of files: every one is written in full before the first is renamed into place, so a run
that fails leaves the old set whole rather than half old and half new.
"""

import json
import os
import stat
import tempfile

from command_line import Refused, library_only, reading

# The most digits of an integer that a float holds: below 10^308. No figure has more, and from
# Python 3.11 on an integer of more than 4300 digits cannot be read at all.
FLOAT_DIGITS = 308


class HugeInteger:
    """An integer of a JSON document with more digits than a float holds, kept as its length:
    no figure is that large, and a reader refuses it where it checks the figure, as it does
    1e308, whatever digit limit the interpreter has."""

    def __init__(self, text):
        self.negative = text.startswith("-")
        self.digits = len(text) - self.negative

    def __str__(self):
        return f"{'a negative' if self.negative else 'an'} integer of {self.digits} digits"

    __repr__ = __str__


def _integer(text):
    return HugeInteger(text) if len(text.lstrip("-")) > FLOAT_DIGITS else int(text)


def parsed_json(text):
    """The JSON document text holds; an integer too long for a float is a HugeInteger."""
    return json.loads(text, parse_int=_integer)


def _new_file_mode():
    mask = os.umask(0)
    os.umask(mask)
    return 0o666 & ~mask


def _place(path):
    """The file a write to path replaces, and the mode it keeps."""
    target = os.path.realpath(path)
    try:
        status = os.stat(target)
    except FileNotFoundError:
        return target, _new_file_mode()
    except OSError as error:
        raise Refused(f"cannot write {path}: {error.strerror}") from None
    if not stat.S_ISREG(status.st_mode):
        raise Refused(f"cannot write {path}: it is not a regular file")
    return target, stat.S_IMODE(status.st_mode)


def _remove(paths):
    for path in paths:
        try:
            os.unlink(path)
        except OSError:
            pass


def _temporary_beside(path, target, mode, data):
    """A temporary file in target's folder holding data, with the mode given; its name."""
    folder = os.path.dirname(target)
    try:
        descriptor, temporary = tempfile.mkstemp(dir=folder,
                                                 prefix="." + os.path.basename(target) + ".")
    except OSError as error:
        raise Refused(f"cannot write {path}: {error.strerror}") from None
    try:
        with os.fdopen(descriptor, "wb") as stream:
            stream.write(data)
            stream.flush()
            os.fsync(stream.fileno())
            # mkstemp makes the file private; the old file's mode, or a new file's, instead.
            os.fchmod(stream.fileno(), mode)
    except OSError as error:
        _remove([temporary])
        raise Refused(f"cannot write {path}: {error.strerror or error}") from None
    except BaseException:
        _remove([temporary])
        raise
    return temporary


class Staging:
    """Files made first and put in place together: add() them, then commit(). Files of an
    older set that the new one has not are remove()d once it is in place."""

    def __init__(self):
        self._files = {}
        self._removed = []

    def add(self, path, content):
        """content is str (written as UTF-8) or bytes; the last add to a path counts."""
        self._files[path] = content.encode("utf-8") if isinstance(content, str) else content
        return path

    def remove(self, path):
        self._removed.append(path)

    @property
    def paths(self):
        return list(self._files)

    def commit(self):
        """Writes every file beside its place, then renames each into it; when a write fails,
        nothing is renamed and the old files stay as they were."""
        staged = []
        try:
            for path, data in self._files.items():
                target, mode = _place(path)
                staged.append((_temporary_beside(path, target, mode, data), target))
            for temporary, target in staged:
                os.replace(temporary, target)
        except BaseException:
            _remove(temporary for temporary, _ in staged)
            raise
        for path in self._removed:
            try:
                os.unlink(path)
            except FileNotFoundError:
                pass
            except OSError as error:
                raise Refused(f"cannot remove {path}, which the new files replace: "
                              f"{error.strerror}") from None
        return self.paths


def write_whole(path, content):
    """Writes content (str or bytes) to path whole, or leaves the old file as it was."""
    staging = Staging()
    staging.add(path, content)
    staging.commit()


def read_text(path, what):
    """The UTF-8 text at path; what says what the file was to be, for the refusal."""
    try:
        with reading(path), open(path, encoding="utf-8") as stream:
            return stream.read()
    except FileNotFoundError:
        raise Refused(f"{path}: no such file ({what})") from None
    except IsADirectoryError:
        raise Refused(f"{path} is a folder, not {what}") from None
    except UnicodeDecodeError:
        raise Refused(f"{path} is not UTF-8 text ({what})") from None


def read_json(path, what="a JSON file"):
    """The JSON document at path; a file that is missing, a folder, not text or not JSON is
    refused in one line. An integer too long for a float is a HugeInteger."""
    try:
        with reading(path), open(path, encoding="utf-8") as stream:
            return json.load(stream, parse_int=_integer)
    except FileNotFoundError:
        raise Refused(f"{path}: no such file") from None
    except IsADirectoryError:
        raise Refused(f"{path} is a folder, not {what}") from None
    except UnicodeDecodeError:
        raise Refused(f"{path} is not text, let alone JSON") from None
    except json.JSONDecodeError as error:
        raise Refused(f"{path} is not valid JSON (line {error.lineno}: {error.msg})") from None
    except RecursionError:
        raise Refused(f"{path} nests too deeply to be {what}") from None


def check_folder(path):
    """Refuses, before anything is made for it, a folder that is a file, or that cannot be
    made or written into."""
    if os.path.exists(path) and not os.path.isdir(path):
        raise Refused(f"{path} is not a folder")
    nearest = os.path.abspath(path)
    while not os.path.exists(nearest):
        nearest = os.path.dirname(nearest)
    if not os.path.isdir(nearest):
        raise Refused(f"cannot make the folder {path}: {nearest} is not a folder")
    if not os.access(nearest, os.W_OK):
        raise Refused(f"cannot write into {nearest}")


def check_can_write(path):
    """Refuses, before the work whose result goes there, a file that write_whole could not
    write: one in a folder that is missing or not writable, or one that is a folder."""
    folder = os.path.dirname(os.path.abspath(path))
    if os.path.isdir(path):
        raise Refused(f"cannot write {path}: it is a folder")
    if not os.path.isdir(folder):
        raise Refused(f"cannot write {path}: no folder {os.path.dirname(path) or '.'}")
    if not os.access(folder, os.W_OK):
        raise Refused(f"cannot write {path}: its folder is not writable")


def make_folder(path):
    """Makes the folder path (and its parents) where it is missing, and checks it is writable."""
    if os.path.exists(path) and not os.path.isdir(path):
        raise Refused(f"{path} is not a folder")
    try:
        os.makedirs(path, exist_ok=True)
    except OSError as error:
        raise Refused(f"cannot make the folder {path}: {error.strerror}") from None
    if not os.access(path, os.W_OK):
        raise Refused(f"cannot write into {path}")


if __name__ == "__main__":
    library_only(__file__)
