#include "compare/harness/options.hpp"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <string_view>

#include "util/shown_text.hpp"

namespace compare {
namespace {

// The longest a time may be: a repetition of each of a thousand benchmarks that long would
// run for weeks, and no figure of these searches needs more.
constexpr double kLongestSeconds = 3600;

// The name of --name=value, -name=value, --name or -name, and its value (null without '=').
struct Flag {
  std::string_view name;
  const char* value = nullptr;
};
Flag Parsed(const char* argument) {
  std::string_view text(argument);
  if (text.substr(0, 2) == "--") {
    text.remove_prefix(2);
  } else if (text.substr(0, 1) == "-") {
    text.remove_prefix(1);
  } else {
    return {};
  }
  const size_t equals = text.find('=');
  if (equals == std::string_view::npos) return {text, nullptr};
  return {text.substr(0, equals), text.data() + equals + 1};
}

// A value as a line shows it: it may hold a line end, or fill a screen.
std::string Quoted(const char* value) { return shown_text::Quoted(value); }

std::string Dashed(std::string_view name) {
  std::string dashed = "--";
  dashed += name;
  return dashed;
}

std::string WholeNumberFromOne(std::string_view name, const char* text) {
  errno = 0;
  char* end = nullptr;
  const long long value = std::strtoll(text, &end, 10);
  if (errno == 0 && end != text && *end == '\0' && value >= 1 && value <= INT32_MAX) return "";
  return Dashed(name) + " must be a whole number from 1 to 2147483647, not " + Quoted(text);
}

// A finite number of seconds up to kLongestSeconds, above zero or, with zeroAllowed, from zero.
std::string Seconds(std::string_view name, const char* text, bool zeroAllowed) {
  char* end = nullptr;
  const double value = std::strtod(text, &end);
  const bool number = end != text && *end == '\0' && std::isfinite(value);
  if (number && value <= kLongestSeconds && (value > 0 || (zeroAllowed && value == 0))) return "";
  return Dashed(name) + " must be " + (zeroAllowed ? "0 or " : "") +
         "a positive number of seconds up to 3600, not " + Quoted(text);
}

std::string OneOf(std::string_view name, const char* text,
                  std::initializer_list<std::string_view> allowed) {
  std::string list;
  size_t left = allowed.size();
  for (const std::string_view each : allowed) {
    if (each == text) return "";
    list += std::string(each) + (--left > 1 ? ", " : left == 1 ? " or " : "");
  }
  return Dashed(name) + " must be " + list + ", not " + Quoted(text);
}

// A switch of the library's, as true or false or the other spellings it takes for them.
std::string Switch(std::string_view name, const char* text, bool autoAllowed) {
  for (const std::string_view each : {"true", "false", "yes", "no", "on", "off", "1", "0"}) {
    if (each == text) return "";
  }
  if (autoAllowed && std::string_view(text) == "auto") return "";
  return Dashed(name) + " must be " + (autoAllowed ? "auto, " : "") + "true or false, not " +
         Quoted(text);
}

bool IsTrue(std::string_view text) {
  return text == "true" || text == "yes" || text == "on" || text == "1";
}

// What the usage calls a flag's value.
const char* Placeholder(std::string_view name) {
  if (name == "corpora") return "DIR";
  if (name == "text" || name == "benchmark_out") return "FILE";
  if (name == "needle") return "TEXT";
  return "json";
}

// The library's flags with a value that the program checks before the library takes it, which
// it would otherwise take without complaint and then read otherwise than meant, abort on, or
// run on for ever with.
std::string CheckLibraryFlag(std::string_view name, const char* value) {
  if (name == "benchmark_repetitions") return WholeNumberFromOne(name, value);
  if (name == "benchmark_min_time") return Seconds(name, value, false);
  if (name == "benchmark_min_warmup_time") return Seconds(name, value, true);
  if (name == "benchmark_format") return OneOf(name, value, {"console", "json", "csv"});
  if (name == "benchmark_time_unit") return OneOf(name, value, {"ns", "us", "ms", "s"});
  if (name == "benchmark_color") return Switch(name, value, true);
  for (const std::string_view each :
       {"benchmark_list_tests", "benchmark_enable_random_interleaving",
        "benchmark_report_aggregates_only", "benchmark_display_aggregates_only",
        "benchmark_counters_tabular"}) {
    if (name == each) return Switch(name, value, false);
  }
  return "";
}

// The library's flags that need a value; given without one, the library takes the value for
// a flag of its own.
constexpr std::string_view kValueFlags[] = {"benchmark_filter",          "benchmark_min_time",
                                            "benchmark_min_warmup_time", "benchmark_repetitions",
                                            "benchmark_format",          "benchmark_color",
                                            "benchmark_context",         "benchmark_time_unit",
                                            "benchmark_perf_counters",   "v"};

}  // namespace

const char kUsage[] =
    "searchbench-compare [--corpora=DIR] [Google Benchmark flags]\n"
    "searchbench-compare --text=FILE [--needle=TEXT]... [--ignore-case] [Google Benchmark flags]\n"
    "  --corpora=DIR  the folder of the corpora and their MANIFEST; by default the one in the\n"
    "                 source tree the program was built from:\n"
    "                 " SEARCHBENCH_CORPORA_DIR
    "\n"
    "  --text=FILE    every engine on this file alone, with needles drawn from it: rare, common\n"
    "                 and absent ones of every length from 1 to 4096 bytes that fits\n"
    "  --needle=TEXT  a needle of your own to seek in FILE too; give it again for more\n"
    "  --ignore-case  the case-insensitive engines on FILE, ranked apart from the exact ones\n"
    "Each flag of the program takes its value after '=' or as the next argument.\n"
    "Benchmarks: Plan/<case>, Corpus/<engine>/<corpus>/<first|count>/<kind>:<m>/text:<n>,\n"
    "Worst/<engine>/<name>, Roofline/<memchr|read>/<corpus>/text:<n>; with --text,\n"
    "Text/<engine>/<file stem>/<first|count>/<kind>:<m>/text:<n> and the Roofline scans.\n\n";

std::string ParseOptions(int& argc, char** argv, const std::string& defaultCorpora,
                         Options& options) {
  options.corpora = defaultCorpora;
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    const Flag flag = Parsed(argv[i]);
    if (flag.name == "ignore-case") {
      if (flag.value != nullptr) {
        if (std::string wrong = Switch(flag.name, flag.value, false); !wrong.empty()) return wrong;
      }
      options.ignoreCase = flag.value == nullptr || IsTrue(flag.value);
      continue;
    }
    // The program's own flags take their value after '=' or as the next argument.
    std::string needle;
    std::string* own = flag.name == "corpora"                ? &options.corpora
                       : flag.name == "text"                 ? &options.text
                       : flag.name == "needle"               ? &needle
                       : flag.name == "benchmark_out"        ? &options.out
                       : flag.name == "benchmark_out_format" ? &options.outFormat
                                                             : nullptr;
    if (own != nullptr) {
      const char* value = flag.value;
      if (value == nullptr && i + 1 < argc && std::string_view(argv[i + 1]).substr(0, 2) != "--") {
        value = argv[++i];
      }
      if (value == nullptr || *value == '\0') {
        return Dashed(flag.name) + " needs a value: " + Dashed(flag.name) + "=" +
               Placeholder(flag.name);
      }
      *own = value;
      if (own == &needle) options.needles.push_back(needle);
      if (own == &options.outFormat) {
        if (std::string wrong = OneOf("benchmark_out_format", value, {"json", "console", "csv"});
            !wrong.empty()) {
          return wrong;
        }
      }
      continue;
    }
    argv[kept++] = argv[i];
    if (flag.value == nullptr) {
      for (const std::string_view name : kValueFlags) {
        if (flag.name == name) {
          return Dashed(name) + " takes its value after '=': " + Dashed(name) + "=VALUE";
        }
      }
      if (flag.name == "benchmark_list_tests") options.listOnly = true;
      continue;
    }
    if (std::string wrong = CheckLibraryFlag(flag.name, flag.value); !wrong.empty()) return wrong;
    if (flag.name == "benchmark_format") options.displayFormat = flag.value;
    if (flag.name == "benchmark_repetitions") options.repetitions = std::atoi(flag.value);
    if (flag.name == "benchmark_list_tests") options.listOnly = IsTrue(flag.value);
  }
  if (options.text.empty() && !options.needles.empty()) return "--needle goes with --text=FILE";
  if (options.text.empty() && options.ignoreCase) return "--ignore-case goes with --text=FILE";
  argc = kept;
  argv[argc] = nullptr;
  return "";
}

}  // namespace compare
