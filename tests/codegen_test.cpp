// Reads the machine code of the two built programs: every case's timed loop must be the one
// the measurement protocol asks for, and the routines under test must call nothing. The
// compiler decides those loops, so a new compiler, new flags or a change to the harness can
// quietly turn a benchmark into a measurement of something else; only the built code tells.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "driver/symbol_names.hpp"
#include "tests/support/built_programs.hpp"
#include "tests/support/disassembly.hpp"
#include "tests/support/expected_plan.hpp"
#include "tests/support/measurement_check.hpp"
#include "tests/support/spoiled_listing.hpp"

namespace {

using namespace built_programs;
using namespace disassembly;
using namespace measurement_check;
using spoiled_listing::Edited;
using spoiled_listing::Edits;

// ---- The tests --------------------------------------------------------------------------

// The symbol of the long pattern the program's second Boyer-Moore case seeks.
const char* LongPatternOf(const BuiltProgram& program) {
  // The name selects the expected symbol from the plan, not from the listing, so a program that
  // passes the other program's pattern is reported instead of being taken as its own reference.
  return expected_plan::ProgramNamed(program.name).longPattern;
}

// One parameter is one built program; the fixture adds no state or set-up, so each test loads the
// disassembly it needs for itself.
class GeneratedCode : public testing::TestWithParam<BuiltProgram> {};

// Disassembles the program and has the checker go through its cases, given the long pattern this
// program is expected to seek. An empty list of failures is the only passing result; otherwise
// they are printed together under the program's path.
TEST_P(GeneratedCode, EveryTimedLoopIsTheOneTheProtocolAsksFor) {
  const std::vector<std::string> failures =
      CheckEveryCase(LoadProgram(Objdump(), GetParam().path), LongPatternOf(GetParam()));
  EXPECT_TRUE(failures.empty()) << GetParam().path << "\n" << Join(failures);
}

// Holds the routines under test to being self-contained: a call inside one would add another
// function's cost to its figure. What counts as leaving a routine, and what does not, is pinned
// down by CatchARoutineThatCallsOut below.
TEST_P(GeneratedCode, SearchAndLengthRoutinesCallNothing) {
  // Loaded once, ahead of the loop, so that all routines are checked against the same disassembly.
  const Program& program = LoadProgram(Objdump(), GetParam().path);
  std::vector<std::string> failures;
  for (const char* routine : kRoutinesThatCallNothing) {
    // Failures are collected over all routines before the single expectation, so a call in one
    // routine does not hide a call in the next.
    const std::vector<std::string> more = CheckRoutineCallsNothing(program, routine);
    failures.insert(failures.end(), more.begin(), more.end());
  }
  EXPECT_TRUE(failures.empty()) << GetParam().path << "\n" << Join(failures);
}

// GoogleTest evaluates Both() while registering the tests, before any test body runs. The suffixes
// NameOf() yields must be unique and consist of letters, digits and underscores, as GoogleTest
// demands of parameterised names.
INSTANTIATE_TEST_SUITE_P(BothPrograms, GeneratedCode, testing::ValuesIn(Both()), NameOf());

// The checker itself must see faults: a sound measurement as GCC builds it for x86-64, and
// each of the ways a harness or compiler change could spoil it.
constexpr char kSoundListing[] = R"(
sample:     file format elf64-x86-64

SYMBOL TABLE:
00000000004070e0 l     O .bss	0000000000000028              (anonymous namespace)::gLastResult
0000000000407160 u     O .bss	0000000000000004              harness::gLoopCounter
0000000000403300 g     O .rodata	0000000000000a66              corpus::kHaystackText
00000000004032ee g     O .rodata	0000000000000006              corpus::kShortPattern
00000000004032e8 g     O .rodata	0000000000000006              corpus::kCapitalShortPattern
00000000004032c0 g     O .rodata	0000000000000028              corpus::kCapitalLongPattern
0000000000403280 g     O .rodata	000000000000003e              corpus::kLongPattern61
0000000000403240 g     O .rodata	0000000000000028              corpus::kLongPattern39
0000000000407148 u     O .bss	0000000000000004              plan::gLongPatternLength
000000000040714c u     O .bss	0000000000000004              plan::gShortPatternLength
0000000000407150 u     O .bss	0000000000000004              plan::gHaystackLength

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

// The same for the 32-bit Windows programs, as mingw-w64's GCC builds the Boyer-Moore short
// case: the arguments go to stack slots, a length through a register.
constexpr char kSoundListing32[] = R"(
sample:     file format pei-i386

Sections:
Idx Name          Size      VMA       LMA       File off  Algn
  1 .data         000000c8  0041f000  0041f000  0001e200  2**2
  2 .rdata        00003ba8  00420000  00420000  0001e400  2**2
  4 .bss          00000bc0  0042b000  0042b000  00000000  2**2

SYMBOL TABLE:
[ 75](sec  5)(fl 0x00)(ty    0)(scl   3) (nx 0) 0x00000080 (anonymous namespace)::gLastResult
[2927](sec  2)(fl 0x00)(ty    0)(scl   2) (nx 0) 0x00000098 plan::gHaystackLength
[2976](sec  3)(fl 0x00)(ty    0)(scl   2) (nx 0) 0x00000310 corpus::kShortPattern
[2994](sec  2)(fl 0x00)(ty    0)(scl   2) (nx 0) 0x0000009c plan::gLongPatternLength
[3005](sec  2)(fl 0x00)(ty    0)(scl   2) (nx 0) 0x000000b0 harness::gLoopCounter
[3161](sec  3)(fl 0x00)(ty    0)(scl   2) (nx 0) 0x00000320 corpus::kHaystackText
[3165](sec  2)(fl 0x00)(ty    0)(scl   2) (nx 0) 0x000000a0 plan::gShortPatternLength

00402920 <BoyerMooreSearch(int, char const*, int, char const*, int)>:
  402920:	ret

00401e40 <void (anonymous namespace)::RunCase<7u, Case>(Case const&)>:
  401e53:	call   402f00 <platform::RaisePriority()>
  401e58:	mov    %esi,%eax
  401e5a:	cpuid
  401e5c:	rdtsc
  401e5e:	movl   $0x2710,0x41f0b0
  401e68:	mov    %eax,0x28(%esp)
  401e6c:	mov    %esi,%eax
  401e6e:	mov    %edx,0x2c(%esp)
  401e72:	cpuid
  401e74:	lea    0x0(%esi,%eiz,1),%esi
  401e7b:	lea    0x0(%esi,%eiz,1),%esi
  401e7f:	nop
  401e80:	decl   0x41f0b0
  401e86:	jne    401e80 <void (anonymous namespace)::RunCase<7u, Case>(Case const&)+0x40>
  401e88:	xor    %esi,%esi
  401e8a:	mov    %esi,%eax
  401e8c:	cpuid
  401e8e:	rdtsc
  401e90:	mov    %eax,0x30(%esp)
  401e94:	mov    %esi,%eax
  401e96:	mov    %edx,0x34(%esp)
  401e9a:	cpuid
  401e9c:	rdtsc
  401e9e:	movl   $0x2710,0x41f0b0
  401ea8:	mov    %eax,0x38(%esp)
  401eac:	mov    %esi,%eax
  401eae:	mov    %edx,0x3c(%esp)
  401eb2:	cpuid
  401eb4:	lea    0x0(%esi,%eiz,1),%esi
  401ebb:	lea    0x0(%esi,%eiz,1),%esi
  401ebf:	nop
  401ec0:	mov    0x41f0a0,%edx
  401ec6:	mov    0x41f098,%eax
  401ecb:	movl   $0x420310,0xc(%esp)
  401ed3:	movl   $0x420320,0x4(%esp)
  401edb:	mov    %edx,0x10(%esp)
  401edf:	mov    %eax,0x8(%esp)
  401ee3:	movl   $0x0,(%esp)
  401eea:	call   402920 <BoyerMooreSearch(int, char const*, int, char const*, int)>
  401eef:	mov    %eax,0x42b09c
  401ef4:	decl   0x41f0b0
  401efa:	jne    401ec0 <void (anonymous namespace)::RunCase<7u, Case>(Case const&)+0x80>
  401efc:	xor    %eax,%eax
  401efe:	cpuid
  401f00:	rdtsc
  401f02:	mov    %eax,%edi
  401f31:	call   402f30 <platform::RestoreNormalPriority()>
  401f87:	ret
)";

