// What a call in a listing receives: follows a loop body from its head to its call and tells,
// for each argument register (x86-64) or stack slot (32-bit), whether the body itself set it
// from a constant or loaded it from a static address. Only what the body sets counts, since a
// value set up before the loop is not passed anew on each call.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/disassembly.hpp"

namespace argument_trace {

using namespace disassembly;

// What a register or a stack slot holds at the call, as far as the loop body shows it.
struct Value {
  enum Kind { kUnknown, kConstant, kLoadedFrom };
  Kind kind = kUnknown;
  uint64_t number = 0;  // the constant, or the static address it was loaded from
};

// A general register by its family, "%rdi", "%edi" and "%dil" all "di"; whole for a 32- or
// 64-bit name, whose write sets all of it (a 32-bit write clears the high half).
struct GeneralRegister {
  std::string family;
  bool whole;
};

inline std::optional<GeneralRegister> ParseGeneralRegister(const std::string& operand) {
  static const std::regex kLettered(R"(%([re]?)([abcd])([xlh]))");
  static const std::regex kPointer(R"(%([re]?)(si|di|bp|sp)(l?))");
  static const std::regex kNumbered(R"(%(r(?:8|9|1[0-5]))([dwb]?))");
  std::smatch match;
  if (std::regex_match(operand, match, kLettered)) {
    return GeneralRegister{match[2].str() + "x", match[1].length() > 0 && match[3] == "x"};
  }
  if (std::regex_match(operand, match, kPointer)) {
    return GeneralRegister{match[2], match[1].length() > 0 && match[3].length() == 0};
  }
  if (std::regex_match(operand, match, kNumbered)) {
    return GeneralRegister{match[1], match[2].length() == 0 || match[2] == "d"};
  }
  return std::nullopt;
}

// The displacement of "0x8(%esp)" or "(%rsp)"; none for an indexed or another operand.
inline std::optional<int64_t> StackSlotOffset(const std::string& operand) {
  const size_t open = operand.find('(');
  if (open == std::string::npos) return std::nullopt;
  const std::string base = operand.substr(open);
  if (base != "(%esp)" && base != "(%rsp)") return std::nullopt;
  const bool negative = open > 0 && operand[0] == '-';
  const std::string digits = operand.substr(negative ? 1 : 0, open - (negative ? 1 : 0));
  if (digits.empty()) return 0;
  const std::optional<uint64_t> magnitude = ParseHex(digits);
  if (!magnitude) return std::nullopt;
  return negative ? -static_cast<int64_t>(*magnitude) : static_cast<int64_t>(*magnitude);
}

// Follows the loop body from its head to the call: what each register and each stack slot
// holds, a slot named by its offset from the stack pointer at the loop head. Only what the
// body itself sets is known; whatever came from before the loop is not passed anew.
class ArgumentTrace {
 public:
  explicit ArgumentTrace(bool wide) : wide_(wide) {}

  void Follow(const Instruction& insn) {
    const std::vector<std::string>& ops = insn.operands;
    if (IsMov(insn) && ops.size() == 2) {
      Write(ops[1], Evaluate(insn, ops[0]));
    } else if (IsOneOf(insn.mnemonic, {"xor", "xorl"}) && ops.size() == 2 && ops[0] == ops[1]) {
      Write(ops[1], {Value::kConstant, 0});
    } else if (IsOneOf(insn.mnemonic, {"lea", "leal", "leaq"}) && ops.size() == 2) {
      const std::optional<uint64_t> address = StaticAddress(insn, ops[0]);
      Write(ops[1], address ? Value{Value::kConstant, *address} : Value{});
    } else if (IsOneOf(insn.mnemonic, {"push", "pushl"}) && ops.size() == 1 && !wide_) {
      const Value pushed = Evaluate(insn, ops[0]);
      stackShift_ -= 4;
      slots_[stackShift_] = pushed;
    } else if (IsOneOf(insn.mnemonic, {"sub", "add"}) && ops.size() == 2 && IsImmediate(ops[0]) &&
               (ops[1] == "%esp" || ops[1] == "%rsp")) {
      const int64_t amount = static_cast<int64_t>(ParseHex(ops[0].substr(1)).value_or(0));
      stackShift_ += insn.mnemonic == "sub" ? -amount : amount;
    } else if (!ops.empty()) {
      Write(ops.back(), {});
    }
  }

  // Argument position (0 first) of the call that follows what was traced.
  Value ArgumentAt(size_t position) const {
    if (wide_) {
      static const char* const kRegisters[] = {"di", "si", "dx", "cx", "r8", "r9"};
      const auto found = registers_.find(kRegisters[position]);
      return found == registers_.end() ? Value{} : found->second;
    }
    const auto found = slots_.find(stackShift_ + 4 * static_cast<int64_t>(position));
    return found == slots_.end() ? Value{} : found->second;
  }

 private:
  Value Evaluate(const Instruction& insn, const std::string& operand) const {
    if (IsImmediate(operand)) {
      const std::optional<uint64_t> number = ParseHex(operand.substr(1));
      return number ? Value{Value::kConstant, *number} : Value{};
    }
    if (const std::optional<GeneralRegister> reg = ParseGeneralRegister(operand)) {
      const auto found = registers_.find(reg->family);
      return reg->whole && found != registers_.end() ? found->second : Value{};
    }
    if (const std::optional<int64_t> offset = StackSlotOffset(operand)) {
      const auto found = slots_.find(stackShift_ + *offset);
      return found == slots_.end() ? Value{} : found->second;
    }
    const std::optional<uint64_t> address = StaticAddress(insn, operand);
    return address ? Value{Value::kLoadedFrom, *address} : Value{};
  }

  void Write(const std::string& operand, Value value) {
    if (const std::optional<GeneralRegister> reg = ParseGeneralRegister(operand)) {
      registers_[reg->family] = reg->whole ? value : Value{};
    } else if (const std::optional<int64_t> offset = StackSlotOffset(operand)) {
      slots_[stackShift_ + *offset] = value;
    }
  }

  bool wide_;
  int64_t stackShift_ = 0;
  std::map<std::string, Value> registers_;
  std::map<int64_t, Value> slots_;
};

}  // namespace argument_trace
