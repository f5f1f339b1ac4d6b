// The check of one measurement in the built code: every case's empty and timed loop as the
// protocol asks for them (aligned heads after CPUID, the one direct call with the case's own
// arguments, the result store, the in-memory counter, the serialising reads around both spans),
// and routines that call nothing.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "driver/symbol_names.hpp"
#include "tests/support/argument_trace.hpp"
#include "tests/support/disassembly.hpp"
#include "tests/support/expected_plan.hpp"

namespace measurement_check {

using namespace disassembly;
using argument_trace::ArgumentTrace;
using argument_trace::Value;

// The cases' calls, labels and loop counts are the tests' own plan; what follows is what a
// measurement of any of them must look like.
using expected_plan::Argument;
using expected_plan::kCaseCount;
using expected_plan::kCases;
using expected_plan::kMaxArguments;
using symbol_names::kLastResults;
using symbol_names::kLoopCounter;

// The project's own routines only; the platform's routines in the plan are not listed.
constexpr const char* kRoutinesThatCallNothing[] = {
    symbol_names::kFinstr,           symbol_names::kInStringL,
    symbol_names::kInstrCi,          symbol_names::kBoyerMooreSearch,
    symbol_names::kStringLengthByte, symbol_names::kStringLengthWord,
};

// The static variables the timed loops may read besides the loop counter and the last
// results: the corpus lengths the Boyer-Moore cases pass.
constexpr const char* kLengthVariables[] = {symbol_names::kHaystackLength,
                                            symbol_names::kShortPatternLength,
                                            symbol_names::kLongPatternLength};

// One CPUID stands before each of the four RDTSCs and one more before each of the two loops, which
// makes six.
constexpr int kCpuidPerMeasurement = 6;
// One time stamp before and one after each of the two loops.
constexpr int kRdtscPerMeasurement = 4;
constexpr uint64_t kLoopAlignment = 16;

// ---- What the timed loop may hold ---------------------------------------------------

inline bool WritesCounter(const Instruction& insn, uint64_t counter) {
  // The destination is the second operand. StaticAddress gives an optional, so an operand without
  // a fixed address compares unequal to the counter instead of matching by accident.
  return IsMov(insn) && insn.operands.size() == 2 &&
         StaticAddress(insn, insn.operands[1]) == counter;
}

// Both spellings of a decrement by one count, but only on the variable in memory: a loop that
// keeps its count in a register is not recognised as a measurement loop.
inline bool DecrementsCounter(const Instruction& insn, uint64_t counter) {
  if (IsOneOf(insn.mnemonic, {"dec", "decl"}) && insn.operands.size() == 1) {
    return StaticAddress(insn, insn.operands[0]) == counter;
  }
  return IsOneOf(insn.mnemonic, {"sub", "subl"}) && insn.operands.size() == 2 &&
         insn.operands[0] == "$0x1" && StaticAddress(insn, insn.operands[1]) == counter;
}

// In 32-bit code arguments travel on the stack, so a register is only a stop on the way and any
// general one but the stack pointer will do. In 64-bit code the list joins the registers of the
// System V and Windows conventions; their 32-bit names belong there because writing one clears the
// upper half.
inline bool IsArgumentRegister(const std::string& operand, bool wide) {
  if (!wide) {
    return IsOneOf(operand, {"%eax", "%ebx", "%ecx", "%edx", "%esi", "%edi", "%ebp"});
  }
  return IsOneOf(operand, {"%rdi", "%rsi", "%rdx", "%rcx", "%r8", "%r9", "%edi", "%esi", "%edx",
                           "%ecx", "%r8d", "%r9d"});
}

inline bool IsArgumentDestination(const std::string& operand, bool wide) {
  return IsArgumentRegister(operand, wide) || IsStackSlot(operand);
}

// Compares by address, since the operand itself carries no symbol. A length variable that the
// program does not list is passed over rather than treated as an error.
inline bool ReadsALength(const Program& program, const Instruction& insn,
                         const std::string& operand) {
  const std::optional<uint64_t> address = StaticAddress(insn, operand);
  if (!address) return false;
  return std::any_of(std::begin(kLengthVariables), std::end(kLengthVariables),
                     [&](const char* symbol) {
                       const auto found = program.addressOf.find(symbol);
                       return found != program.addressOf.end() && found->second == *address;
                     });
}

// What the timed loop may do before its call: put constants, registers and the corpus
// lengths into argument registers or stack slots.
inline bool PassesAnArgument(const Program& program, const Instruction& insn) {
  const std::vector<std::string>& ops = insn.operands;
  if (IsMov(insn) && ops.size() == 2) {
    // A load from any other memory is refused here, so a loop that fetches an argument from an
    // unexpected variable fails even before the arguments are compared.
    const bool source =
        IsImmediate(ops[0]) || IsRegister(ops[0]) || ReadsALength(program, insn, ops[0]);
    return source && IsArgumentDestination(ops[1], program.wide);
  }
  // This is how an address is formed without a load; the result must go straight into an argument
  // register.
  if (IsOneOf(insn.mnemonic, {"lea", "leal", "leaq"}) && ops.size() == 2) {
    return IsArgumentRegister(ops[1], program.wide);
  }
  // Only a register combined with itself is accepted, which is the usual way to set an argument to
  // 0. With two different registers it would be a computation.
  if (IsOneOf(insn.mnemonic, {"xor", "xorl"}) && ops.size() == 2) {
    return ops[0] == ops[1] && IsArgumentRegister(ops[1], program.wide);
  }
  // A push passes an argument only under the 32-bit convention; in 64-bit code the plan's five
  // arguments at most go into registers or are moved into stack slots.
  if (IsOneOf(insn.mnemonic, {"push", "pushl"}) && ops.size() == 1 && !program.wide) {
    return IsImmediate(ops[0]) || IsRegister(ops[0]) || ReadsALength(program, insn, ops[0]);
  }
  return IsStackAdjustment(insn, program.wide);
}

// Whether the call reaches the routine itself: directly, or for a platform routine through
// its import stub or its import-table slot. A call through a register is neither.
inline bool CallsRoutine(const Program& program, const Instruction& call,
                         const std::string& routine, bool platformRoutine) {
  // A known target settles the matter either way. A symbol followed by "+0x" means the call enters
  // the middle of a function, which is refused even when the function is the right one.
  if (call.target) {
    return call.targetSymbol.find("+0x") == std::string::npos &&
           RoutineName(call.targetSymbol) == routine;
  }
  // From here on the call goes through memory, which is allowed only for a platform routine. A
  // call through a register has no static address and ends at the test of slot.
  if (!platformRoutine || call.operands.size() != 1) return false;
  const std::optional<uint64_t> slot = StaticAddress(call, call.operands[0]);
  if (!slot) return false;
  std::vector<std::string> names;
  // Several symbols may share one address, so all of them are collected, and one that is an import
  // slot of the routine is enough.
  const auto [first, last] = program.symbolsAt.equal_range(*slot);
  for (auto it = first; it != last; ++it) names.push_back(it->second);
  // The listing's own note on the slot is a second source of its name. The name runs from the
  // first '<' to the last '>', so angle brackets inside it are kept: in "<ab>" open is 0 and the
  // last bracket is at 3, which leaves the 2 characters "ab".
  const size_t open = call.comment.find('<');
  if (open != std::string::npos) {
    names.push_back(call.comment.substr(open + 1, call.comment.rfind('>') - open - 1));
  }
  return std::any_of(names.begin(), names.end(), [&](const std::string& name) {
    return IsImportSlot(name) && RoutineName(name) == routine;
  });
}

// ---- The checks ---------------------------------------------------------------------

struct Loop {
  size_t head;    // index of the first instruction
  size_t branch;  // index of the branch back
};

// Checks one function as the measurement of one case. It refers to the program and the function's
// code without copying them, so both must outlive it, and it gathers its failures in one list, so
// an object is meant for a single Run.
class CaseCheck {
 public:
  // longPattern: the symbol of the program's long pattern, symbol_names::kLongPattern61 or 39.
  CaseCheck(const Program& program, const Function& function, size_t index,
            const std::string& longPattern)
      : program_(program),
        code_(function.code),
        index_(index),
        expected_(kCases[index]),
        routine_(program.windows ? expected_.windowsRoutine : expected_.posixRoutine),
        counter_(program.Address(kLoopCounter)),
        lastResult_(program.Address(kLastResults) + 4 * index),
        longPattern_(longPattern) {}

