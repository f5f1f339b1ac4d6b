// Runs searchbench-compare as a user would and checks that a run whose output is lost, whose
// filter selects nothing, whose flags are out of range or whose corpora folder is spoiled ends
// with one line on standard error and a failing status, leaving old results whole; that the
// folders a user makes run; and that a short run writes the machine, its skips and the facts of
// its benchmarks into its JSON.
// SEARCHBENCH_COMPARE_PROGRAM in the environment overrides the built program.
#include <gtest/gtest.h>
#include <sys/stat.h>  // mkfifo
#include <sys/wait.h>  // WIFEXITED, WEXITSTATUS

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "compare/workloads/corpora.hpp"
#include "compare/workloads/sha256.hpp"
#include "platform/processor.hpp"
#include "tests/support/address_sanitizer.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/scoped_environment.hpp"
#include "tests/support/terminal_run.hpp"

namespace {

constexpr int kSilenceLimitMilliseconds = 120000;

using Output = child_process::Setup::Output;

child_process::FullOutcome RunCompare(const std::vector<std::string>& flags,
                                      const child_process::Setup& setup) {
  std::vector<std::string> arguments = {
      child_process::EnvironmentOr("SEARCHBENCH_COMPARE_PROGRAM", SEARCHBENCH_COMPARE_PROGRAM)};
  arguments.insert(arguments.end(), flags.begin(), flags.end());
  return child_process::RunWith(arguments, setup, kSilenceLimitMilliseconds);
}

child_process::FullOutcome RunCompare(const std::vector<std::string>& flags,
                                      Output output = Output::kPipe) {
  child_process::Setup setup;
  setup.output = output;
  return RunCompare(flags, setup);
}

std::string FileBytes(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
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
      {"the help to a full device",
       {"--help"},
       Output::kFullDevice,
       "could not write the help: No space left on device"},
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
       "cannot read manifest /nonexistent/MANIFEST: No such file or directory"},
      {"corpora without a folder", With(kShortRun, "--corpora"), Output::kPipe,
       "--corpora needs a value: --corpora=DIR"},
      {"unknown display format", With(kShortRun, "--benchmark_format=xml"), Output::kPipe,
       "--benchmark_format must be console, json or csv, not 'xml'"},
      {"unknown time unit", With(kShortRun, "--benchmark_time_unit=xx"), Output::kPipe,
       "--benchmark_time_unit must be ns, us, ms or s, not 'xx'"},
      {"minimum time past an hour", With(kShortRun, "--benchmark_min_time=1e308"), Output::kPipe,
       "--benchmark_min_time must be a positive number of seconds up to 3600"},
      {"warm-up past an hour", With(kShortRun, "--benchmark_min_warmup_time=1e308"), Output::kPipe,
       "--benchmark_min_warmup_time must be 0 or a positive number of seconds"},
      {"a switch that is neither", With(kShortRun, "--benchmark_list_tests=maybe"), Output::kPipe,
       "--benchmark_list_tests must be true or false, not 'maybe'"},
      {"output folder missing", With(kShortRun, "--benchmark_out=/nonexistent/x.json"),
       Output::kPipe, "cannot write /nonexistent/x.json: No such file or directory"},
      {"output a folder", With(kShortRun, "--benchmark_out=/tmp"), Output::kPipe,
       "cannot write /tmp: it is a folder"},
      {"a library flag's value after a blank",
       {"--benchmark_filter", "^Roofline/read/english/text:256/"},
       Output::kPipe,
       "--benchmark_filter takes its value after '=': --benchmark_filter=VALUE"},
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

// A copy of the committed corpora, for a test to spoil.
class CorporaCopy {
 public:
  explicit CorporaCopy(const std::string& name)
      : folder_(std::filesystem::temp_directory_path() / ("compare_program_test_" + name)) {
    std::filesystem::remove_all(folder_);
    std::filesystem::copy(SEARCHBENCH_CORPORA_DIR, folder_);
  }
  ~CorporaCopy() { std::filesystem::remove_all(folder_); }
  const std::filesystem::path& Folder() const { return folder_; }
  // Replaces a file of the folder by a fresh path for the test to make something else at.
  std::filesystem::path Spoil(const char* file) const {
    std::filesystem::remove(folder_ / file);
    return folder_ / file;
  }
  // Rewrites MANIFEST from the files as they are, with the line end given.
  void Record(const char* lineEnd) const {
    std::string manifest;
    for (const compare::CorpusFile& corpus : compare::kCorpusFiles) {
      std::ifstream in(folder_ / corpus.file, std::ios::binary);
      const std::string bytes((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
      manifest += compare::Sha256Hex(bytes) + "  " + std::string(corpus.file) + lineEnd;
    }
    std::ofstream(folder_ / "MANIFEST", std::ios::binary) << manifest;
  }

 private:
  std::filesystem::path folder_;
};

// A corpora folder that is not as it should be stops the run with one line before anything is
// measured: nothing blocks on a FIFO, nothing reads a device without end.
TEST(CompareProgramTest, RefusesASpoiledCorporaFolder) {
  struct Row {
    const char* what;
    std::function<void(const CorporaCopy&)> spoil;
    const char* expected;  // a piece of the one line on standard error
  };
  const Row rows[] = {
      {"a changed corpus",
       [](const CorporaCopy& copy) {
         std::fstream dna(copy.Folder() / "dna.txt",
                          std::ios::in | std::ios::out | std::ios::binary);
         dna.seekp(1000);
         dna.put('N');
       },
       "dna.txt does not match its checksum"},
      {"MANIFEST a folder",
       [](const CorporaCopy& copy) { std::filesystem::create_directory(copy.Spoil("MANIFEST")); },
       "MANIFEST is a folder, not a text"},
      {"a corpus a folder",
       [](const CorporaCopy& copy) { std::filesystem::create_directory(copy.Spoil("german.txt")); },
       "german.txt is a folder, not a text"},
      {"a corpus a FIFO",
       [](const CorporaCopy& copy) { mkfifo(copy.Spoil("german.txt").c_str(), 0600); },
       "german.txt is a FIFO, not a text"},
      {"a corpus a link to /dev/zero",
       [](const CorporaCopy& copy) {
         std::filesystem::create_symlink("/dev/zero", copy.Spoil("german.txt"));
       },
       "german.txt is a link to a device, not a text"},
      {"a corpus larger than memory allows",
       [](const CorporaCopy& copy) {
         // Sparse: a terabyte of size that takes no room.
         const std::filesystem::path path = copy.Spoil("german.txt");
         std::ofstream{path};
         std::filesystem::resize_file(path, uintmax_t{1} << 40);
       },
       "german.txt is 1.0 TiB, more than the "},
  };
  for (const Row& row : rows) {
    const CorporaCopy copy("spoiled");
    row.spoil(copy);
    const child_process::FullOutcome outcome =
        RunCompare(With(kShortRun, "--corpora=" + copy.Folder().string()));
    EXPECT_TRUE(WIFEXITED(outcome.status) && WEXITSTATUS(outcome.status) != 0)
        << row.what << ": status " << outcome.status;
    EXPECT_EQ(outcome.output, "") << row.what;
    const std::vector<std::string> lines = OwnLines(outcome.errors);
    ASSERT_EQ(lines.size(), 1u) << row.what << ":\n" << outcome.errors;
    EXPECT_NE(lines[0].find(row.expected), std::string::npos) << row.what << ": " << lines[0];
  }
}

// What a user makes of a corpora folder, and how they name it, runs.
TEST(CompareProgramTest, RunsOnTheCorporaAUserMakes) {
  struct Row {
    const char* what;
    std::function<void(const CorporaCopy&)> make;
    bool nextArgument;  // --corpora DIR rather than --corpora=DIR
  };
  const Row rows[] = {
      {"the folder as the next argument", [](const CorporaCopy&) {}, true},
      {"a MANIFEST with Windows line ends", [](const CorporaCopy& copy) { copy.Record("\r\n"); },
       false},
      {"a corpus shorter than a MiB, its MANIFEST made anew",
       [](const CorporaCopy& copy) {
         std::filesystem::resize_file(copy.Folder() / "english.txt", 1000);
         copy.Record("\n");
       },
       false},
  };
  for (const Row& row : rows) {
    const CorporaCopy copy("made");
    row.make(copy);
    std::vector<std::string> flags = kShortRun;
    if (row.nextArgument) {
      flags.insert(flags.end(), {"--corpora", copy.Folder().string()});
    } else {
      flags.push_back("--corpora=" + copy.Folder().string());
    }
    const child_process::FullOutcome outcome = RunCompare(flags);
    EXPECT_TRUE(WIFEXITED(outcome.status) && WEXITSTATUS(outcome.status) == 0) << row.what << ":\n"
                                                                               << outcome.errors;
    EXPECT_NE(outcome.output.find("Roofline/read/english/text:256/real_time"), std::string::npos)
        << row.what;
  }
}

// A run that measures nothing leaves the results of the one before whole.
TEST(CompareProgramTest, AFailedRunLeavesTheOldResults) {
  const std::filesystem::path json =
      std::filesystem::temp_directory_path() / "compare_program_test_old.json";
  std::ofstream(json) << "old results";
  const child_process::FullOutcome outcome =
      RunCompare({"--benchmark_filter=^NoSuchFamily/", "--benchmark_out=" + json.string()});
  std::ifstream file(json);
  const std::string kept((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::filesystem::remove(json);
  EXPECT_TRUE(WIFEXITED(outcome.status) && WEXITSTATUS(outcome.status) != 0);
  EXPECT_EQ(kept, "old results");
}

// An output that is one of the run's inputs, by whatever name, is refused before anything runs,
// and the input is left as it was.
TEST(CompareProgramTest, RefusesAnOutputThatIsAnInput) {
  namespace fs = std::filesystem;
  const fs::path folder = fs::temp_directory_path() / "compare_program_test_inputs";
  fs::remove_all(folder);
  fs::create_directories(folder / "sub");
  const fs::path text = folder / "text.txt";
  const std::string bytes = "a text of the user's, which no run may overwrite\n";
  std::ofstream(text) << bytes;
  fs::create_symlink(text, folder / "link");
  fs::create_hard_link(text, folder / "hard");
  const CorporaCopy corpora("read");
  const std::string onText = "--text=" + text.string();
  const std::string onCorpora = "--corpora=" + corpora.Folder().string();
  struct Row {
    const char* what;
    std::string input;  // --text or --corpora
    fs::path out;
    const char* expected;  // a piece of the one line
  };
  const Row rows[] = {
      {"the same path", onText, text, "it is the text to search"},
      {"another path to it", onText, folder / "sub" / ".." / "text.txt",
       "it is the text to search"},
      {"a link to it", onText, folder / "link", "it is the text to search"},
      {"a hard link to it", onText, folder / "hard", "it is the text to search"},
      {"the text read through a link", "--text=" + (folder / "link").string(), text,
       "it is the text to search"},
      {"a corpus", onCorpora, corpora.Folder() / "dna.txt", "it is a corpus"},
      {"the corpora's MANIFEST", onCorpora, corpora.Folder() / "MANIFEST", "MANIFEST"},
  };
  for (const Row& row : rows) {
    const std::string before = FileBytes(row.out);
    const child_process::FullOutcome outcome =
        RunCompare({row.input, "--benchmark_filter=^Roofline/read/", "--benchmark_min_time=0.001",
                    "--benchmark_out=" + row.out.string()});
    EXPECT_TRUE(WIFEXITED(outcome.status) && WEXITSTATUS(outcome.status) != 0)
        << row.what << ": status " << outcome.status;
    EXPECT_EQ(outcome.output, "") << row.what << ": it ran";
    const std::vector<std::string> lines = OwnLines(outcome.errors);
    ASSERT_EQ(lines.size(), 1u) << row.what << ":\n" << outcome.errors;
    EXPECT_NE(lines[0].find(row.expected), std::string::npos) << row.what << ": " << lines[0];
    EXPECT_EQ(FileBytes(row.out), before) << row.what;
  }
  EXPECT_EQ(FileBytes(text), bytes);
  fs::remove_all(folder);
}

// An output through a link is written where the link points, also where no file is yet; the
// link stays a link.
TEST(CompareProgramTest, WritesThroughALink) {
  namespace fs = std::filesystem;
  const fs::path folder = fs::temp_directory_path() / "compare_program_test_links";
  struct Row {
    const char* what;
    bool targetExists;
  };
  for (const Row row : {Row{"a link to a file", true}, Row{"a link to no file yet", false}}) {
    fs::remove_all(folder);
    fs::create_directories(folder);
    if (row.targetExists) std::ofstream(folder / "results.json") << "old results";
    fs::create_symlink("results.json", folder / "link.json");
    const child_process::FullOutcome outcome =
        RunCompare(With(kShortRun, "--benchmark_out=" + (folder / "link.json").string()));
    EXPECT_TRUE(WIFEXITED(outcome.status) && WEXITSTATUS(outcome.status) == 0) << row.what << ":\n"
                                                                               << outcome.errors;
    ASSERT_TRUE(fs::is_symlink(folder / "link.json")) << row.what << ": the link was replaced";
    EXPECT_EQ(fs::read_symlink(folder / "link.json"), "results.json") << row.what;
    EXPECT_NE(FileBytes(folder / "results.json").find("\"benchmarks\""), std::string::npos)
        << row.what;
  }
  fs::remove_all(folder);
}

// Under an address-space limit (ulimit -v), a run takes the texts the limit leaves room for, and
// a text it leaves no room for is refused in one line that names it, before it is read.
TEST(CompareProgramTest, KeepsWithinTheAddressSpaceLimit) {
  if (address_sanitizer::kOn)
    GTEST_SKIP() << "the address sanitizer maps more than any such limit allows";
  namespace fs = std::filesystem;
  const fs::path sparse = fs::temp_directory_path() / "compare_program_test_limit.txt";
  std::ofstream{sparse};
  // Sparse: 1.9 GB of size that takes no room.
  fs::resize_file(sparse, uintmax_t{1900} << 20);
  struct Row {
    const char* what;
    std::vector<std::string> flags;
    bool succeeds;
    const char* expected;  // a piece of its line on standard error
  };
  const Row rows[] = {
      {"a text too long for the limit",
       {"--text=" + sparse.string()},
       false,
       "of text a run may still read within this process's address-space limit (an eighth of "
       "its 976.6 MiB, ulimit -v"},
      {"the corpora, with the texts past the caches that fit",
       {"--benchmark_filter=^Corpus/memmem/english/first/rare:16/text:4194304/",
        "--benchmark_min_time=0.001"},
       true,
       "the address-space limit of 976.6 MiB (ulimit -v) leaves no room for longer ones"},
  };
  for (const Row& row : rows) {
    child_process::Setup setup;
    setup.addressSpaceLimit = rlim_t{1000000} << 10;
    const child_process::FullOutcome outcome = RunCompare(row.flags, setup);
    EXPECT_TRUE(WIFEXITED(outcome.status) && (WEXITSTATUS(outcome.status) == 0) == row.succeeds)
        << row.what << ": status " << outcome.status << "\n"
        << outcome.errors;
    const std::vector<std::string> lines = OwnLines(outcome.errors);
    ASSERT_EQ(lines.size(), 1u) << row.what << ":\n" << outcome.errors;
    EXPECT_NE(lines[0].find(row.expected), std::string::npos) << row.what << ": " << lines[0];
  }
  fs::remove(sparse);
}

// The user's file of any length is searched by every engine of the kind asked for, with needles
// drawn from it and the user's own, each named with where it matched; the run ends with the
// ranking on standard error, the user's needles by their whole names.
TEST(CompareProgramTest, SearchesTheUsersText) {
  struct Row {
    const char* what;
    std::string bytes;
    std::vector<std::string> flags;
    std::vector<std::string> shown;   // pieces of standard output
    std::vector<std::string> absent;  // pieces it must not hold
    std::vector<std::string> said = {};  // pieces of standard error
  };
  const std::string longNeedle = "a needle of the user's that is longer than 32 bytes";
  std::string prose;
  for (int line = 0; prose.size() < 3000; ++line) {
    prose += "line " + std::to_string(line * 7919 % 1000) + " of the user's own text\n";
  }
  prose.resize(3000);
  const Row rows[] = {
      {"3000 bytes and needles of the user's",
       prose,
       {"--needle=user's own", "--needle=" + longNeedle,
        "--benchmark_filter=/(rare:16|user1:10|user2:51)/|^Roofline/read/"},
       {"Text/memmem/users_text/first/rare:16/text:3000/real_time",
        "Text/vector/users_text/count/user1:10/text:3000/real_time",
        "needle \"user's own\" first match at 14", "Roofline/read/users_text/text:3000/real_time"},
       {"InstrCi1", "Corpus/"},
       {"Which search for users_text (3,000 bytes)?", "\nfirst rare 16 ",
        "user1 \"user's own\" (10 bytes; first at byte 14)\n  first ",
        "user2 \"" + longNeedle + "\" (51 bytes; nowhere in the text)\n  first ", "  count "}},
      {"the case-insensitive engines alone",
       prose,
       {"--ignore-case", "--benchmark_filter=/rare:16/"},
       {"Text/InstrCi1/users_text/first/rare:16/text:3000/real_time",
        "Text/strcasestr/users_text/first/rare:16/text:3000/real_time"},
       {"memmem"}},
      {"one byte", "x", {}, {"Text/memmem/users_text/first/rare:1/text:1/real_time"}, {":2/"}},
  };
  const std::filesystem::path file = std::filesystem::temp_directory_path() / "users_text.txt";
  for (const Row& row : rows) {
    std::ofstream(file, std::ios::binary) << row.bytes;
    std::vector<std::string> flags = {"--text", file.string(), "--benchmark_min_time=0.001"};
    flags.insert(flags.end(), row.flags.begin(), row.flags.end());
    const child_process::FullOutcome outcome = RunCompare(flags);
    EXPECT_TRUE(WIFEXITED(outcome.status) && WEXITSTATUS(outcome.status) == 0) << row.what << ":\n"
                                                                               << outcome.errors;
    for (const std::string& piece : row.shown) {
      EXPECT_NE(outcome.output.find(piece), std::string::npos) << row.what << ": " << piece;
    }
    for (const std::string& piece : row.absent) {
      EXPECT_EQ(outcome.output.find(piece), std::string::npos) << row.what << ": " << piece;
    }
    for (const std::string& piece : row.said) {
      EXPECT_NE(outcome.errors.find(piece), std::string::npos) << row.what << ": " << piece;
    }
  }
  // A JSON display keeps standard output a JSON document alone; the ranking goes to standard
  // error all the same.
  std::ofstream(file, std::ios::binary) << prose;
  const child_process::FullOutcome json = RunCompare(
      {"--text=" + file.string(), "--benchmark_min_time=0.001", "--benchmark_format=json",
       "--benchmark_filter=/rare:16/"});
  EXPECT_TRUE(WIFEXITED(json.status) && WEXITSTATUS(json.status) == 0) << json.errors;
  EXPECT_TRUE(nlohmann::json::accept(json.output)) << json.output;
  EXPECT_NE(json.errors.find("Which search for users_text (3,000 bytes)?"), std::string::npos)
      << json.errors;
  std::filesystem::remove(file);
}

// On a terminal the line of progress counts the runs and is rewritten in place; on a pipe there
// is none.
TEST(CompareProgramTest, ShowsProgressOnATerminalOnly) {
  const std::vector<std::string> flags = {"--benchmark_filter=^Roofline/read/english/text:256/",
                                          "--benchmark_min_time=0.001",
                                          "--benchmark_repetitions=3"};
  const std::string program =
      child_process::EnvironmentOr("SEARCHBENCH_COMPARE_PROGRAM", SEARCHBENCH_COMPARE_PROGRAM);
  terminal_run::TerminalRun terminal(program.c_str(), 0, terminal_run::TerminalRun::kInheritedNice,
                                     flags);
  const std::optional<int> status = terminal.WaitForEnd(std::chrono::minutes(2));
  ASSERT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << terminal.Output();
  const std::string& shown = terminal.Output();
  EXPECT_NE(shown.find("\r\x1b[Ksearchbench-compare: 0 runs done, 3 left; "), std::string::npos)
      << shown;
  EXPECT_NE(shown.find("\r\x1b[Ksearchbench-compare: 3 runs done, 0 left; "), std::string::npos)
      << shown;
  // Taken away before the lines that follow the run, which stand on lines of their own.
  EXPECT_EQ(shown.find("left\n"), std::string::npos) << shown;

  const child_process::FullOutcome piped = RunCompare(flags);
  ASSERT_TRUE(WIFEXITED(piped.status) && WEXITSTATUS(piped.status) == 0) << piped.errors;
  EXPECT_EQ(piped.errors.find("runs done"), std::string::npos) << piped.errors;
  EXPECT_EQ(piped.errors.find('\r'), std::string::npos);

  // Standard error in a file, and SEARCHBENCH_PROGRESS_FD naming the terminal, as run.sh does.
  const std::filesystem::path log =
      std::filesystem::temp_directory_path() / "compare_program_test_progress.err";
  std::string command = "exec '" + program + "'";
  for (const std::string& flag : flags) command += " '" + flag + "'";
  command += " 3>&2 2>'" + log.string() + "'";
  const ScopedEnvironment descriptor("SEARCHBENCH_PROGRESS_FD", "3");
  terminal_run::TerminalRun logged("/bin/sh", 0, terminal_run::TerminalRun::kInheritedNice,
                                   {"-c", command});
  const std::optional<int> loggedStatus = logged.WaitForEnd(std::chrono::minutes(2));
  ASSERT_TRUE(loggedStatus && WIFEXITED(*loggedStatus) && WEXITSTATUS(*loggedStatus) == 0)
      << logged.Output();
  EXPECT_NE(logged.Output().find("3 runs done, 0 left; "), std::string::npos) << logged.Output();
  std::ifstream file(log);
  const std::string kept((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::filesystem::remove(log);
  EXPECT_EQ(kept.find("runs done"), std::string::npos) << kept;
}

// A correct run is never refused: where a needle about as long as the text has few positions to
// look at, a search that finds it absent reads little, and the roofline holds it to no more. The
// first 4096 bytes of the English corpus, a text of zero bytes and one of random bytes, all their
// benchmarks; and every length from 1024 to 1100 bytes, the needles of 1024.
TEST(CompareProgramTest, CorrectRunsOfFewPositionsAreNotRefused) {
  std::ifstream corpus(std::filesystem::path(SEARCHBENCH_CORPORA_DIR) / "english.txt",
                       std::ios::binary);
  const std::string english((std::istreambuf_iterator<char>(corpus)),
                            std::istreambuf_iterator<char>());
  ASSERT_GE(english.size(), 4096u);
  std::string random(4096, '\0');
  uint32_t state = 12345;
  for (char& byte : random) {
    state = state * 1664525 + 1013904223;
    byte = static_cast<char>(state >> 24);
  }
  struct Row {
    std::string what;
    std::string bytes;
    std::string filter;
  };
  std::vector<Row> rows = {{"the English corpus's first 4096 bytes", english.substr(0, 4096), ""},
                           {"4096 zero bytes", std::string(4096, '\0'), ""},
                           {"4096 random bytes", random, ""}};
  for (size_t length = 1024; length <= 1100; ++length) {
    rows.push_back({std::to_string(length) + " bytes of English", english.substr(0, length),
                    "--benchmark_filter=:1024/"});
  }
  const std::filesystem::path file = std::filesystem::temp_directory_path() / "few_positions.txt";
  for (const Row& row : rows) {
    std::ofstream(file, std::ios::binary) << row.bytes;
    std::vector<std::string> flags = {"--text=" + file.string(), "--benchmark_min_time=0.001"};
    if (!row.filter.empty()) flags.push_back(row.filter);
    const child_process::FullOutcome outcome = RunCompare(flags);
    EXPECT_TRUE(WIFEXITED(outcome.status) && WEXITSTATUS(outcome.status) == 0)
        << row.what << ":\n" << outcome.errors;
    EXPECT_EQ(outcome.errors.find("refused"), std::string::npos) << row.what;
    EXPECT_NE(outcome.output.find("absent:1024/"), std::string::npos) << row.what;
  }
  std::filesystem::remove(file);
}

// SEARCHBENCH_ISA caps the vector set of the run, which its JSON names; a set the machine lacks
// is refused with one line.
TEST(CompareProgramTest, SaysWhichVectorSetItUsed) {
  const std::filesystem::path json =
      std::filesystem::temp_directory_path() / "compare_program_test_isa.json";
  for (const platform::VectorIsa isa : platform::kVectorIsas) {
    const std::string name = platform::IsaName(isa);
    const ScopedEnvironment setting("SEARCHBENCH_ISA", name);
    const child_process::FullOutcome outcome =
        RunCompare(With(kShortRun, "--benchmark_out=" + json.string()));
    if (!platform::IsaUsable(isa)) {
      EXPECT_TRUE(WIFEXITED(outcome.status) && WEXITSTATUS(outcome.status) != 0) << name;
      EXPECT_EQ(OwnLines(outcome.errors).size(), 1u) << name << ":\n" << outcome.errors;
      std::printf("this machine has no %s: its refusal checked instead\n", name.c_str());
      continue;
    }
    ASSERT_TRUE(WIFEXITED(outcome.status) && WEXITSTATUS(outcome.status) == 0) << name << ":\n"
                                                                               << outcome.errors;
    std::ifstream file(json);
    const std::string written((std::istreambuf_iterator<char>(file)),
                              std::istreambuf_iterator<char>());
    EXPECT_NE(written.find("\"vector_isa\": \"" + name + "\""), std::string::npos) << name;
  }
  std::filesystem::remove(json);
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
        "\"engines\": \"[{\\\"name\\\":\\\"finstr\\\"",
        "\"roofline\": \"{\\\"margin_percent\\\":10", "\"gauge\": \"{\\\"unshared_ratio\\\":",
        "\"core_ratio\": ", "\"switches\": ",
        "\\\"Corpus/memmem/binary/first/rare:16/text:1048576/real_time\\\":{\\\"family\\\":"
        "\\\"Corpus\\\",\\\"engine\\\":\\\"memmem\\\"",
        "\"label\": \"needle \\\"", "\\\" first match at ",
        "\"error_message\": \"skipped: it stops at a zero byte"}) {
    EXPECT_NE(written.find(key), std::string::npos) << key;
  }
  // Each structured key is one JSON document, for the scripts to decode.
  const nlohmann::json document = nlohmann::json::parse(written);
  for (const char* key : {"engines", "roofline", "benchmarks", "figures", "ranking", "gauge"}) {
    const nlohmann::json& context = document.at("context");
    ASSERT_TRUE(context.contains(key)) << key;
    EXPECT_TRUE(nlohmann::json::accept(context.at(key).get<std::string>())) << key;
  }
  EXPECT_NE(written.find("\"Corpus/memmem/binary/first/rare:16/text:1048576/real_time\""),
            std::string::npos);
  EXPECT_NE(written.find("\"Roofline/read/binary/text:1048576/real_time\""), std::string::npos);
}

}  // namespace