// The x86-64 sample's timed loop turned into that of another case: its arguments, its call
// and its result slot.
const Edits kAsInstrCi1s = {
    {"4017a0", "mov    $0x4032e8,%edx"},
    {"4017aa", "mov    $0x1,%edi\n  4017ab:\tmov    $0x1,%ecx"},
    {"4017ac", "call   402200 <InstrCi(int, char const*, char const*, int)>"},
    {"4017b1", "mov    %eax,0x592d(%rip)        # 4070ec <(anonymous namespace)::gLastResult+0xc>"},
};
// Case 7. The x86-64 convention passes the five arguments in edi, esi, edx, ecx and r8d, so the
// pattern moves from edx to ecx and the two lengths are loaded from their variables. The xor of
// edi at 4017aa is left alone and still passes start 0. The result slot is four bytes times the
// case index past gLastResult: 7 * 4 = 0x1c, hence 4070e0 + 1c = 4070fc.
const Edits kAsBoyerMooreShort = {
    {"4017a0",
     "mov    0x5305(%rip),%r8d        # 40714c <plan::gShortPatternLength>\n"
     "  4017a1:\tmov    0x5303(%rip),%edx        # 407150 <plan::gHaystackLength>"},
    {"4017a5", "mov    $0x4032ee,%ecx\n  4017a6:\tmov    $0x403300,%esi"},
    {"4017ac", "call   402300 <BoyerMooreSearch(int, char const*, int, char const*, int)>"},
    {"4017b1",
     "mov    %eax,0x592d(%rip)        # 4070fc <(anonymous namespace)::gLastResult+0x1c>"},
};
// Case 8 differs from case 7 in three places: the length variable, the pattern's address 403280
// (kLongPattern61) and the slot, 8 * 4 = 0x20 past gLastResult. The store keeps the displacement
// 0x592d of the finstr sample although the slot is another, so these listings depend on the target
// being taken from the note after the hash sign, not worked out from rip.
const Edits kAsBoyerMooreLong = {
    {"4017a0",
     "mov    0x5305(%rip),%r8d        # 407148 <plan::gLongPatternLength>\n"
     "  4017a1:\tmov    0x5303(%rip),%edx        # 407150 <plan::gHaystackLength>"},
    {"4017a5", "mov    $0x403280,%ecx\n  4017a6:\tmov    $0x403300,%esi"},
    {"4017ac", "call   402300 <BoyerMooreSearch(int, char const*, int, char const*, int)>"},
    {"4017b1",
     "mov    %eax,0x592d(%rip)        # 407100 <(anonymous namespace)::gLastResult+0x20>"},
};
// The 32-bit sample passing its arguments by pushes, popped by the caller after the call.
const Edits kPushing = {
    {"401ec0", "pushl  0x41f0a0"},
    {"401ec6", "push   $0x420310"},
    {"401ecb", "pushl  0x41f098"},
    {"401ed3", "push   $0x420320"},
    {"401edb", "push   $0x0"},
    {"401edf", ""},
    {"401ee3", ""},
    {"401eef", "add    $0x14,%esp\n  401ef0:\tmov    %eax,0x42b09c"},
};

