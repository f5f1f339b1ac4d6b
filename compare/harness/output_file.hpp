// The file --benchmark_out names, written whole once the run is over, or not at all: a run that
// fails or is stopped leaves what was there before.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace compare {

// "" when a file can be written at path, else one line with the system's reason; checked
// before the run, so that its results are not lost at the end.
std::string CheckWritable(const std::string& path);

// A file the run reads, and what it is to the run, e.g. "the text to search (--text=F)".
struct Input {
  std::string path;
  std::string what;
};

// "" unless path names the same file as one of inputs, also through a link or another path to
// it (the same device and inode), else one line saying which: checked before the run, so that
// its results cannot overwrite what it measured.
std::string CheckNotAnInput(const std::string& path, const std::vector<Input>& inputs);

// Writes bytes to path. A regular file, or none yet, is written beside it and renamed into
// place with the old file's permissions, so that a failed write leaves the old file whole and
// a link keeps pointing where it did (one that points to no file yet gets its target made); a
// device or a pipe is written straight into. "" on success, else one line with the system's
// reason.
std::string WriteWhole(const std::string& path, std::string_view bytes);

}  // namespace compare
