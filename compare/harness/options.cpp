#include "compare/harness/options.hpp"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace compare {
namespace {

// The value of --name=value or -name=value, or null when argument is another flag.
const char* ValueOf(std::string_view argument, std::string_view name) {
  for (const std::string_view dashes : {"--", "-"}) {
    if (argument.substr(0, dashes.size()) != dashes) continue;
    const std::string_view rest = argument.substr(dashes.size());
    if (rest.size() > name.size() && rest.substr(0, name.size()) == name &&
        rest[name.size()] == '=') {
      return argument.data() + dashes.size() + name.size() + 1;
    }
    return nullptr;
  }
  return nullptr;
}

bool WholeNumberFromOne(const char* text) {
  errno = 0;
  char* end = nullptr;
  const long long value = std::strtoll(text, &end, 10);
  return errno == 0 && end != text && *end == '\0' && value >= 1 && value <= INT32_MAX;
}

// A finite number of seconds, above zero or, with zeroAllowed, from zero up.
bool Seconds(const char* text, bool zeroAllowed) {
  char* end = nullptr;
  const double value = std::strtod(text, &end);
  return end != text && *end == '\0' && std::isfinite(value) &&
         (value > 0 || (zeroAllowed && value == 0));
}

bool Format(std::string_view format) {
  return format == "json" || format == "console" || format == "csv";
}

}  // namespace

const char kUsage[] =
    "searchbench-compare [--corpora=DIR] [Google Benchmark flags]\n"
    "  --corpora=DIR  the folder of the corpora and their MANIFEST; by default the one in the\n"
    "                 source tree the program was built from:\n"
    "                 " SEARCHBENCH_CORPORA_DIR
    "\n"
    "Benchmarks: Plan/<case>, Corpus/<engine>/<corpus>/<first|count>/<kind>:<m>/text:<n>,\n"
    "Worst/<engine>/<name>, Roofline/<memchr|read>/<corpus>/text:<n>.\n\n";

std::string ParseOptions(int& argc, char** argv, const std::string& defaultCorpora,
                         Options& options) {
  options.corpora = defaultCorpora;
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument(argv[i]);
    if (const char* value = ValueOf(argument, "corpora")) {
      options.corpora = value;
      continue;
    }
    if (const char* value = ValueOf(argument, "benchmark_out")) {
      options.out = value;
      continue;
    }
    if (const char* value = ValueOf(argument, "benchmark_out_format")) {
      options.outFormat = value;
      if (!Format(options.outFormat)) {
        return "--benchmark_out_format must be json, console or csv, not '" + options.outFormat +
               "'";
      }
      continue;
    }
    argv[kept++] = argv[i];
    if (const char* value = ValueOf(argument, "benchmark_repetitions")) {
      if (!WholeNumberFromOne(value)) {
        return "--benchmark_repetitions must be a whole number from 1 to 2147483647, not '" +
               std::string(value) + "'";
      }
    } else if (const char* value = ValueOf(argument, "benchmark_min_time")) {
      if (!Seconds(value, false)) {
        return "--benchmark_min_time must be a positive number of seconds, not '" +
               std::string(value) + "'";
      }
    } else if (const char* value = ValueOf(argument, "benchmark_min_warmup_time")) {
      if (!Seconds(value, true)) {
        return "--benchmark_min_warmup_time must be 0 or a positive number of seconds, not '" +
               std::string(value) + "'";
      }
    } else if (const char* value = ValueOf(argument, "benchmark_format")) {
      options.displayFormat = value;
      if (!Format(options.displayFormat)) {
        return "--benchmark_format must be console, json or csv, not '" + options.displayFormat +
               "'";
      }
    }
  }
  argc = kept;
  argv[argc] = nullptr;
  return "";
}

}  // namespace compare
