// The vector search's rounds as the compilers made them, read from this test program's own
// listing, which links the search. A round is four register steps between branches; the
// compiler may instead keep the steps in a stack array, or call a step out of line (Clang does
// both for steps written as lambdas), which halves the scan. Each stage's round must be one
// innermost loop of straight-line register code: per step one compare for each filter byte,
// one byte mask for the whole round, no call, and its registers in registers.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>  // read_symlink, this program's own path
#include <initializer_list>
#include <set>  // set and multiset
#include <string>

#include "tests/support/disassembly.hpp"
#include "tests/support/hot_loop.hpp"
#include "vector_search/vector_search.hpp"

namespace {

using namespace disassembly;

constexpr int kStepsPerRound = 4;
// The opening before any plan: rounds of two steps, inlined into each instruction set's search
// for each length class, and also built alone for the tests of where it hands over.
constexpr const char* kOpeningSymbol = "Open";
constexpr int kOpeningStepsPerRound = 2;
// A set's search for one length class, whose name goes on with the bytes its filter compares
// and whether they are the whole pattern: 2, 3 and 4 whole, and first and last of a longer one.
constexpr const char* kClassSearchSymbol = "FilteredSearch<";
constexpr int kClassSearches = 4;

struct Isa {
  const char* name;
  const char* scanSymbol;  // the part of the name every function of its searches has
  // The instructions that compare a filter byte with a step's text: a byte compare into
  // registerName, or, where text is given, any of these whose operand is the text itself.
  std::initializer_list<const char*> compares;
  const char* registerName;
  bool text;
  const char* mask;   // the byte mask of a round's register, one a round
  int stackOperands;  // tolerated per round
  // A set that takes a whole pattern's lanes past the first by shifting the first's registers:
  // each filter byte but the first is one of these a step. Null where the set does not.
  const char* shift;
};

// Without VEX an unaligned load cannot be a compare's operand, so the SSE2 round needs more
// registers, and with all 16 busy the compilers keep a few scalars in the stack: GCC 12 the
// round's position (a load and a store) and one dead store of a loaded register, Clang the
// scan's bound and, on four filter bytes, the four text pointers. Steps kept in memory take 8
// or more.
// Clang 14 keeps the bound of AVX2's two-byte round in the stack, beside the planned stages'
// other rounds in the one function.
// AVX-512 compares a filter byte by an XOR with the text, folded with the step's other bytes
// into three-input logic, and makes a round's mask by one test into a mask register; GCC 12
// keeps the bound of the four-byte round's prefetching rounds in the stack. Its rounds on a
// whole 3- or 4-byte pattern shift the first byte's registers for the others.
const Isa kIsas[] = {
    {"AVX512",
     "Avx512Search",
     {"vpxord", "vpxorq", "vpternlogd", "vpternlogq"},
     "",
     true,
     "vptestnmb",
     1,
     "vpalignr"},
    {"AVX2", "Avx2Search", {"vpcmpeqb"}, "%ymm", false, "vpmovmskb", 1, nullptr},
    {"SSE2", "Sse2Search", {"pcmpeqb"}, "%xmm", false, "pmovmskb", 5, nullptr},
};

bool IsCompareOf(const Instruction& insn, const Isa& isa) {
  if (!IsOneOf(insn.mnemonic, isa.compares) || insn.operands.empty()) return false;
  if (isa.text) {
    return std::any_of(insn.operands.begin(), insn.operands.end(), [](const std::string& operand) {
      return IsMemory(operand) && !IsStackSlot(operand);
    });
  }
  return insn.operands.back().rfind(isa.registerName, 0) == 0;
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
      int shifts = 0;
      int masks = 0;
      int calls = 0;
      int stackOperands = 0;
      for (const Instruction* insn : loop.body) {
        compares += IsCompareOf(*insn, isa) ? 1 : 0;
        shifts += isa.shift != nullptr && insn->mnemonic == isa.shift ? 1 : 0;
        masks += insn->mnemonic == isa.mask ? 1 : 0;
        calls += IsCall(*insn) ? 1 : 0;
        for (const std::string& operand : insn->operands) {
          stackOperands += IsStackSlot(operand) ? 1 : 0;
        }
      }
      if (compares == 0 && shifts == 0) continue;
      rounds.seen += hot_loop::Listing(loop) + "    ----\n";
      // A shifting round's steps compare their first byte with a register the shifts share.
      const int filterBytes = shifts > 0 ? shifts + stepsPerRound : compares;
      if (calls == 0 && stackOperands <= isa.stackOperands && masks == 1 &&
          filterBytes % stepsPerRound == 0) {
        rounds.bytesPerStep.insert(filterBytes / stepsPerRound);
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
          name.find(kClassSearchSymbol) == std::string::npos) {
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

// The filter bytes a class search's name gives, or 0 for another name.
int FilterBytesOf(const std::string& name) {
  const size_t at = name.find(kClassSearchSymbol);
  if (at == std::string::npos) return 0;
  const size_t comma = name.find(", ", at);
  return comma == std::string::npos ? 0 : name[comma + 2] - '0';
}

// Each class search's code: with the opening's limit known, a compiler may lay its rounds out
// one after another rather than loop, so the search of each class on each instruction set is
// checked whole: a search that ends in the opening makes no call, not even for a step or a
// verification (the planned stages are reached by a jump), every compare is on registers (no
// vector kept in the stack), and there are at least two steps' compares for its filter bytes.
TEST(VectorScanListingTest, EachClassSearchComparesInRegistersWithoutACall) {
  const char text[] = "a text for the search, long enough for a register step";
  ASSERT_EQ(VectorSearch(text, sizeof text - 1, "search", 6), text + 15);
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  const Program& program = LoadProgram(SEARCHBENCH_OBJDUMP, self);
  for (const Isa& isa : kIsas) {
    SCOPED_TRACE(isa.name);
    int entries = 0;
    for (const Function& part : program.functions) {
      const std::string name = RoutineName(part.name);
      const int bytes = FilterBytesOf(name);
      if (name.find("vector_search::") == std::string::npos ||
          name.find(isa.scanSymbol) == std::string::npos || bytes == 0) {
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
      EXPECT_GE(compares, kOpeningStepsPerRound * bytes);
    }
    EXPECT_EQ(entries, kClassSearches) << "the " << isa.name << " searches of the length classes";
  }
}

}  // namespace
