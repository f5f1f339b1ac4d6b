// Reads the core gauge's two loops in the built programs: the throughput loop must stay eight
// adds on four registers, each followed by a jump to the next instruction, and the latency loop
// sixteen adds on one register, both counted down in a register on a 64-byte line of their own.
// The gauge's rule compares their times; a loop the compiler or an edit changed would still
// give times, of something else.
#include <gtest/gtest.h>

#include <string>

#include "driver/symbol_names.hpp"
#include "tests/support/built_programs.hpp"
#include "tests/support/disassembly.hpp"
#include "tests/support/gauge_loop_check.hpp"
#include "tests/support/spoiled_listing.hpp"

namespace {

using namespace built_programs;
using namespace disassembly;
using gauge_loop_check::CheckGaugeLoop;
using gauge_loop_check::Kind;
using spoiled_listing::Edited;
using spoiled_listing::Spoiled;

// Instantiated once per built program, so a loop spoiled in one of them fails under that program's
// own test name. The fixture holds no state; the parameter supplies the path to disassemble.
class GaugeLoops : public testing::TestWithParam<BuiltProgram> {};

// Works on the real binaries, while the GaugeLoopCheck tests below run the same checker on a fixed
// listing to show that it can fail.
TEST_P(GaugeLoops, AreWhatTheGaugeClaims) {
  const Program& program = LoadProgram(Objdump(), GetParam().path);
  // Each symbol must stay paired with its own kind: the throughput loop has four chains with jumps
  // between the adds, the latency loop one chain without jumps, so either would fail the other's
  // rules.
  for (const auto& [name, kind] : {std::pair{symbol_names::kGaugeThroughputLoop, Kind::kThroughput},
                                   std::pair{symbol_names::kGaugeLatencyLoop, Kind::kLatency}}) {
    // The checker returns its complaints, and none joins to an empty string. Comparing the text
    // rather than a flag puts the complaints into the failure message, and EXPECT lets the second
    // loop be checked after the first fails.
    EXPECT_EQ(Join(CheckGaugeLoop(program, name, kind)), "") << GetParam().path;
  }
}

INSTANTIATE_TEST_SUITE_P(BothPrograms, GaugeLoops, testing::ValuesIn(Both()), NameOf());

// The loops as GCC 12 builds them for x86-64.
constexpr char kSoundListing[] = R"(
sample:     file format elf64-x86-64

000000000040bca0 <platform::GaugeThroughputLoop(unsigned int)>:
  40bca0:	xor    %eax,%eax
  40bca2:	mov    %eax,%edx
  40bca4:	mov    %eax,%ecx
  40bca6:	mov    %eax,%esi
  40bca8:	data16 cs nopw 0x0(%rax,%rax,1)
  40bcb3:	data16 cs nopw 0x0(%rax,%rax,1)
  40bcbe:	xchg   %ax,%ax
  40bcc0:	add    $0x1,%eax
  40bcc3:	jmp    40bcc5 <platform::GaugeThroughputLoop(unsigned int)+0x25>
  40bcc5:	add    $0x1,%edx
  40bcc8:	jmp    40bcca <platform::GaugeThroughputLoop(unsigned int)+0x2a>
  40bcca:	add    $0x1,%ecx
  40bccd:	jmp    40bccf <platform::GaugeThroughputLoop(unsigned int)+0x2f>
  40bccf:	add    $0x1,%esi
  40bcd2:	jmp    40bcd4 <platform::GaugeThroughputLoop(unsigned int)+0x34>
  40bcd4:	add    $0x1,%eax
  40bcd7:	jmp    40bcd9 <platform::GaugeThroughputLoop(unsigned int)+0x39>
  40bcd9:	add    $0x1,%edx
  40bcdc:	jmp    40bcde <platform::GaugeThroughputLoop(unsigned int)+0x3e>
  40bcde:	add    $0x1,%ecx
  40bce1:	jmp    40bce3 <platform::GaugeThroughputLoop(unsigned int)+0x43>
  40bce3:	add    $0x1,%esi
  40bce6:	jmp    40bce8 <platform::GaugeThroughputLoop(unsigned int)+0x48>
  40bce8:	dec    %edi
  40bcea:	jne    40bcc0 <platform::GaugeThroughputLoop(unsigned int)+0x20>
  40bcec:	ret
  40bced:	nopl   (%rax)

000000000040bcf0 <platform::GaugeLatencyLoop(unsigned int)>:
  40bcf0:	xor    %eax,%eax
  40bcf2:	data16 cs nopw 0x0(%rax,%rax,1)
  40bcfd:	nopl   (%rax)
  40bd00:	add    $0x1,%eax
  40bd03:	add    $0x1,%eax
  40bd06:	add    $0x1,%eax
  40bd09:	add    $0x1,%eax
  40bd0c:	add    $0x1,%eax
  40bd0f:	add    $0x1,%eax
  40bd12:	add    $0x1,%eax
  40bd15:	add    $0x1,%eax
  40bd18:	add    $0x1,%eax
  40bd1b:	add    $0x1,%eax
  40bd1e:	add    $0x1,%eax
  40bd21:	add    $0x1,%eax
  40bd24:	add    $0x1,%eax
  40bd27:	add    $0x1,%eax
  40bd2a:	add    $0x1,%eax
  40bd2d:	add    $0x1,%eax
  40bd30:	dec    %edi
  40bd32:	jne    40bd00 <platform::GaugeLatencyLoop(unsigned int)+0x10>
  40bd34:	ret
)";

