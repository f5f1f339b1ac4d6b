// The command line: the program's own flags, and the library's flags checked before the
// library acts on them, so that a value out of range stops the run with one line instead of
// aborting it or making it spin.
#pragma once

#include <string>

namespace compare {

struct Options {
  std::string corpora;                    // --corpora=DIR
  std::string out;                        // --benchmark_out, "" for none
  std::string outFormat = "json";         // --benchmark_out_format
  std::string displayFormat = "console";  // --benchmark_format, passed on to the library
};

// Takes the program's own flags out of argv: --corpora=DIR (defaultCorpora when absent), and
// --benchmark_out and --benchmark_out_format, whose file the program writes itself once the run
// is over. Checks the library's flags that it would take without complaint and then abort or
// hang on: repetitions below 1, a minimum time that is not a positive number. Returns "" or
// one line that says what is wrong.
std::string ParseOptions(int& argc, char** argv, const std::string& defaultCorpora,
                         Options& options);

// The program's own flags and what it adds to the library's, for --help.
extern const char kUsage[];

}  // namespace compare
