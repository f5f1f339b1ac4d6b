// The file --benchmark_out names, written whole once the run is over, or not at all: a run that
// fails or is stopped leaves what was there before.
#pragma once

#include <string>
#include <string_view>

namespace compare {

// "" when a file can be written at path, else one line with the system's reason; checked
// before the run, so that its results are not lost at the end.
std::string CheckWritable(const std::string& path);

// Writes bytes to path. A regular file, or none yet, is written beside it and renamed into
// place with the old file's permissions, so that a failed write leaves the old file whole and
// a link keeps pointing where it did; a device or a pipe is written straight into. "" on
// success, else one line with the system's reason.
std::string WriteWhole(const std::string& path, std::string_view bytes);

}  // namespace compare
