// Reads the hot loops of InstrCi and InStringL in the built programs: each must stay at its
// floor, a count of instructions in the listing, so that a compiler or source change that
// grows a loop, builds InstrCi's pair from byte loads, makes it wait on part of a register or
// pulls the verification into the scan fails here rather than in a slower report.
#include "tests/support/hot_loop.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <iostream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/built_programs.hpp"
#include "tests/support/disassembly.hpp"
#include "tests/support/spoiled_listing.hpp"

namespace {

using namespace built_programs;
using namespace disassembly;
using namespace hot_loop;
using spoiled_listing::Edited;
using spoiled_listing::Edits;
using spoiled_listing::Spoiled;

// The counts are printed whatever the outcome, for the record of each compiler's loops.
void Expect(const Outcome& outcome) {
  std::cout << Join(outcome.counts);
  EXPECT_TRUE(outcome.failures.empty()) << Join(outcome.failures);
}

class HotLoops : public testing::TestWithParam<BuiltProgram> {};

TEST_P(HotLoops, InstrCiPairScanIsAtItsFloor) {
  Expect(CheckInstrCi(LoadProgram(Objdump(), GetParam().path)));
}

TEST_P(HotLoops, InStringLWordScanIsAtItsFloor) {
  Expect(CheckInStringL(LoadProgram(Objdump(), GetParam().path)));
}

INSTANTIATE_TEST_SUITE_P(BothPrograms, HotLoops, testing::ValuesIn(Both()), NameOf());

// The checks must see the faults: sound scans as GCC builds them for x86-64, and each way a
// compiler has spoiled them or could.
constexpr char kInstrCiListing[] = R"(
sample:     file format elf64-x86-64

0000000000402700 <InstrCi(int, char const*, char const*, int)>:
  402700:	test   %cl,%cl
  402702:	je     402740 <InstrCi(int, char const*, char const*, int)+0x40>
  402704:	jmp    402714 <InstrCi(int, char const*, char const*, int)+0x14>
  402708:	add    $0x1,%rax
  40270c:	and    $0xff00,%edi
  402712:	je     402740 <InstrCi(int, char const*, char const*, int)+0x40>
  402714:	movzwl (%rax),%edi
  402717:	mov    %edi,%edx
  402719:	or     %r11d,%edx
  40271c:	cmp    %r12d,%edx
  40271f:	jne    402708 <InstrCi(int, char const*, char const*, int)+0x8>
  402721:	movzbl 0x1(%rax),%esi
  402725:	cmp    %sil,%bpl
  402728:	jne    402708 <InstrCi(int, char const*, char const*, int)+0x8>
  40272a:	movzbl (%rax,%rdx,1),%esi
  40272e:	add    $0x1,%rdx
  402732:	cmp    -0x1(%r9,%rdx,1),%sil
  402737:	je     40272a <InstrCi(int, char const*, char const*, int)+0x2a>
  402739:	jmp    402708 <InstrCi(int, char const*, char const*, int)+0x8>
  402740:	xor    %eax,%eax
  402742:	ret
)";

constexpr char kInStringLListing[] = R"(
sample:     file format elf64-x86-64

0000000000402400 <InStringL(char const*, char const*)>:
  402400:	jmp    402445 <InStringL(char const*, char const*)+0x45>
  402408:	mov    (%rdx),%eax
  40240a:	mov    %eax,%ecx
  40240c:	sub    $0x1010101,%eax
  402411:	xor    %edi,%ecx
  402413:	lea    -0x1010101(%rcx),%r8d
  40241a:	or     %r8d,%eax
  40241d:	test   $0x80808080,%eax
  402422:	jne    402460 <InStringL(char const*, char const*)+0x60>
  402424:	mov    0x4(%rdx),%eax
  402427:	mov    %eax,%ecx
  402429:	sub    $0x1010101,%eax
  40242e:	xor    %edi,%ecx
  402430:	lea    -0x1010101(%rcx),%r8d
  402437:	or     %r8d,%eax
  40243a:	test   $0x80808080,%eax
  40243f:	jne    402460 <InStringL(char const*, char const*)+0x60>
  402441:	add    $0x8,%rdx
  402445:	cmp    %rdx,%r11
  402448:	jae    402408 <InStringL(char const*, char const*)+0x8>
  40244a:	ret
  402460:	ret
)";

std::string Failures(Outcome (*check)(const Program&), const std::string& listing) {
  return Join(check(ParseObjdump("sample", listing)).failures);
}

