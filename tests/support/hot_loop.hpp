// The hot loops of the search routines in the built code: InstrCi's pair scan and InStringL's
// word scan, found in a routine's listing by what they read, and measured in instructions per
// text position (a pair) or per word. The compilers decide these loops, and a loop that grows
// by one instruction costs its routine a tenth of its time; only the listing tells. A loop
// that straddles one more 64-byte line of instruction fetch than its length needs runs up to
// half as fast, so where it falls is checked as well.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "driver/symbol_names.hpp"
#include "tests/support/disassembly.hpp"

namespace hot_loop {

using namespace disassembly;

// The ceilings, at the floors of the scans: InstrCi per position one 16-bit read, the copy
// the fold needs, the OR, the compare and its branch, the terminator test of the next byte with
// its branch and the pointer step; InStringL per word one word read, the XOR, the two
// subtractions, their OR, the test and its branch, the pointer step and the block check.
// Unrolled scans share the pointer step and come in below.
constexpr int kInstrCiPerPosition = 8;
constexpr int kInStringLPerWord = 10;
constexpr uint64_t kFetchLine = 64;

// A backward branch and everything from its target up to it.
struct Loop {
  uint64_t head = 0;
  uint64_t backEdge = 0;
  uint64_t end = 0;                      // just past the backward branch
  std::vector<const Instruction*> body;  // the padding that does nothing left out
};

inline bool IsByteRegister(const std::string& operand) {
  static const std::regex kByte(R"(%([abcd]l|[abcd]h|sil|dil|bpl|spl|r\d+b))");
  return std::regex_match(operand, kByte);
}

inline bool IsWordRegister(const std::string& operand) {
  static const std::regex kWord(R"(%([abcd]x|si|di|bp|sp|r\d+w))");
  return std::regex_match(operand, kWord);
}

inline bool Is32BitRegister(const std::string& operand) {
  static const std::regex kDword(R"(%(e[a-z]{2}|r\d+d))");
  return std::regex_match(operand, kDword);
}

// A read of the text or pattern: a memory operand that is neither a stack slot nor a fixed
// address (the routine's own static). The scans store nothing, so every such operand reads.
inline bool ReadsData(const Instruction& insn) {
  if (insn.mnemonic == "lea" || IsJump(insn) || IsCall(insn)) return false;
  return std::any_of(insn.operands.begin(), insn.operands.end(), [&](const std::string& operand) {
    return IsMemory(operand) && !IsStackSlot(operand) && !StaticAddress(insn, operand);
  });
}

inline bool IsPairRead(const Instruction& insn) {
  return IsOneOf(insn.mnemonic, {"movzwl", "movswl"}) && ReadsData(insn);
}

// movzbl, or any instruction that meets a byte of memory with a byte register or a b suffix.
inline bool IsByteRead(const Instruction& insn) {
  if (!ReadsData(insn)) return false;
  if (IsOneOf(insn.mnemonic, {"movzbl", "movsbl", "movzbw", "movsbw", "movzbq", "movsbq"})) {
    return true;
  }
  const bool byteSuffix = insn.mnemonic.size() > 1 && insn.mnemonic.back() == 'b' &&
                          !IsOneOf(insn.mnemonic, {"sub", "sbb"});
  return byteSuffix || std::any_of(insn.operands.begin(), insn.operands.end(), IsByteRegister);
}

inline bool IsWordRead(const Instruction& insn) {
  return ReadsData(insn) && !insn.operands.empty() && Is32BitRegister(insn.operands.back()) &&
         !IsOneOf(insn.mnemonic, {"movzwl", "movswl", "movzbl", "movsbl"});
}

// A write of the low byte or low half of a register that keeps the rest: the result then
// waits for the register's previous value, which chains each pass of a loop to the one before.
// An operation that reads the register anyway (an AND on it) adds no such wait.
inline bool WritesPartOfARegister(const Instruction& insn) {
  if (insn.operands.empty()) return false;
  const std::string& destination = insn.operands.back();
  if (!IsByteRegister(destination) && !IsWordRegister(destination)) return false;
  return insn.mnemonic == "mov" || insn.mnemonic.rfind("movb", 0) == 0 ||
         insn.mnemonic.rfind("movw", 0) == 0 || insn.mnemonic.rfind("set", 0) == 0 ||
         insn.mnemonic.rfind("cmov", 0) == 0;
}

// The instructions of part on a path from head to backEdge that stays within the two: those
// reachable from head that can reach backEdge. None when the branch only re-enters code
// shared with the way in, which is no loop.
inline std::vector<const Instruction*> PathsWithin(const Function& part, uint64_t head,
                                                   uint64_t backEdge) {
  std::vector<const Instruction*> range;
  for (const Instruction& insn : part.code) {
    if (insn.address >= head && insn.address <= backEdge) range.push_back(&insn);
  }
  const size_t n = range.size();
  const auto indexOf = [&](uint64_t address) -> std::optional<size_t> {
    for (size_t i = 0; i < n; ++i) {
      if (range[i]->address == address) return i;
    }
    return std::nullopt;
  };
  std::vector<std::vector<size_t>> next(n);
  for (size_t i = 0; i < n; ++i) {
    const Instruction& insn = *range[i];
    const bool fallsThrough = !(IsJump(insn) && !IsConditionalJump(insn));
    if (fallsThrough && i + 1 < n) next[i].push_back(i + 1);
    if (insn.target) {
      if (const auto target = indexOf(*insn.target)) next[i].push_back(*target);
    }
  }
  // The back edge's own jump to head closes the loop; the walk needs only what leads there.
  std::vector<bool> fromHead(n, false), toBackEdge(n, false);
  std::vector<size_t> pending{0};
  fromHead[0] = true;
  while (!pending.empty()) {
    const size_t i = pending.back();
    pending.pop_back();
    if (i == n - 1) continue;
    for (size_t j : next[i]) {
      if (!fromHead[j]) {
        fromHead[j] = true;
        pending.push_back(j);
      }
    }
  }
  toBackEdge[n - 1] = true;
  for (bool grew = true; grew;) {
    grew = false;
    for (size_t i = 0; i + 1 < n; ++i) {
      if (toBackEdge[i]) continue;
      for (size_t j : next[i]) {
        if (toBackEdge[j]) {
          toBackEdge[i] = grew = true;
          break;
        }
      }
    }
  }
  std::vector<const Instruction*> body;
  if (!fromHead[n - 1]) return body;
  for (size_t i = 0; i < n; ++i) {
    if (fromHead[i] && toBackEdge[i]) body.push_back(range[i]);
  }
  return body;
}

// The loops of every part of the routine (its cold clones included) that hold no other loop.
inline std::vector<Loop> InnermostLoops(const Program& program, const std::string& routine) {
  std::vector<Loop> loops;
  for (const Function& part : program.functions) {
    if (RoutineName(part.name) != routine) continue;
    std::vector<Loop> found;
    for (size_t i = 0; i < part.code.size(); ++i) {
      const Instruction& insn = part.code[i];
      if (IsJump(insn) && insn.target && *insn.target <= insn.address &&
          part.Contains(*insn.target)) {
        const uint64_t end = i + 1 < part.code.size() ? part.code[i + 1].address : part.end;
        Loop loop{*insn.target, insn.address, end, PathsWithin(part, *insn.target, insn.address)};
        if (!loop.body.empty()) found.push_back(loop);
      }
    }
    for (const Loop& loop : found) {
      const bool holdsAnother = std::any_of(found.begin(), found.end(), [&](const Loop& other) {
        return &other != &loop && other.head >= loop.head && other.backEdge <= loop.backEdge;
      });
      if (holdsAnother) continue;
      Loop kept{loop.head, loop.backEdge, loop.end, {}};
      for (const Instruction* insn : loop.body) {
        if (!DoesNothing(*insn, program.wide)) kept.body.push_back(insn);
      }
      loops.push_back(kept);
    }
  }
  return loops;
}

inline int CountOf(const Loop& loop, bool (*what)(const Instruction&)) {
  return static_cast<int>(std::count_if(loop.body.begin(), loop.body.end(),
                                        [&](const Instruction* insn) { return what(*insn); }));
}

inline std::string Listing(const Loop& loop) {
  std::string text;
  for (const Instruction* insn : loop.body) text += "      " + Shown(*insn) + "\n";
  return text;
}

// What a check found: one line per hot loop, and the failures.
struct Outcome {
  std::vector<std::string> counts;
  std::vector<std::string> failures;
};

// Each innermost loop that holds a read of the given kind is a hot loop: it may hold no
// more than limit instructions per such read, nor any of the faults named.
struct ScanRule {
  const char* routine;
  const char* step;                        // "text position" or "word"
  bool (*isStepRead)(const Instruction&);  // one per step
  int limit;
  bool forbidByteReads;
  bool forbidPartialWrites;
};

inline Outcome CheckScan(const Program& program, const ScanRule& rule) {
  Outcome outcome;
  const std::string where = program.name + ": " + rule.routine;
  int hotLoops = 0;
  for (const Loop& loop : InnermostLoops(program, rule.routine)) {
    const int steps = CountOf(loop, rule.isStepRead);
    if (steps == 0) continue;
    ++hotLoops;
    const int instructions = static_cast<int>(loop.body.size());
    std::ostringstream count;
    count << where << ": loop at 0x" << std::hex << loop.head << std::dec << ", " << instructions
          << " instructions for " << steps << " " << rule.step << (steps > 1 ? "s" : "") << ": "
          << static_cast<double>(instructions) / steps << " per " << rule.step;
    outcome.counts.push_back(count.str());
    const auto fail = [&](const std::string& what) {
      outcome.failures.push_back(where + ": the loop at 0x" + [&] {
        std::ostringstream head;
        head << std::hex << loop.head;
        return head.str();
      }() + " " + what + "\n" + Listing(loop));
    };
    if (instructions > rule.limit * steps) {
      std::ostringstream what;
      what << "takes " << instructions << " instructions for " << steps << " " << rule.step
           << "(s), more than " << rule.limit << " per " << rule.step;
      fail(what.str());
    }
    if (rule.forbidByteReads && CountOf(loop, IsByteRead) > 0) {
      fail("reads single bytes beside its 16-bit read (the pair built from byte loads)");
    }
    if (rule.forbidPartialWrites && CountOf(loop, WritesPartOfARegister) > 0) {
      fail("writes part of a register, which waits for the rest of it");
    }
    const uint64_t bytes = loop.end - loop.head;
    const uint64_t lines = (loop.end - 1) / kFetchLine - loop.head / kFetchLine + 1;
    const uint64_t fewest = (bytes + kFetchLine - 1) / kFetchLine;
    if (lines > fewest) {
      std::ostringstream what;
      what << "spans " << lines << " 64-byte lines where its " << bytes << " bytes fit in "
           << fewest << ", so its speed depends on where it falls (its head is not aligned)";
      fail(what.str());
    }
  }
  if (hotLoops == 0) {
    outcome.failures.push_back(where + ": no loop that holds no other loop reads a " + rule.step +
                               " at a time (split around other code, or gone)");
  }
  return outcome;
}

inline Outcome CheckInstrCi(const Program& program) {
  return CheckScan(program, {symbol_names::kInstrCi, "text position", IsPairRead,
                             kInstrCiPerPosition, true, true});
}

inline Outcome CheckInStringL(const Program& program) {
  return CheckScan(program,
                   {symbol_names::kInStringL, "word", IsWordRead, kInStringLPerWord, false, true});
}

}  // namespace hot_loop