  // Two loops must be there before anything indexes them; the first in the code is taken as the
  // empty loop and the second as the timed one. The checks of what leads up to a loop start from
  // the CPUID before it, so they are skipped when that CPUID was not found, the failure having
  // been recorded already.
  std::vector<std::string> Run() {
    CheckInstructionCounts();
    const std::vector<Loop> loops = CounterLoops();
    if (loops.size() != 2) {
      Fail("has " + std::to_string(loops.size()) + " loops that decrement " + kLoopCounter +
           " in memory; a measurement has two, the empty loop and the timed loop");
      return failures_;
    }
    CheckLoopControl(loops[0], "empty loop");
    CheckLoopControl(loops[1], "timed loop");
    CheckEmptyLoop(loops[0]);
    CheckTimedLoop(loops[1]);
    const std::optional<size_t> emptyCpuid = CheckOnlyPaddingBefore(loops[0], "empty loop");
    const std::optional<size_t> timedCpuid = CheckOnlyPaddingBefore(loops[1], "timed loop");
    if (emptyCpuid) CheckEmptySpanOpening(*emptyCpuid);
    if (timedCpuid) CheckBetweenLoops(loops[0], *timedCpuid);
    CheckTimedSpanClosing(loops[1]);
    return failures_;
  }

 private:
  // Records the failure and lets the check go on, so that one run reports as many faults as it
  // can.
  void Fail(const std::string& what, const Instruction* insn = nullptr) {
    std::ostringstream message;
    message << program_.name << ", case " << index_ << " (" << expected_plan::NameOf(expected_)
            << "): " << what;
    if (insn != nullptr) message << "\n    at " << Shown(*insn);
    failures_.push_back(message.str());
  }