// The checker's complaints about one loop of a listing, empty when it is sound. The listing holds
// both functions, so kind selects the symbol as well as the rules.
std::string Failures(const std::string& listing, Kind kind) {
  const Program program = ParseObjdump("sample", listing);
  return Join(CheckGaugeLoop(program,
                             kind == Kind::kThroughput ? symbol_names::kGaugeThroughputLoop
                                                       : symbol_names::kGaugeLatencyLoop,
                             kind));
}

// The baseline for the spoiled cases: since the unedited listing draws no complaint, a complaint
// there comes from the edit.
TEST(GaugeLoopCheck, PassesTheSoundLoops) {
  EXPECT_EQ(Failures(kSoundListing, Kind::kThroughput), "");
  EXPECT_EQ(Failures(kSoundListing, Kind::kLatency), "");
}

TEST(GaugeLoopCheck, CatchesEachWayTheThroughputLoopCanBeSpoiled) {
  // Each row gives a label, the edits by instruction address (empty text removes the instruction)
  // and a piece of the expected complaint. In the merged row, both adds on %edx move to %eax,
  // leaving %eax, %ecx and %esi: 3 registers. In the boundary row, the branch goes back to 40bcc5,
  // five bytes past the 64-byte boundary at 40bcc0.
  const Spoiled cases[] = {
      {"the jumps folded away",
       {{"40bcc3", ""}, {"40bcc8", ""}, {"40bccd", ""}, {"40bcd2", ""}},
       "instructions besides its count"},
      {"a jump that skips an add",
       {{"40bcc3", "jmp    40bcca <platform::GaugeThroughputLoop(unsigned int)+0x2a>"}},
       "not followed by a jump to the next instruction"},
      {"the chains merged onto one register",
       {{"40bcc5", "add    $0x1,%eax"}, {"40bcd9", "add    $0x1,%eax"}},
       "four chains of two: 3 registers"},
      {"an add to memory", {{"40bcca", "addl   $0x1,0x8(%rsp)"}}, "reads or writes memory"},
      {"the counter in memory", {{"40bce8", "decl   0x4(%rsp)"}}, "does not count down a register"},
      {"the head off its boundary",
       {{"40bcea", "jne    40bcc5 <platform::GaugeThroughputLoop(unsigned int)+0x25>"}},
       "not on a 64-byte boundary"},
      {"an add to the counter", {{"40bcd4", "add    $0x1,%edi"}}, "an add to the loop counter"},
  };
  spoiled_listing::ExpectEachCaught(cases, [](const Spoiled& spoiled) {
    // Every case starts from the sound listing again, so edits do not add up across rows.
    return Failures(Edited(kSoundListing, spoiled.edits), Kind::kThroughput);
  });
}

TEST(GaugeLoopCheck, CatchesEachWayTheLatencyLoopCanBeSpoiled) {
  // Removing one of the sixteen adds leaves the 15 the second row expects. The imul keeps both the
  // count and the single %eax chain, so only the kind of instruction is wrong. The grown loop puts
  // its branch at 40bd40, 64 bytes after the head at 40bd00 and so on the next line; the old
  // branch at 40bd32 is removed to leave just one.
  const Spoiled cases[] = {
      {"two chains", {{"40bd03", "add    $0x1,%edx"}}, "do not form one chain: 2 registers"},
      {"an add missing", {{"40bd2d", ""}}, "15 instructions besides its count"},
      {"an instruction of another kind",
       {{"40bd12", "imul   $0x3,%eax,%eax"}},
       "other than an add of 1"},
      {"the loop grown past its line",
       {{"40bd30",
         "dec    %edi\n  40bd40:\tjne    40bd00 <platform::GaugeLatencyLoop(unsigned int)+0x10>"},
        {"40bd32", ""}},
       "does not fit one 64-byte line"},
      {"no loop", {{"40bd32", "ret"}}, "no loop"},
  };
  spoiled_listing::ExpectEachCaught(cases, [](const Spoiled& spoiled) {
    // The kind must match the function the rows edit, as the throughput loop in the same listing
    // stays sound.
    return Failures(Edited(kSoundListing, spoiled.edits), Kind::kLatency);
  });
}

}  // namespace
