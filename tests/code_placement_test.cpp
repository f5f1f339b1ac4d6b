// Each search routine's entry must start on a 64-byte boundary, moved by exactly the build's
// SEARCHBENCH_CODE_SHIFT: where a routine falls on that grid changes its figure by up to half,
// so an entry the linker places by chance makes every figure depend on what is linked before.
//
#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "driver/symbol_names.hpp"
#include "tests/support/built_programs.hpp"
#include "tests/support/disassembly.hpp"

namespace {

using namespace disassembly;

constexpr uint64_t kGrid = 64;
constexpr const char* kSearchRoutines[] = {symbol_names::kFinstr, symbol_names::kInStringL,
                                           symbol_names::kInstrCi, symbol_names::kBoyerMooreSearch};

// One line per routine whose entry is off its place, or that the program lacks.
std::vector<std::string> CheckEntries(const Program& program, uint64_t shift) {
  std::vector<std::string> failures;
  for (const char* routine : kSearchRoutines) {
    bool found = false;
    for (const Function& function : program.functions) {
      if (RoutineName(function.name) != routine) continue;
      found = true;
      if (function.start % kGrid != shift) {
        std::ostringstream line;
        line << routine << " starts at 0x" << std::hex << function.start << std::dec << ", "
             << function.start % kGrid << " past a 64-byte boundary where " << shift << " is due";
        failures.push_back(line.str());
      }
    }
    if (!found) failures.push_back(std::string(routine) + " is not in " + program.name);
  }
  return failures;
}

TEST(CodePlacement, SearchRoutinesStartOnTheGrid) {
  for (const built_programs::BuiltProgram& program : built_programs::Both()) {
    const std::vector<std::string> failures =
        CheckEntries(LoadProgram(built_programs::Objdump(), program.path), SEARCHBENCH_CODE_SHIFT);
    EXPECT_TRUE(failures.empty()) << program.path << "\n" << Join(failures);
  }
}

// The check itself: an entry off the grid, one moved by the wrong amount, a missing routine.
TEST(CodePlacement, CatchAnEntryOffItsPlace) {
  Program program;
  program.name = "sample";
  program.functions = {
      {"finstr(int, char const*, char const*)", 0x402100, 0x402300, {}},
      {"InStringL(char const*, char const*)", 0x402310, 0x402400, {}},
      {"InstrCi(int, char const*, char const*, int)", 0x402400, 0x402600, {}},
  };
  const std::vector<std::string> atZero = CheckEntries(program, 0);
  ASSERT_EQ(atZero.size(), 2u) << Join(atZero);
  EXPECT_NE(atZero[0].find("InStringL starts at 0x402310, 16 past"), std::string::npos);
  EXPECT_NE(atZero[1].find("BoyerMooreSearch is not in sample"), std::string::npos);
  EXPECT_EQ(CheckEntries(program, 16).size(), 3u);

  program.functions.push_back(
      {"BoyerMooreSearch(int, char const*, int, char const*, int)", 0x402600, 0x402700, {}});
  program.functions[1].start = 0x402340;
  EXPECT_TRUE(CheckEntries(program, 0).empty()) << Join(CheckEntries(program, 0));
}

}  // namespace