  // Counts instructions in the whole function, wherever they stand; their order and place are
  // checked separately, around each loop.
  void CheckInstructionCounts() {
    const auto count = [&](const char* mnemonic) {
      return std::count_if(code_.begin(), code_.end(),
                           [&](const Instruction& insn) { return insn.mnemonic == mnemonic; });
    };
    if (count("cpuid") != kCpuidPerMeasurement || count("rdtsc") != kRdtscPerMeasurement) {
      Fail("holds " + std::to_string(count("cpuid")) + " CPUID and " +
           std::to_string(count("rdtsc")) + " RDTSC; a measurement executes 6 and 4");
    }
  }

  // Gives nothing when the address is not the start of an instruction in this function, as with a
  // branch into another one.
  std::optional<size_t> IndexOf(uint64_t address) const {
    for (size_t i = 0; i < code_.size(); ++i) {
      if (code_[i].address == address) return i;
    }
    return std::nullopt;
  }

  // Loops are backward conditional branches; the measurement's are those that decrement the
  // loop counter in memory somewhere in their body.
  std::vector<Loop> CounterLoops() const {
    std::vector<Loop> loops;
    for (size_t i = 0; i < code_.size(); ++i) {
      const Instruction& insn = code_[i];
      // A branch forward is no loop. The target is tested for presence before it is read.
      if (!IsConditionalJump(insn) || !insn.target || *insn.target > insn.address) continue;
      const std::optional<size_t> head = IndexOf(*insn.target);
      if (!head) continue;
      // One decrement is enough to keep the loop, and the break keeps a loop with two decrements
      // from being listed twice. Since the outer walk goes up through the code, loops come out in
      // the order of their branches, which Run relies on.
      for (size_t j = *head; j < i; ++j) {
        if (DecrementsCounter(code_[j], counter_)) {
          loops.push_back({*head, i});
          break;
        }
      }
    }
    return loops;
  }