// Joins two edit lists, with base taken by value so that the shared constants stay as they are.
// The order matters: more must come last, because it may change a line that base has just put in.
// The wrong-mode row edits 4017ab, an address that exists only once kAsInstrCi1s has split 4017aa
// in two.
Edits With(Edits base, const Edits& more) {
  base.insert(base.end(), more.begin(), more.end());
  return base;
}

// Checks one listing as the case with the given index and returns the failures as one text, empty
// for a sound measurement. The index has to be passed in because the edits leave the function's
// name alone: the sample turned into case 3 is still called RunCase<1ul, Case>.
std::string RunCaseFailures(const std::string& listing, size_t index = 1) {
  const Program program = ParseObjdump("sample", listing);
  // The listings also hold the routine under test, so the case is picked out by name. Each listing
  // given to this helper must contain a RunCase function, since the iterator is dereferenced
  // straight away.
  const auto runCase = std::find_if(
      program.functions.begin(), program.functions.end(),
      [](const Function& function) { return function.name.find("RunCase") != std::string::npos; });
  // The long pattern is fixed to kLongPattern61 for all samples, which is what makes
  // kLongPattern39 the wrong one in the row with the other program's pattern.
  return Join(CheckCase(program, *runCase, index, symbol_names::kLongPattern61));
}