TEST(HotLoopChecks, PassSoundScans) {
  EXPECT_EQ(Failures(CheckInstrCi, kInstrCiListing), "");
  EXPECT_EQ(Failures(CheckInStringL, kInStringLListing), "");
  const Outcome counted = CheckInstrCi(ParseObjdump("sample", kInstrCiListing));
  ASSERT_EQ(counted.counts.size(), 1u);
  EXPECT_NE(counted.counts[0].find("8 instructions for 1 text position"), std::string::npos)
      << counted.counts[0];
}

TEST(HotLoopChecks, CatchEachWayOfSpoilingInstrCisScan) {
  const Spoiled cases[] = {
      {"a grown loop: a counter stepped beside the pointer",
       {{"402717", "mov    %edi,%edx\n  402718:\tadd    $0x1,%r9d"}},
       "takes 9 instructions for 1 text position"},
      {"the pair built from two byte loads",
       {{"402714", "movzbl 0x1(%rax),%edi\n  402715:\tshl    $0x8,%edi"},
        {"402717", "movzbl (%rax),%edx\n  402718:\tor     %edi,%edx"}},
       "no loop that holds no other loop reads a text position"},
      {"the next byte read again for the terminator test",
       {{"40270c", "cmpb   $0x0,0x1(%rax)"}},
       "reads single bytes beside its 16-bit read"},
      {"a byte loaded into the low byte of a register",
       {{"40270c", "mov    0x1(%rax),%cl"}, {"402712", "test   %cl,%cl\n  402713:\tje 402740 <x>"}},
       "writes part of a register"},
      {"the loop split around the verification",
       {{"40271f", "je     402721 <InstrCi(int, char const*, char const*, int)+0x21>"}},
       "takes 11 instructions for 1 text position"},
  };
  spoiled_listing::ExpectEachCaught(cases, [](const Spoiled& spoiled) {
    return Failures(CheckInstrCi, Edited(kInstrCiListing, spoiled.edits));
  });
}

// The listing with every address in it moved by delta, as a different placement of the same
// code would put it.
std::string Moved(const std::string& listing, uint64_t delta) {
  static const std::regex kAddress(R"(\b(0{10})?(40[0-9a-f]{4})\b)");
  std::string moved;
  std::sregex_iterator at(listing.begin(), listing.end(), kAddress), end;
  size_t done = 0;
  for (; at != end; ++at) {
    const std::smatch& match = *at;
    std::ostringstream address;
    address << match[1].str() << std::hex << std::stoull(match[2].str(), nullptr, 16) + delta;
    moved += listing.substr(done, match.position() - done) + address.str();
    done = match.position() + match.length();
  }
  return moved + listing.substr(done);
}

TEST(HotLoopChecks, CatchAScanThatStraddlesALineItNeedNot) {
  // InstrCi's 25-byte loop starts 8 bytes into a line; 0x30 further on it crosses into the
  // next. InStringL's 66-byte loop needs two lines wherever it falls, but not three.
  EXPECT_EQ(Failures(CheckInstrCi, Moved(kInstrCiListing, 0x10)), "");
  EXPECT_NE(Failures(CheckInstrCi, Moved(kInstrCiListing, 0x30))
                .find("spans 2 64-byte lines where its 25 bytes fit in 1"),
            std::string::npos);
  EXPECT_EQ(Failures(CheckInStringL, Moved(kInStringLListing, 0x30)), "");
  EXPECT_NE(Failures(CheckInStringL, Moved(kInStringLListing, 0x37))
                .find("spans 3 64-byte lines where its 66 bytes fit in 2"),
            std::string::npos);
}

TEST(HotLoopChecks, CatchAGrownWordScan) {
  const std::string secondWord[] = {"402424", "402427", "402429", "40242e",
                                    "402430", "402437", "40243a", "40243f"};
  Edits oneWordPerPass;
  for (const std::string& address : secondWord) oneWordPerPass.emplace_back(address, "");
  oneWordPerPass.emplace_back("402441", "add    $0x4,%rdx");
  const Spoiled cases[] = {
      {"one word per pass with a copy of the word", oneWordPerPass,
       "takes 11 instructions for 1 word"},
      {"a byte counter and a second pointer stepped beside the pointer",
       {{"402441", "add    $0x8,%rdx\n  402443:\tadd    $0x8,%esi\n  402444:\tmov    %rdx,%r10"}},
       "takes 21 instructions for 2 word"},
  };
  spoiled_listing::ExpectEachCaught(cases, [](const Spoiled& spoiled) {
    return Failures(CheckInStringL, Edited(kInStringLListing, spoiled.edits));
  });
}

}  // namespace