  void CheckLoopControl(const Loop& loop, const std::string& which) {
    if (code_[loop.head].address % kLoopAlignment != 0) {
      Fail("the " + which + "'s head is not on a 16-byte boundary", &code_[loop.head]);
    }
    const Instruction& branch = code_[loop.branch];
    // Any other condition would leave the loop after a different number of rounds than the counter
    // was set to.
    if (!IsOneOf(branch.mnemonic, {"jne", "jnz"})) {
      Fail("the " + which + " does not end in a branch back while the counter is not zero",
           &branch);
    }
    // A branch that is its own loop head has no decrement inside the loop, and testing for that
    // first also keeps branch - 1 from going below 0.
    if (loop.branch == loop.head || !DecrementsCounter(code_[loop.branch - 1], counter_)) {
      Fail("the " + which + "'s branch does not follow the decrement of " +
               std::string(kLoopCounter) + " in memory",
           &branch);
    }
  }

  void CheckEmptyLoop(const Loop& loop) {
    // The last two instructions are the decrement and the branch, so the walk stops before them.
    // With the head at 10 and the branch at 11 nothing is visited; with the branch at 12 the
    // instruction at 10 is reported.
    for (size_t i = loop.head; i + 1 < loop.branch; ++i) {
      Fail("the empty loop holds more than the decrement of the counter and the branch back",
           &code_[i]);
    }
  }

  void CheckTimedLoop(const Loop& loop) {
    // The index of the latest call also marks the phase: while it is empty only argument passing
    // is allowed, and afterwards only the result store and stack adjustments.
    std::optional<size_t> call;
    bool stored = false;
    for (size_t i = loop.head; i + 1 < loop.branch; ++i) {
      const Instruction& insn = code_[i];
      // Tested before the phases, because such an instruction is wrong on both sides of the call.
      if (IsSerialisingOrTimeStamp(insn)) {
        Fail("a time-stamp or serialising instruction inside the timed loop", &insn);
      } else if (IsCall(insn)) {
        if (call) Fail("a second call in the timed loop", &insn);
        if (!CallsRoutine(program_, insn, routine_, expected_.platformRoutine)) {
          Fail("the timed loop's call does not go directly to " + routine_, &insn);
        }
        // Only the first call's arguments are traced; a second call is a failure in itself.
        if (!call) CheckArguments(loop.head, i);
        call = i;
      } else if (!call) {
        if (!PassesAnArgument(program_, insn)) {
          Fail("the timed loop does more than pass the arguments before its call", &insn);
        }
      } else if (IsMov(insn) && insn.operands.size() == 2 && insn.operands[0] == "%eax" &&
                 IsMemory(insn.operands[1])) {
        if (stored) Fail("a second result store in the timed loop", &insn);
        // A store to a stack slot or through a register has no static address and so also differs
        // from the expected one.
        if (StaticAddress(insn, insn.operands[1]) != lastResult_) {
          Fail("the timed loop stores the result elsewhere than in the case's own last result, " +
                   std::string(kLastResults) + "[" + std::to_string(index_) + "]",
               &insn);
        }
        stored = true;
      } else if (!IsStackAdjustment(insn, program_.wide)) {
        Fail("the timed loop does more after its call than store the result", &insn);
      }
    }
    // Without a call there can be no result store to speak of, so the missing store is reported
    // only when a call was found.
    if (!call) Fail("the timed loop makes no call of " + routine_, &code_[loop.branch]);
    if (call && !stored) {
      Fail("the timed loop does not store the 32-bit result of every call", &code_[loop.branch]);
    }
  }

  // The plan is shared by both programs, so it names the long pattern by a placeholder, and the
  // symbol of the program at hand is put in here. The texts are compared, not the pointers.
  std::string SymbolOf(const Argument& argument) const {
    if (argument.symbol == nullptr) return "";
    return std::strcmp(argument.symbol, expected_plan::kTheLongPattern) == 0 ? longPattern_
                                                                             : argument.symbol;
  }

  // The default stands for a length variable: the caller stops at the first unused argument, so
  // that kind does not get here.
  static std::string Described(const Argument& argument, const std::string& symbol) {
    switch (argument.kind) {
      case Argument::kInteger:
        return "the integer " + std::to_string(argument.integer);
      case Argument::kAddressOf:
        return "the address of " + symbol;
      default:
        return "the value of " + symbol;
    }
  }

