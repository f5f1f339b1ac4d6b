// Reads the machine code of the two built programs: every case's timed loop must be the one
// the measurement protocol asks for, and the routines under test must call nothing. The
// compiler decides those loops, so a new compiler, new flags or a change to the harness can
// quietly turn a benchmark into a measurement of something else; only the built code tells.
//
// The programs and the disassembler (GNU objdump) come from the build. SEARCHBENCH_PROGRAM,
// SEARCHBENCH39_PROGRAM and SEARCHBENCH_OBJDUMP in the environment override them, so that the
// same test reads other builds, the 32-bit Windows programs included.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/child_process.hpp"
#include "tests/support/disassembly.hpp"
#include "tests/support/measurement_check.hpp"

namespace {

using namespace disassembly;
using namespace measurement_check;

std::string Objdump() {
  return child_process::EnvironmentOr("SEARCHBENCH_OBJDUMP", SEARCHBENCH_OBJDUMP);
}

// ---- The tests --------------------------------------------------------------------------

struct BuiltProgram {
  const char* name;
  std::string path;
};

const BuiltProgram kPrograms[] = {
    {"searchbench", child_process::EnvironmentOr("SEARCHBENCH_PROGRAM", SEARCHBENCH_PROGRAM)},
    {"searchbench39", child_process::EnvironmentOr("SEARCHBENCH39_PROGRAM", SEARCHBENCH39_PROGRAM)},
};

void PrintTo(const BuiltProgram& program, std::ostream* out) { *out << program.path; }

class GeneratedCode : public testing::TestWithParam<BuiltProgram> {};

TEST_P(GeneratedCode, EveryTimedLoopIsTheOneTheProtocolAsksFor) {
  const std::vector<std::string> failures = CheckEveryCase(LoadProgram(Objdump(), GetParam().path));
  EXPECT_TRUE(failures.empty()) << GetParam().path << "\n" << Join(failures);
}

TEST_P(GeneratedCode, SearchAndLengthRoutinesCallNothing) {
  const Program& program = LoadProgram(Objdump(), GetParam().path);
  std::vector<std::string> failures;
  for (const char* routine : kRoutinesThatCallNothing) {
    const std::vector<std::string> more = CheckRoutineCallsNothing(program, routine);
    failures.insert(failures.end(), more.begin(), more.end());
  }
  EXPECT_TRUE(failures.empty()) << GetParam().path << "\n" << Join(failures);
}

INSTANTIATE_TEST_SUITE_P(BothPrograms, GeneratedCode, testing::ValuesIn(kPrograms),
                         [](const testing::TestParamInfo<BuiltProgram>& info) {
                           return std::string(info.param.name);
                         });

// The checker itself must see faults: a sound measurement as GCC builds it for x86-64, and
// each of the ways a harness or compiler change could spoil it.
constexpr char kSoundListing[] = R"(
sample:     file format elf64-x86-64

SYMBOL TABLE:
00000000004070e0 l     O .bss	0000000000000028              (anonymous namespace)::gLastResult
0000000000407160 u     O .bss	0000000000000004              harness::gLoopCounter

0000000000402000 <finstr(int, char const*, char const*)>:
  402000:	ret

0000000000401730 <void (anonymous namespace)::RunCase<1ul, Case>(Case const&)>:
  401730:	push   %rbp
  401731:	call   402c90 <platform::RaisePriority()>
  401739:	xor    %esi,%esi
  40173b:	mov    %esi,%eax
  40173d:	cpuid
  40173f:	rdtsc
  401741:	movl   $0x2710,0x5a15(%rip)        # 407160 <harness::gLoopCounter>
  40174b:	shl    $0x20,%rdx
  401756:	mov    %rdx,%rbp
  401759:	cpuid
  40175b:	nopl   0x0(%rax,%rax,1)
  401760:	decl   0x59fa(%rip)        # 407160 <harness::gLoopCounter>
  401766:	jne    401760 <void (anonymous namespace)::RunCase<1ul, Case>(Case const&)+0x30>
  401768:	xor    %esi,%esi
  40176a:	mov    %esi,%eax
  40176c:	cpuid
  40176e:	rdtsc
  40177b:	mov    %rdx,%r12
  40177e:	cpuid
  401780:	rdtsc
  401782:	movl   $0x2710,0x59d4(%rip)        # 407160 <harness::gLoopCounter>
  401797:	mov    %rdx,%r13
  40179a:	cpuid
  40179c:	nopl   0x0(%rax)
  4017a0:	mov    $0x4032ee,%edx
  4017a5:	mov    $0x403300,%esi
  4017aa:	xor    %edi,%edi
  4017ac:	call   402000 <finstr(int, char const*, char const*)>
  4017b1:	mov    %eax,0x592d(%rip)        # 4070e4 <(anonymous namespace)::gLastResult+0x4>
  4017b7:	decl   0x59a3(%rip)        # 407160 <harness::gLoopCounter>
  4017bd:	jne    4017a0 <void (anonymous namespace)::RunCase<1ul, Case>(Case const&)+0x70>
  4017bf:	xor    %eax,%eax
  4017c1:	cpuid
  4017c3:	rdtsc
  4017c5:	mov    %rdx,0x4a9c(%rip)        # 406178 <harness::gCycleCount>
  4017cc:	call   402ca0 <platform::RestoreNormalPriority()>
  4017d1:	ret
)";

