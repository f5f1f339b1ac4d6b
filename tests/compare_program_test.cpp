// Runs searchbench-compare as a user would and checks that a run whose output is lost, whose
// filter selects nothing or whose flags are out of range ends with one line on standard error
// and a failing status, and that a short run writes the machine and its skips into its JSON.
// SEARCHBENCH_COMPARE_PROGRAM in the environment overrides the built program.
#include <gtest/gtest.h>
#include <sys/wait.h>  // WIFEXITED, WEXITSTATUS

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/child_process.hpp"

namespace {

constexpr int kSilenceLimitMilliseconds = 120000;

using Output = child_process::Setup::Output;

child_process::FullOutcome RunCompare(const std::vector<std::string>& flags,
                                      Output output = Output::kPipe) {
  std::vector<std::string> arguments = {
      child_process::EnvironmentOr("SEARCHBENCH_COMPARE_PROGRAM", SEARCHBENCH_COMPARE_PROGRAM)};
  arguments.insert(arguments.end(), flags.begin(), flags.end());
  child_process::Setup setup;
  setup.output = output;
  return child_process::RunWith(arguments, setup, kSilenceLimitMilliseconds);
}

// The program's own lines on standard error; the library writes its account of the machine
// there too, before a run.
std::vector<std::string> OwnLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) {
    if (line.rfind("searchbench-compare: ", 0) == 0) lines.push_back(line);
  }
  return lines;
}

// One benchmark, timed for a moment: enough to write a table.
const std::vector<std::string> kShortRun = {"--benchmark_filter=^Roofline/read/english/text:256/",
                                            "--benchmark_min_time=0.001"};

std::vector<std::string> With(std::vector<std::string> flags, const std::string& more) {
  flags.push_back(more);
  return flags;
}

TEST(CompareProgramTest, FailsWithOneLine) {
  struct Row {
    const char* what;
    std::vector<std::string> flags;
    Output output;
    const char* expected;  // a piece of the one line on standard error
  };
  const Row rows[] = {
      {"standard output full", kShortRun, Output::kFullDevice, "could not write standard output"},
      {"standard output closed", kShortRun, Output::kClosed, "standard output is closed"},
      {"output file full", With(kShortRun, "--benchmark_out=/dev/full"), Output::kPipe,
       "could not write /dev/full"},
      {"filter matching nothing",
       {"--benchmark_filter=^NoSuchFamily/"},
       Output::kPipe,
       "--benchmark_filter='^NoSuchFamily/' selects no benchmark"},
      {"filter not a regular expression",
       {"--benchmark_filter=Corpus/(memmem"},
       Output::kPipe,
       "--benchmark_filter='Corpus/(memmem' selects no benchmark (Could not compile"},
      {"no repetitions", With(kShortRun, "--benchmark_repetitions=0"), Output::kPipe,
       "--benchmark_repetitions must be a whole number"},
      {"negative repetitions", With(kShortRun, "--benchmark_repetitions=-5"), Output::kPipe,
       "--benchmark_repetitions must be a whole number"},
      {"minimum time not a number", With(kShortRun, "--benchmark_min_time=nan"), Output::kPipe,
       "--benchmark_min_time must be a positive number"},
      {"negative minimum time", With(kShortRun, "--benchmark_min_time=-1"), Output::kPipe,
       "--benchmark_min_time must be a positive number"},
      {"zero minimum time", With(kShortRun, "--benchmark_min_time=0"), Output::kPipe,
       "--benchmark_min_time must be a positive number"},
      {"unknown output format", With(kShortRun, "--benchmark_out_format=xml"), Output::kPipe,
       "--benchmark_out_format must be json, console or csv"},
      {"no corpora", With(kShortRun, "--corpora=/nonexistent"), Output::kPipe,
       "cannot read /nonexistent/MANIFEST"},
  };
  for (const Row& row : rows) {
    const child_process::FullOutcome outcome = RunCompare(row.flags, row.output);
    ASSERT_TRUE(outcome.started) << row.what;
    EXPECT_TRUE(WIFEXITED(outcome.status) && WEXITSTATUS(outcome.status) != 0)
        << row.what << ": status " << outcome.status;
    const std::vector<std::string> lines = OwnLines(outcome.errors);
    ASSERT_EQ(lines.size(), 1u) << row.what << ":\n" << outcome.errors;
    EXPECT_EQ(outcome.errors.substr(outcome.errors.size() - lines[0].size() - 1), lines[0] + "\n")
        << row.what << ": not the last line";
    EXPECT_NE(lines[0].find(row.expected), std::string::npos) << row.what << ": " << lines[0];
  }
}