// The counterpart of the spoiled rows: a fault found there means something only if the unspoiled
// form of the same sample gives no failure at all. It also keeps the checker open to the different
// ways compilers pass arguments.
TEST(CodeChecks, PassASoundMeasurement) {
  struct Sound {
    const char* form;
    // A string of its own, because Edited produces a new text while the two samples are character
    // arrays.
    std::string listing;
    size_t index;
  };
  // In the 32-bit forms argument k lies at 4 * (k - 1) from esp at the call, so 0xc(%esp) holds
  // argument 4, the pattern. The pushing form reaches the same layout by pushing argument 5 first
  // and argument 1 last, then drops 5 * 4 = 0x14 bytes after the call, ahead of the store.
  const Sound cases[] = {
      {"finstr, x86-64", kSoundListing, 1},
      {"InstrCi 1s, x86-64", Edited(kSoundListing, kAsInstrCi1s), 3},
      {"Boyer-Moore short, x86-64", Edited(kSoundListing, kAsBoyerMooreShort), 7},
      {"Boyer-Moore long, x86-64", Edited(kSoundListing, kAsBoyerMooreLong), 8},
      {"Boyer-Moore short, 32-bit", kSoundListing32, 7},
      {"Boyer-Moore short, 32-bit with pushes", Edited(kSoundListing32, kPushing), 7},
  };
  for (const Sound& sound : cases) {
    // Compared with the empty string rather than tested for emptiness, so that a false alarm
    // prints the checker's full message beside the form that raised it.
    EXPECT_EQ(RunCaseFailures(sound.listing, sound.index), "") << sound.form;
  }
}