// Replaces the instruction at each address with the given text, "" removing it; the text may
// go on with further "  address:\t..." lines.
std::string Edited(std::string listing,
                   const std::vector<std::pair<std::string, std::string>>& edits) {
  for (const auto& [address, replacement] : edits) {
    const std::string head = "  " + address + ":\t";
    const size_t at = listing.find(head);
    if (at == std::string::npos) throw std::logic_error("not in the sample: " + address);
    const size_t end = listing.find('\n', at) + 1;
    listing.replace(at, end - at, replacement.empty() ? "" : head + replacement + "\n");
  }
  return listing;
}

std::string RunCaseFailures(const std::string& listing) {
  const Program program = ParseObjdump("sample", listing);
  const auto runCase = std::find_if(
      program.functions.begin(), program.functions.end(),
      [](const Function& function) { return function.name.find("RunCase") != std::string::npos; });
  return Join(CheckCase(program, *runCase, 1));
}

TEST(CodeChecks, PassASoundMeasurement) { EXPECT_EQ(RunCaseFailures(kSoundListing), ""); }

TEST(CodeChecks, CatchEachWayOfSpoilingTheMeasurement) {
  const std::string storeAfterLoop =
      "mov    %eax,0x592d(%rip)        # 4070e4 <(anonymous namespace)::gLastResult+0x4>";
  struct Spoiled {
    const char* fault;
    std::vector<std::pair<std::string, std::string>> edits;
    const char* expected;  // part of the failure message
  };
  const Spoiled cases[] = {
      {"the result stored only after the loop",
       {{"4017b1", ""}, {"4017bf", storeAfterLoop + "\n  4017c0:\txor    %eax,%eax"}},
       "does not store the 32-bit result of every call"},
      {"the result stored in another case's slot",
       {{"4017b1", "mov    %eax,0x592d(%rip)        # 4070e8 <x>"}},
       "elsewhere than in the case's own last result"},
      {"the counter kept in a register", {{"4017b7", "dec    %ebx"}}, "has 1 loops that decrement"},
      {"the empty loop removed", {{"401760", ""}, {"401766", ""}}, "has 1 loops that decrement"},
      {"work in the empty loop",
       {{"401760", "nop\n  401761:\tdecl   0x59fa(%rip)  # 407160 <x>"}},
       "the empty loop holds more than"},
      {"a reload from the stack before the call",
       {{"4017aa", "mov    0x8(%rsp),%edi"}},
       "does more than pass the arguments"},
      {"a call through a register", {{"4017ac", "call   *%rbx"}}, "does not go directly to finstr"},
      {"the wrong routine",
       {{"4017ac", "call   402100 <InStringL(char const*, char const*)>"}},
       "does not go directly to finstr"},
      {"a second call",
       {{"4017aa", "call   402000 <finstr(int, char const*, char const*)>"}},
       "a second call"},
      {"set-up between CPUID and the loop head",
       {{"40179c", "mov    %rdx,%r14"}},
       "between the CPUID before the timed loop and its head"},
      {"a loop head off the 16-byte grid",
       {{"4017a0", "nop\n  4017a1:\tmov    $0x4032ee,%edx"}, {"4017bd", "jne    4017a1 <x>"}},
       "not on a 16-byte boundary"},
      {"a time-stamp read in the loop",
       {{"4017aa", "rdtsc\n  4017ab:\txor    %edi,%edi"}},
       "time-stamp or serialising instruction"},
      {"a priority change between the loops",
       {{"40177b", "call   402ca0 <platform::RestoreNormalPriority()>"}},
       "a call or branch inside the measured span"},
      {"a missing CPUID between the loops", {{"40177e", ""}}, "between the loops"},
      {"the closing CPUID missing", {{"4017c1", ""}}, "not closed by CPUID and then RDTSC"},
      {"a store between the loop and the closing CPUID",
       {{"4017bf", storeAfterLoop}},
       "not closed by CPUID and then RDTSC"},
      {"the counter not set before the timed loop", {{"401782", ""}}, "loop counter is not set"},
      {"the wrong loop count",
       {{"401782", "movl   $0x64,0x59d4(%rip)        # 407160 <harness::gLoopCounter>"}},
       "other than the loop count 10000"},
  };
  for (const Spoiled& spoiled : cases) {
    const std::string failures = RunCaseFailures(Edited(kSoundListing, spoiled.edits));
    EXPECT_NE(failures.find(spoiled.expected), std::string::npos)
        << spoiled.fault << ": expected \"" << spoiled.expected << "\", got:\n"
        << failures;
  }
}

TEST(CodeChecks, CatchARoutineThatCallsOut) {
  const std::string listing = R"(
sample:     file format pei-i386

00401220 <finstr(int, char const*, char const*)>:
  401220:	push   %ebx
  401221:	jne    401230 <finstr(int, char const*, char const*) [clone .cold]>
  401223:	call   404118 <strlen>
  401228:	jmp    402940 <BoyerMooreSearch(int, char const*, int, char const*, int)>

00401230 <finstr(int, char const*, char const*) [clone .cold]>:
  401230:	jmp    401221 <finstr(int, char const*, char const*)+0x1>

00402940 <BoyerMooreSearch(int, char const*, int, char const*, int)>:
  402940:	ret
)";
  const std::string failures =
      Join(CheckRoutineCallsNothing(ParseObjdump("sample", listing), "finstr"));
  EXPECT_NE(failures.find("call   404118 <strlen>"), std::string::npos) << failures;
  EXPECT_NE(failures.find("jmp    402940"), std::string::npos) << failures;
  EXPECT_EQ(failures.find("401230"), std::string::npos) << "its own cold part:\n" << failures;
}

}  // namespace