// A corpus that differs from its checksum stops the run before anything is measured.
TEST(CompareProgramTest, RefusesAChangedCorpus) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / "compare_program_test_corpora";
  std::filesystem::remove_all(folder);
  std::filesystem::copy(SEARCHBENCH_CORPORA_DIR, folder);
  {
    std::fstream dna(folder / "dna.txt", std::ios::in | std::ios::out | std::ios::binary);
    dna.seekp(1000);
    dna.put('N');
  }
  const child_process::FullOutcome outcome =
      RunCompare(With(kShortRun, "--corpora=" + folder.string()));
  std::filesystem::remove_all(folder);
  EXPECT_TRUE(WIFEXITED(outcome.status) && WEXITSTATUS(outcome.status) != 0);
  EXPECT_EQ(outcome.output, "");
  const std::vector<std::string> lines = OwnLines(outcome.errors);
  ASSERT_EQ(lines.size(), 1u) << outcome.errors;
  EXPECT_NE(lines[0].find("dna.txt does not match its checksum"), std::string::npos) << lines[0];
}

// An engine that cannot take a workload is named on standard error and counted in the JSON,
// beside the machine the run was made on.
TEST(CompareProgramTest, NamesTheMachineAndTheSkips) {
  const std::filesystem::path json =
      std::filesystem::temp_directory_path() / "compare_program_test.json";
  const child_process::FullOutcome outcome = RunCompare(
      {"--benchmark_filter=^(Corpus/(memmem|strstr)/binary/first/rare:16/|Roofline/read/binary/)",
       "--benchmark_min_time=0.001", "--benchmark_out=" + json.string()});
  ASSERT_TRUE(WIFEXITED(outcome.status) && WEXITSTATUS(outcome.status) == 0) << outcome.errors;
  EXPECT_EQ(OwnLines(outcome.errors),
            std::vector<std::string>{
                "searchbench-compare: skipped strstr on "
                "Corpus/strstr/binary/first/rare:16/text:1048576: it stops at a zero byte and the "
                "text holds one"});
  std::ifstream file(json);
  const std::string written((std::istreambuf_iterator<char>(file)),
                            std::istreambuf_iterator<char>());
  std::filesystem::remove(json);
  // The structured keys hold JSON as a string: their quotes come escaped.
  for (const char* key :
       {"\"cpu_brand\": \"", "\"libc\": \"glibc ", "\"compiler\": \"",
        "\"tsc_ticks_per_second\": \"", "\"skipped\": \"1\"", "\"libc_strstr\": \"",
        "\"engines\": \"[{\\\"name\\\": \\\"finstr\\\"",
        "\"roofline\": \"{\\\"margin_percent\\\": 10",
        "\\\"Corpus/memmem/binary/first/rare:16/text:1048576/real_time\\\": {\\\"family\\\": "
        "\\\"Corpus\\\", \\\"engine\\\": \\\"memmem\\\"",
        "\"label\": \"needle \\\"acro    0 : { *(\\\" first match at 356802\"",
        "\"error_message\": \"skipped: it stops at a zero byte"}) {
    EXPECT_NE(written.find(key), std::string::npos) << key;
  }
  EXPECT_NE(written.find("\"Corpus/memmem/binary/first/rare:16/text:1048576/real_time\""),
            std::string::npos);
  EXPECT_NE(written.find("\"Roofline/read/binary/text:1048576/real_time\""), std::string::npos);
}

}  // namespace