  // What the call got: an address by the symbol there, where there is one.
  std::string Described(const Value& value) const {
    const auto symbolAt = [&](uint64_t address) -> std::string {
      const auto found = program_.symbolsAt.find(address);
      if (found != program_.symbolsAt.end()) return found->second;
      std::ostringstream hex;
      hex << "0x" << std::hex << address;
      return hex.str();
    };
    switch (value.kind) {
      case Value::kConstant:
        // Address 0 is where an ELF listing puts its file names.
        if (value.number != 0 && program_.symbolsAt.count(value.number) != 0) {
          return "the address of " + symbolAt(value.number);
        }
        // Shown as a signed 32-bit number, the way the plan writes it: 0xffffffff reads as -1.
        return "the integer " + std::to_string(static_cast<int32_t>(value.number));
      case Value::kLoadedFrom:
        return "the value of " + symbolAt(value.number);
      default:
        return "nothing the loop itself sets from a constant or a length variable";
    }
  }

  bool Matches(const Value& value, const Argument& expected) const {
    switch (expected.kind) {
      case Argument::kInteger:
        // Only the low 32 bits count, as the parameter is a 32-bit integer: a register holding
        // 0xffffffff and one holding 0xffffffffffffffff both match -1. Addresses below are
        // compared whole.
        return value.kind == Value::kConstant &&
               static_cast<uint32_t>(value.number) == static_cast<uint32_t>(expected.integer);
      case Argument::kAddressOf:
        return value.kind == Value::kConstant &&
               value.number == program_.Address(SymbolOf(expected));
      case Argument::kValueOf:
        // The value must have been loaded from the variable. The same number as a constant does
        // not match, since the plan asks for a read from memory.
        return value.kind == Value::kLoadedFrom &&
               value.number == program_.Address(SymbolOf(expected));
      default:
        return true;
    }
  }

  // Each argument in its register (x86-64) or stack slot (32-bit), set anew in the loop body:
  // the case's own corpus texts, integers and length variables, in the plan's order.
  void CheckArguments(size_t head, size_t call) {
    // The trace starts empty at the loop's head, so an argument left over from before the loop
    // does not count: the call may overwrite the argument registers, and the next round would then
    // pass something else.
    ArgumentTrace trace(program_.wide);
    for (size_t i = head; i < call; ++i) trace.Follow(code_[i]);
    for (size_t position = 0; position < kMaxArguments; ++position) {
      const Argument& expected = expected_.arguments[position];
      // The plan fills arguments from the front, so the first unused one ends the list.
      if (expected.kind == Argument::kNone) break;
      const Value got = trace.ArgumentAt(position);
      if (!Matches(got, expected)) {
        Fail("argument " + std::to_string(position + 1) + " of " + routine_ + " is " +
                 Described(got) + ", not " + Described(expected, SymbolOf(expected)),
             &code_[call]);
      }
    }
  }

  // Returns the index of the CPUID before the loop.
  std::optional<size_t> CheckOnlyPaddingBefore(const Loop& loop, const std::string& which) {
    // Steps back over alignment padding. At the end i - 1 is the nearest instruction that does
    // something, or i is 0 and there is none.
    size_t i = loop.head;
    while (i > 0 && DoesNothing(code_[i - 1], program_.wide)) --i;
    if (i == 0 || code_[i - 1].mnemonic != "cpuid") {
      Fail("something other than no-ops stands between the CPUID before the " + which +
               " and its head",
           i == 0 ? &code_[loop.head] : &code_[i - 1]);
      // Returning nothing makes Run leave out the check that would start from this CPUID.
      return std::nullopt;
    }
    return i - 1;
  }

  // The serialising and time-stamp instructions in code_[from, to).
  std::vector<size_t> ProtocolReads(size_t from, size_t to) {
    // Besides returning the positions, this reports every call and branch in the range, so callers
    // get that check even when they ignore the result.
    std::vector<size_t> reads;
    for (size_t i = from; i < to; ++i) {
      const Instruction& insn = code_[i];
      if (IsSerialisingOrTimeStamp(insn)) reads.push_back(i);
      if (IsCall(insn) || IsJump(insn)) Fail("a call or branch inside the measured span", &insn);
    }
    return reads;
  }

