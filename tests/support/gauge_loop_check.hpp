// The check of the core gauge's two loops in a built program: each must be what its comment in
// platform/core_gauge.cpp claims, since a loop that lost its jumps, shared one chain or touched
// memory would still give readings, only of something else.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/support/disassembly.hpp"

namespace gauge_loop_check {

using namespace disassembly;

// The two loop shapes the check tells apart: a throughput loop alternates adds and jumps, its adds
// spread over four registers, while a latency loop is nothing but adds to one register, each
// waiting for the one before.
enum class Kind { kThroughput, kLatency };

// Per iteration, before the decrement and the branch back.
constexpr size_t kInstructionsPerIteration = 16;
constexpr uint64_t kLine = 64;

// The opening parenthesis is part of the match, so a longer name that merely begins with this one
// is not taken. The pointer returned points into program.functions and is valid only as long as
// that vector is.
inline const Function* FunctionNamed(const Program& program, const std::string& name) {
  for (const Function& function : program.functions) {
    if (function.name.rfind(name + "(", 0) == 0) return &function;
  }
  return nullptr;
}

// Operands come in AT&T order, source first, so operand 0 is the constant and operand 1 the
// register that carries the chain.
inline bool IsAddOfOne(const Instruction& insn) {
  return IsOneOf(insn.mnemonic, {"add", "addl"}) && insn.operands.size() == 2 &&
         insn.operands[0] == "$0x1" && IsRegister(insn.operands[1]);
}

// What is wrong with the loop of the function of that name; nothing when it is sound.
inline std::vector<std::string> CheckGaugeLoop(const Program& program, const std::string& name,
                                               Kind kind) {
  std::vector<std::string> failures;
  const auto fail = [&](const std::string& what, const Instruction* insn = nullptr) {
    failures.push_back(program.name + ", " + name + ": " + what +
                       (insn != nullptr ? "\n    at " + Shown(*insn) : ""));
  };
  const Function* function = FunctionNamed(program, name);
  if (function == nullptr) {
    fail("no such function");
    return failures;
  }
  const std::vector<Instruction>& code = function->code;
  // The loop: the last conditional branch back.
  size_t branch = code.size();
  // Searching from the end finds the last loop first. With no match, or no code at all, branch
  // keeps the value code.size(), which the test below takes as "no loop".
  for (size_t i = code.size(); i-- > 0;) {
    if (IsConditionalJump(code[i]) && code[i].target && *code[i].target < code[i].address &&
        function->Contains(*code[i].target)) {
      branch = i;
      break;
    }
  }
  if (branch == code.size()) {
    fail("no loop");
    return failures;
  }
  const uint64_t head = *code[branch].target;
  const auto first = std::find_if(code.begin(), code.end(),
                                  [&](const Instruction& insn) { return insn.address == head; });
  if (first == code.end()) {
    fail("its branch back does not land on an instruction", &code[branch]);
    return failures;
  }
  // With the head at 0x1040 the line ends at 0x1080, so the branch may start at 0x107e at the
  // latest.
  if (head % kLine != 0) fail("the loop head is not on a 64-byte boundary", &*first);
  // A short conditional branch takes 2 bytes.
  if (code[branch].address + 2 > head - head % kLine + kLine) {
    fail("the loop does not fit one 64-byte line", &code[branch]);
  }
  const std::vector<Instruction> body(first, code.begin() + static_cast<std::ptrdiff_t>(branch));
  for (const Instruction& insn : body) {
    for (const std::string& operand : insn.operands) {
      // A direct jump's operand is its destination, not data, so it is exempt from the memory
      // test; a jump through memory has no known target and is reported.
      if (IsMemory(operand) && !(insn.mnemonic == "jmp" && insn.target)) {
        fail("the loop reads or writes memory", &insn);
      }
    }
  }
  // Everything below needs the counter's register and drops the last instruction of body as the
  // count, so the check cannot go on without this decrement.
  if (body.empty() || !IsOneOf(body.back().mnemonic, {"dec", "decl"}) ||
      body.back().operands.size() != 1 || !IsRegister(body.back().operands[0])) {
    fail("the loop does not count down a register right before its branch back", &code[branch]);
    return failures;
  }
  const std::string counter = body.back().operands[0];
  const std::vector<Instruction> work(body.begin(), body.end() - 1);
  if (work.size() != kInstructionsPerIteration) {
    fail("the loop holds " + std::to_string(work.size()) + " instructions besides its count; " +
         std::to_string(kInstructionsPerIteration) + " expected");
  }

  std::map<std::string, int> addsTo;
  size_t jumps = 0;
  for (size_t i = 0; i < work.size(); ++i) {
    const Instruction& insn = work[i];
    // In a throughput loop the odd places belong to jumps: 16 instructions make eight adds at 0,
    // 2, ... 14 and eight jumps at 1, 3, ... 15.
    const bool throughputJumpPlace = kind == Kind::kThroughput && i % 2 == 1;
    if (throughputJumpPlace) {
      // The jump in the last place has no work instruction after it, so it must land on the
      // decrement.
      const uint64_t next = i + 1 < work.size() ? work[i + 1].address : body.back().address;
      if (insn.mnemonic != "jmp" || insn.target != next) {
        fail("an add is not followed by a jump to the next instruction", &insn);
      } else {
        ++jumps;
      }
      continue;
    }
    if (!IsAddOfOne(insn)) {
      fail("an instruction other than an add of 1 to a register", &insn);
      continue;
    }
    // Such an add would undo the countdown and tie the chain to the loop's own count.
    if (insn.operands[1] == counter) fail("an add to the loop counter", &insn);
    ++addsTo[insn.operands[1]];
  }
  if (kind == Kind::kThroughput) {
    // Eight adds over four registers give two each; the count per register matters too, since a
    // split of 3, 1, 2 and 2 also uses four registers.
    const bool fourChainsOfTwo =
        addsTo.size() == 4 && std::all_of(addsTo.begin(), addsTo.end(),
                                          [](const auto& chain) { return chain.second == 2; });
    if (!fourChainsOfTwo) {
      fail("the adds do not form four chains of two: " + std::to_string(addsTo.size()) +
           " registers");
    }
  } else if (addsTo.size() != 1) {
    fail("the adds do not form one chain: " + std::to_string(addsTo.size()) + " registers");
  }
  return failures;
}

}  // namespace gauge_loop_check
