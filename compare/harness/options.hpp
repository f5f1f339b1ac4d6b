// The command line: the program's own flags, and the library's flags checked before the
// library acts on them, so that a value out of range stops the run with one line instead of
// aborting it or making it spin.
#pragma once

#include <string>
#include <vector>

namespace compare {

struct Options {
  std::string corpora;                    // --corpora=DIR
  std::string out;                        // --benchmark_out, "" for none
  std::string outFormat = "json";         // --benchmark_out_format
  std::string displayFormat = "console";  // --benchmark_format, passed on to the library
  std::string text;                       // --text=FILE, "" for the corpora
  std::vector<std::string> needles;       // --needle=TEXT, each time it is given
  bool ignoreCase = false;                // --ignore-case: the case-insensitive engines only
  int repetitions = 1;                    // --benchmark_repetitions, passed on to the library
  bool listOnly = false;                  // --benchmark_list_tests, passed on to the library
};

// Takes the program's own flags out of argv, each with its value after '=' or as the next
// argument (one that does not begin with "--"): --corpora (defaultCorpora when absent), --text,
// --needle (again for each needle), --ignore-case (a switch), and --benchmark_out and
// --benchmark_out_format, whose file the program writes itself once the run is over. Checks the
// library's flags that it would take without complaint and then misread, abort on or run on for
// ever with: a count, a time or a name out of its range, a value given as the next argument.
// Returns "" or one line that says what is wrong.
std::string ParseOptions(int& argc, char** argv, const std::string& defaultCorpora,
                         Options& options);

// The program's own flags and what it adds to the library's, for --help.
extern const char kUsage[];

}  // namespace compare