  void CheckCounterSet(size_t from, size_t to, const std::string& which) {
    bool set = false;
    for (size_t i = from; i < to; ++i) {
      if (!WritesCounter(code_[i], counter_)) continue;
      set = true;
      const std::string& source = code_[i].operands[0];
      // An immediate is written with a leading '$', which is cut off before parsing: "$0x2710"
      // becomes 0x2710, the 10000 of most cases. A count that comes from a register is accepted as
      // a set, without a comparison of its value.
      if (IsImmediate(source) && ParseHex(source.substr(1)) != uint64_t(expected_.loopCount)) {
        Fail("the loop counter is set to something other than the loop count " +
                 std::to_string(expected_.loopCount),
             &code_[i]);
      }
    }
    // The range ends at the CPUID before the loop, so a counter set earlier than the time stamp or
    // inside the loop does not satisfy this.
    if (!set) {
      Fail("the loop counter is not set between the time-stamp read and the CPUID before the " +
               which,
           &code_[to]);
    }
  }

  // cpuid; rdtsc (T0); counter := N; cpuid; padding; the empty loop.
  void CheckEmptySpanOpening(size_t cpuid) {
    // Ends just past the nearest serialising or time-stamp instruction before the CPUID. With
    // CPUID at 3, RDTSC at 4, the counter's store at 5 and this CPUID at 6, it stops at 5, so that
    // the RDTSC is at rdtsc - 1 and its CPUID at rdtsc - 2.
    size_t rdtsc = cpuid;
    while (rdtsc > 0 && !IsSerialisingOrTimeStamp(code_[rdtsc - 1])) --rdtsc;
    if (rdtsc < 2 || code_[rdtsc - 1].mnemonic != "rdtsc" || code_[rdtsc - 2].mnemonic != "cpuid") {
      Fail("the empty loop's span does not open with CPUID and then RDTSC", &code_[cpuid]);
      return;
    }
    // Called for its report of calls and branches alone; the walk above has already shown that no
    // further time-stamp read lies here.
    ProtocolReads(rdtsc, cpuid);
    CheckCounterSet(rdtsc, cpuid, "empty loop");
  }

  // cpuid; rdtsc (T1); cpuid; rdtsc (T2); counter := N; cpuid; padding; the timed loop.
  void CheckBetweenLoops(const Loop& empty, size_t timedCpuid) {
    // The range includes the CPUID before the timed loop, which makes it the fifth and last entry
    // of a correct sequence.
    const std::vector<size_t> reads = ProtocolReads(empty.branch + 1, timedCpuid + 1);
    std::string seen;
    for (size_t i : reads) seen += " " + code_[i].mnemonic;
    // The comparison of the whole sequence comes first, because only a match proves that reads has
    // the entries indexed after it. The neighbour tests then allow nothing between a CPUID and its
    // RDTSC.
    if (seen != " cpuid rdtsc cpuid rdtsc cpuid" || reads[1] != reads[0] + 1 ||
        reads[3] != reads[2] + 1) {
      Fail("between the loops the serialising and time-stamp reads are" + seen +
               "; the protocol has CPUID, RDTSC, CPUID, RDTSC, then CPUID before the timed loop,"
               " each RDTSC right after its CPUID",
           &code_[empty.branch]);
      return;
    }
    // The store must lie between the second RDTSC, reads[3], and the last CPUID, reads[4], so the
    // timed span includes setting the counter just as the empty one does.
    CheckCounterSet(reads[3], reads[4], "timed loop");
  }

  // After the branch back only register work may come before CPUID and then RDTSC.
  void CheckTimedSpanClosing(const Loop& timed) {
    for (size_t i = timed.branch + 1; i < code_.size(); ++i) {
      const Instruction& insn = code_[i];
      if (insn.mnemonic == "cpuid") {
        // The end of the code is tested first, so that the next instruction is read only when
        // there is one.
        if (i + 1 == code_.size() || code_[i + 1].mnemonic != "rdtsc") {
          Fail("the CPUID after the timed loop is not followed by RDTSC", &insn);
        }
        return;
      }
      // The last operand is the destination, so a register there means that the instruction writes
      // no memory through it. Push and pop are named apart because their operand can be a register
      // although they use the stack.
      const bool registerWork = !IsSerialisingOrTimeStamp(insn) && !IsCall(insn) && !IsJump(insn) &&
                                !IsOneOf(insn.mnemonic, {"push", "pop"}) &&
                                !insn.operands.empty() && IsRegister(insn.operands.back());
      if (!registerWork) {
        Fail("the timed loop is not closed by CPUID and then RDTSC", &insn);
        // One stray instruction is enough to show that the span is not closed properly, so those
        // after it are not reported as well.
        return;
      }
    }
    // Reached only when the function ends in register work, without a CPUID after the loop.
    Fail("nothing closes the timed loop", &code_[timed.branch]);
  }

