// The vector search's rounds as the compilers made them, read from this test program's own
// listing, which links the search. A round is four register steps between branches; the
// compiler may instead keep the steps in a stack array, or call a step out of line (Clang does
// both for steps written as lambdas), which halves the scan. Each stage's round must be one
// innermost loop of straight-line register code: per step one compare for each filter byte,
// one byte mask for the whole round, no call, and its registers in registers.
#include <gtest/gtest.h>

#include <filesystem>  // read_symlink, this program's own path
#include <set>         // set and multiset
#include <string>

#include "tests/support/disassembly.hpp"
#include "tests/support/hot_loop.hpp"
#include "vector_search/vector_search.hpp"

namespace {

using namespace disassembly;

constexpr int kStepsPerRound = 4;
// The opening before any plan: rounds of two steps, inlined into the entry of each instruction
// set, and also built alone for the tests of where it hands over.
constexpr const char* kOpeningSymbol = "Open";
constexpr int kOpeningStepsPerRound = 2;
// Filter bytes of the entry's four openings: first and last of a longer pattern, and the whole
// of a 2-, a 3- and a 4-byte one.
constexpr int kOpeningBytes = 2 + 2 + 3 + 4;

struct Isa {
  const char* name;
  const char* scanSymbol;    // the part of the name every function of its scans has
  const char* entrySymbol;   // the entry's name, which holds the opening
  const char* compare;       // the byte compare
  const char* mask;          // the byte mask of a register, or null where compares give masks
  const char* registerName;  // where a compare puts its result
  int stackOperands;         // tolerated per round
};

// Without VEX an unaligned load cannot be a compare's operand, so the SSE2 round needs more
// registers, and with all 16 busy the compilers keep a few scalars in the stack: GCC 12 the
// round's position (a load and a store) and one dead store of a loaded register, Clang the
// scan's bound and, on four filter bytes, the four text pointers. Steps kept in memory take 8
// or more.
// AVX-512 compares into mask registers, which the round ORs there or in general registers.
const Isa kIsas[] = {
    {"AVX512", "Avx512", "FindAvx512", "vpcmpeqb", nullptr, "%k", 0},
    {"AVX2", "Avx2", "EnterAvx2", "vpcmpeqb", "vpmovmskb", "%ymm", 0},
    {"SSE2", "Sse2", "EnterSse2", "pcmpeqb", "pmovmskb", "%xmm", 5},
};

bool IsCompareOf(const Instruction& insn, const Isa& isa) {
  return insn.mnemonic == isa.compare && !insn.operands.empty() &&
         insn.operands.back().rfind(isa.registerName, 0) == 0;
}

// Of the innermost loops of routines whose names hold every one of parts: the filter bytes
// per step of each that is a round of stepsPerRound steps in registers (one byte mask, no call,
// at most the tolerated stack operands), and the listing of every loop that compares.
struct Rounds {
  std::multiset<int> bytesPerStep;
  std::string seen;
};

Rounds RoundsOf(const Program& program, const Isa& isa, const std::set<std::string>& routines,
                int stepsPerRound) {
  Rounds rounds;
  for (const std::string& routine : routines) {
    for (const hot_loop::Loop& loop : hot_loop::InnermostLoops(program, routine)) {
      int compares = 0;
      int masks = 0;
      int calls = 0;
      int stackOperands = 0;
      for (const Instruction* insn : loop.body) {
        compares += IsCompareOf(*insn, isa) ? 1 : 0;
        masks += isa.mask != nullptr && insn->mnemonic == isa.mask ? 1 : 0;
        calls += IsCall(*insn) ? 1 : 0;
        for (const std::string& operand : insn->operands) {
          stackOperands += IsStackSlot(operand) ? 1 : 0;
        }
      }
      if (compares == 0) continue;
      rounds.seen += hot_loop::Listing(loop) + "    ----\n";
      if (calls == 0 && stackOperands <= isa.stackOperands && (isa.mask == nullptr || masks == 1) &&
          compares % stepsPerRound == 0) {
        rounds.bytesPerStep.insert(compares / stepsPerRound);
      }
    }
  }
  return rounds;
}

TEST(VectorScanListingTest, EachStageRoundsInRegisters) {
  // A call, so that the linker takes the search's code into this program.
  const char text[] = "a text for the search";
  ASSERT_EQ(VectorSearch(text, sizeof text - 1, "search", 6), text + 15);
  // Resolved here: the name would be the disassembler's own in its process.
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  const Program& program = LoadProgram(SEARCHBENCH_OBJDUMP, self);
  for (const Isa& isa : kIsas) {
    SCOPED_TRACE(isa.name);
    std::set<std::string> routines;
    for (const Function& part : program.functions) {
      const std::string name = RoutineName(part.name);
      if (name.find("vector_search::") != std::string::npos &&
          name.find(isa.scanSymbol) != std::string::npos &&
          name.find(kOpeningSymbol) == std::string::npos &&
          name.find(isa.entrySymbol) == std::string::npos) {
        routines.insert(name);
      }
    }
    ASSERT_FALSE(routines.empty()) << "no function of the " << isa.name << " scan";
    const Rounds rounds = RoundsOf(program, isa, routines, kStepsPerRound);
    // One filter byte (the rare-byte stage), two, three (a whole 3-byte pattern) and four.
    for (int bytes = 1; bytes <= 4; ++bytes) {
      EXPECT_GE(rounds.bytesPerStep.count(bytes), 1u)
          << "no round of " << kStepsPerRound << " steps on " << bytes
          << " filter byte(s) in registers; the loops that compare:\n"
          << rounds.seen;
    }
  }
}

// The entry's code: with the opening's limit known, a compiler may lay its rounds out one after
// another rather than loop, so the entry of each instruction set is checked whole: a search that
// ends in the opening makes no call, not even for a step or a verification (the planned stages
// are reached by a jump), every compare is on registers (no vector kept in the stack), and there
// are at least two steps' compares for each of its four openings.
TEST(VectorScanListingTest, TheEntryComparesInRegistersWithoutACall) {
  const char text[] = "a text for the search, long enough for a register step";
  ASSERT_EQ(VectorSearch(text, sizeof text - 1, "search", 6), text + 15);
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  const Program& program = LoadProgram(SEARCHBENCH_OBJDUMP, self);
  for (const Isa& isa : kIsas) {
    SCOPED_TRACE(isa.name);
    int entries = 0;
    for (const Function& part : program.functions) {
      const std::string name = RoutineName(part.name);
      if (name.find("vector_search::") == std::string::npos ||
          name.find(isa.entrySymbol) == std::string::npos) {
        continue;
      }
      SCOPED_TRACE(name);
      ++entries;
      int compares = 0;
      for (const Instruction& insn : part.code) {
        EXPECT_FALSE(IsCall(insn)) << Shown(insn);
        if (!IsCompareOf(insn, isa)) continue;
        ++compares;
        for (const std::string& operand : insn.operands) {
          EXPECT_FALSE(IsStackSlot(operand)) << Shown(insn);
        }
      }
      EXPECT_GE(compares, kOpeningStepsPerRound * kOpeningBytes);
    }
    EXPECT_GE(entries, 1) << "no entry of the " << isa.name << " search";
  }
}

}  // namespace