// Each row makes one kind of damage to a sound sample and names the complaint it must raise.
// Matching the message, not just the presence of a failure, shows that the intended check fired
// and not some other one.
TEST(CodeChecks, CatchEachWayOfSpoilingTheMeasurement) {
  // The sample's own store from 4017b1, kept as a string so that text can be appended. One row
  // moves it out of the loop; another leaves the loop whole and adds a second store ahead of the
  // closing CPUID.
  const std::string storeAfterLoop =
      "mov    %eax,0x592d(%rip)        # 4070e4 <(anonymous namespace)::gLastResult+0x4>";
  struct Spoiled {
    const char* fault;
    // Each edit replaces the instruction at its address; an empty text removes it, and a text with
    // line breaks adds instructions, which need addresses of their own.
    Edits edits;
    const char* expected;  // part of the failure message
    size_t index = 1;      // the case the sample is checked as
    // Rows are initialised by position, so a row that names the 32-bit sample must also give the
    // index before it.
    const char* sample = kSoundListing;
  };
  // Some rows need a second edit or a telling value to isolate their fault. The head moved to
  // 4017a1, one past a multiple of 16, has its jne retargeted too, or there would be no loop left
  // to judge. The constant 0xa65 is 2661, one less than the 0xa66 bytes of kHaystackText, which
  // include the terminator: the right length, yet refused because it does not come from the
  // variable. With the last push gone, the haystack's address lies on top of the stack and is read
  // as argument 1.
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
      {"the wrong pattern",
       {{"4017a0", "mov    $0x4032e8,%edx"}},
       "argument 3 of finstr is the address of corpus::kCapitalShortPattern, not the address of "
       "corpus::kShortPattern"},
      {"the haystack and the pattern swapped",
       {{"4017a0", "mov    $0x403300,%edx"}, {"4017a5", "mov    $0x4032ee,%esi"}},
       "argument 2 of finstr is the address of corpus::kShortPattern, not the address of "
       "corpus::kHaystackText"},
      {"the wrong start",
       {{"4017aa", "mov    $0x1,%edi"}},
       "argument 1 of finstr is the integer 1"},
      {"an argument left out", {{"4017a5", ""}}, "argument 2 of finstr is nothing"},
      {"an argument kept in a register set before the loop",
       {{"4017a0", "mov    %ebx,%edx"}},
       "argument 3 of finstr is nothing the loop itself sets"},
      {"the wrong mode", With(kAsInstrCi1s, {{"4017ab", "mov    $0x2,%ecx"}}),
       "argument 4 of InstrCi is the integer 2, not the integer 1", 3},
      {"the wrong length variable",
       With(kAsBoyerMooreShort,
            {{"4017a0", "mov    0x5301(%rip),%r8d        # 407148 <plan::gLongPatternLength>"}}),
       "argument 5 of BoyerMooreSearch is the value of plan::gLongPatternLength, not the value of "
       "plan::gShortPatternLength",
       7},
      {"a length passed as a constant",
       With(kAsBoyerMooreShort, {{"4017a1", "mov    $0xa65,%edx"}}),
       "argument 3 of BoyerMooreSearch is the integer 2661, not the value of plan::gHaystackLength",
       7},
      {"the other program's long pattern",
       With(kAsBoyerMooreLong, {{"4017a5", "mov    $0x403240,%ecx"}}),
       "argument 4 of BoyerMooreSearch is the address of corpus::kLongPattern39, not the address "
       "of corpus::kLongPattern61",
       8},
      {"32-bit: the texts swapped on the stack",
       {{"401ecb", "movl   $0x420320,0xc(%esp)"}, {"401ed3", "movl   $0x420310,0x4(%esp)"}},
       "argument 2 of BoyerMooreSearch is the address of corpus::kShortPattern",
       7,
       kSoundListing32},
      {"32-bit: the wrong length through a register",
       {{"401ec0", "mov    0x41f09c,%edx"}},
       "argument 5 of BoyerMooreSearch is the value of plan::gLongPatternLength",
       7,
       kSoundListing32},
      {"32-bit: a push missing", With(kPushing, {{"401edb", ""}}),
       "argument 1 of BoyerMooreSearch is the address of corpus::kHaystackText, not the integer 0",
       7, kSoundListing32},
  };
  // Each row is applied to the unchanged sample, so faults do not add up from row to row. The
  // lambda supplies the row's failure text, using the same path as the sound cases.
  spoiled_listing::ExpectEachCaught(cases, [](const Spoiled& spoiled) {
    return RunCaseFailures(Edited(spoiled.sample, spoiled.edits), spoiled.index);
  });
}

// Covers both ways out of a routine, a call and a tail call made with a plain jmp, along with the
// jumps that must be tolerated because they stay within the routine.
TEST(CodeChecks, CatchARoutineThatCallsOut) {
  // Here finstr is split into a main part and a cold part that jump to each other.
  // BoyerMooreSearch is listed too, so the jump to 402940 lands at the entry of another known
  // function.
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
  // The bare name has to cover both parts of finstr, although the listing gives them parameter
  // lists and marks one as a cold clone.
  const std::string failures =
      Join(CheckRoutineCallsNothing(ParseObjdump("sample", listing), "finstr"));
  // The expected pieces keep the disassembler's spacing, since the failure is to quote the
  // instruction as the listing has it.
  EXPECT_NE(failures.find("call   404118 <strlen>"), std::string::npos) << failures;
  EXPECT_NE(failures.find("jmp    402940"), std::string::npos) << failures;
  // A single search serves both directions: 401230 is the target of the jne at 401221 and also the
  // address of the jump back.
  EXPECT_EQ(failures.find("401230"), std::string::npos) << "its own cold part:\n" << failures;
}

}  // namespace