  const Program& program_;
  const std::vector<Instruction>& code_;
  size_t index_;
  const expected_plan::Case& expected_;
  std::string routine_;
  uint64_t counter_;
  // The case's own element of the last results, which are 4 bytes each: case 3 stores 12 bytes
  // past the start.
  uint64_t lastResult_;
  std::string longPattern_;
  std::vector<std::string> failures_;
};

inline std::vector<std::string> CheckCase(const Program& program, const Function& function,
                                          size_t index, const std::string& longPattern) {
  // Each case gets a fresh object, so failures of one case are not repeated in the list of the
  // next.
  return CaseCheck(program, function, index, longPattern).Run();
}

// longPattern: the symbol of the program's long pattern, symbol_names::kLongPattern61 or 39.
inline std::vector<std::string> CheckEveryCase(const Program& program,
                                               const std::string& longPattern) {
  // Each case is an instance of one function template, and its number is read from the name: "<3u"
  // after the template's name gives case 3.
  static const std::regex kRunCase(symbol_names::kRunCase + std::string(R"(<(\d+)u)"));
  std::vector<std::string> failures;
  std::vector<int> found(kCaseCount, 0);
  for (const Function& function : program.functions) {
    std::smatch match;
    if (!std::regex_search(function.name, match, kRunCase)) continue;
    const size_t index = std::stoul(match[1]);
    // Checked before the index is used, since both found and the plan's table end at kCaseCount.
    if (index >= kCaseCount) {
      failures.push_back(program.name + ": a case beyond the plan, " + function.name);
      continue;
    }
    // A case may turn up in more than one function; each of them is checked.
    ++found[index];
    const std::vector<std::string> more = CheckCase(program, function, index, longPattern);
    failures.insert(failures.end(), more.begin(), more.end());
  }
  // Without this pass a program whose measuring functions were renamed or merged away would come
  // out with no failures at all.
  for (size_t index = 0; index < kCaseCount; ++index) {
    if (found[index] == 0) {
      failures.push_back(program.name + ": no function " + symbol_names::kRunCase + "<" +
                         std::to_string(index) + "> measures case " +
                         expected_plan::NameOf(kCases[index]));
    }
  }
  return failures;
}

// A routine, with the parts a compiler splits off it, may branch only within itself.
inline std::vector<std::string> CheckRoutineCallsNothing(const Program& program,
                                                         const std::string& routine) {
  std::vector<const Function*> parts;
  for (const Function& function : program.functions) {
    if (RoutineName(function.name) == routine) parts.push_back(&function);
  }
  // A routine that cannot be found is a failure, or a renamed one would pass unchecked.
  if (parts.empty()) return {program.name + ": no function " + routine};
  // A jump from the main part to a split-off part, or back, stays within the routine, so the
  // address is looked up in all the parts.
  const auto inside = [&](uint64_t address) {
    return std::any_of(parts.begin(), parts.end(),
                       [&](const Function* part) { return part->Contains(address); });
  };
  std::vector<std::string> failures;
  for (const Function* part : parts) {
    for (const Instruction& insn : part->code) {
      if (!IsCall(insn) && !IsJump(insn)) continue;
      // A return leaves the routine, but only to its caller, so it is allowed. Matching the start
      // of the mnemonic covers the suffixed forms such as retq.
      if (insn.mnemonic.rfind("ret", 0) == 0) continue;
      // A jump through a register or memory has no target to look up, so it is reported: the
      // listing cannot show that it stays inside.
      if (IsCall(insn) || !insn.target || !inside(*insn.target)) {
        std::ostringstream message;
        message << program.name << ": " << routine << " calls or jumps out of itself\n    at "
                << Shown(insn);
        failures.push_back(message.str());
      }
    }
  }
  return failures;
}

}  // namespace measurement_check
