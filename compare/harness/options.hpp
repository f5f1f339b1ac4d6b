// The command line: the program's own flags, and the library's flags checked before the
// library acts on them, so that a value out of range stops the run with one line instead of
// aborting it or making it spin.
#pragma once

#include <regex>
#include <string>

namespace compare {

struct Options {
  std::string corpora;             // --corpora=DIR
  std::string out;                 // --benchmark_out, "" for none
  std::string outFormat = "json";  // --benchmark_out_format
  std::regex filter{"."};          // --benchmark_filter, compiled as the library compiles it
  bool negativeFilter = false;     // given as -REGEX: everything it does not match
};

// Takes --corpora=DIR out of argv (defaultCorpora when absent) and checks the library's flags
// that it would take without complaint and then abort or hang on: repetitions below 1, a
// minimum time that is not a positive number, a filter that is no regular expression. Returns
// "" or one line that says what is wrong.
std::string ParseOptions(int& argc, char** argv, const std::string& defaultCorpora,
                         Options& options);

// Whether the filter selects the benchmark of that full name, as the library will decide it.
bool Selected(const Options& options, const std::string& benchmarkName);

// The program's own flags and what it adds to the library's, for --help.
extern const char kUsage[];

}  // namespace compare
