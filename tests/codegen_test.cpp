// Reads the machine code of the two built programs: every case's timed loop must be the one
// the measurement protocol asks for, and the routines under test must call nothing. The
// compiler decides those loops, so a new compiler, new flags or a change to the harness can
// quietly turn a benchmark into a measurement of something else; only the built code tells.
//
// The programs and the disassembler (GNU objdump) come from the build. SEARCHBENCH_PROGRAM,
// SEARCHBENCH39_PROGRAM and SEARCHBENCH_OBJDUMP in the environment override them, so that the
// same test reads other builds, the 32-bit Windows programs included.
#include <gtest/gtest.h>
#include <sys/wait.h>  // WIFEXITED, WEXITSTATUS

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <map>
#include <optional>
#include <ostream>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "tests/child_process.hpp"

namespace {

// ---- The expectations -------------------------------------------------------------------

// One row per case, in plan order. The platform's routines may also be reached through an
// import stub or an import-table slot; the project's own must be called directly.
struct CaseExpectation {
  const char* label;
  const char* posixRoutine;
  const char* windowsRoutine;
  bool platformRoutine;
  int32_t loopCount;
};

constexpr CaseExpectation kCases[] = {
    {"crt_strstr", "strstr", "strstr", true, 10000},
    {"finstr", "finstr", "finstr", false, 10000},
    {"InStringL", "InStringL", "InStringL", false, 10000},
    {"InstrCi 1s", "InstrCi", "InstrCi", false, 10000},
    {"InstrCi 2s", "InstrCi", "InstrCi", false, 10000},
    {"InstrCi 1L", "InstrCi", "InstrCi", false, 10000},
    {"InstrCi 2L", "InstrCi", "InstrCi", false, 10000},
    {"Boyer-Moore short", "BoyerMooreSearch", "BoyerMooreSearch", false, 10000},
    {"Boyer-Moore long", "BoyerMooreSearch", "BoyerMooreSearch", false, 10000},
    {"StrStrI", "strcasestr", "StrStrIA", true, 100},
};
constexpr size_t kCaseCount = sizeof kCases / sizeof kCases[0];

constexpr const char* kRoutinesThatCallNothing[] = {
    "finstr", "InStringL", "InstrCi", "BoyerMooreSearch", "StringLengthByte", "StringLengthWord",
};

// The static variables the timed loops may touch: the harness's loop counter, the driver's
// last results (one 32-bit slot per case) and the corpus lengths the Boyer-Moore cases read.
constexpr const char* kLoopCounter = "harness::gLoopCounter";
constexpr const char* kLastResults = "(anonymous namespace)::gLastResult";
constexpr const char* kLengthVariables[] = {"plan::gHaystackLength", "plan::gShortPatternLength",
                                            "plan::gLongPatternLength"};

constexpr int kCpuidPerMeasurement = 6;
constexpr int kRdtscPerMeasurement = 4;
constexpr uint64_t kLoopAlignment = 16;

// ---- The disassembly --------------------------------------------------------------------

struct Instruction {
  uint64_t address = 0;
  std::string line;  // as objdump printed it, for messages
  std::vector<std::string> prefixes;
  std::string mnemonic;
  std::vector<std::string> operands;  // AT&T order: sources first, destination last
  std::string comment;                // what objdump adds after '#': an operand's address
  std::optional<uint64_t> target;     // of a direct branch or call
  std::string targetSymbol;
};

struct Function {
  std::string name;
  uint64_t start = 0;
  uint64_t end = 0;  // the next function's start
  std::vector<Instruction> code;

  bool Contains(uint64_t address) const { return address >= start && address < end; }
};

struct Program {
  std::string name;
  bool wide = false;  // x86-64; otherwise 32-bit x86
  bool windows = false;
  std::vector<Function> functions;
  std::multimap<std::string, uint64_t> addressOf;
  std::multimap<uint64_t, std::string> symbolsAt;

  uint64_t Address(const std::string& symbol) const {
    const auto found = addressOf.find(symbol);
    if (found == addressOf.end()) {
      throw std::runtime_error(name + ": no symbol " + symbol + " (is the program stripped?)");
    }
    return found->second;
  }
};

std::string Trim(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::optional<uint64_t> ParseHex(std::string text) {
  if (text.rfind("0x", 0) == 0) text = text.substr(2);
  if (text.empty() || text.size() > 16) return std::nullopt;
  for (char c : text) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
  }
  return std::stoull(text, nullptr, 16);
}

// Commas inside an address expression, "0x0(%rax,%rax,1)", do not separate operands.
std::vector<std::string> SplitOperands(const std::string& text) {
  std::vector<std::string> operands;
  std::string current;
  int depth = 0;
  for (char c : text) {
    if (c == '(') ++depth;
    if (c == ')') --depth;
    if (c == ',' && depth == 0) {
      operands.push_back(Trim(current));
      current.clear();
    } else {
      current += c;
    }
  }
  if (!Trim(current).empty()) operands.push_back(Trim(current));
  return operands;
}

bool IsPrefix(const std::string& token) {
  static const char* const kPrefixes[] = {
      "cs",   "ds",  "ss",   "es",   "fs",    "gs",    "data16",  "data32", "addr16",   "addr32",
      "lock", "rep", "repz", "repe", "repnz", "repne", "notrack", "bnd",    "xacquire", "xrelease"};
  if (token.rfind("rex", 0) == 0) return true;
  return std::find_if(std::begin(kPrefixes), std::end(kPrefixes),
                      [&](const char* prefix) { return token == prefix; }) != std::end(kPrefixes);
}

bool IsBranchOrCall(const std::string& mnemonic) {
  return mnemonic[0] == 'j' || mnemonic.rfind("call", 0) == 0 || mnemonic.rfind("loop", 0) == 0;
}

Instruction ParseInstruction(uint64_t address, const std::string& text) {
  Instruction insn;
  insn.address = address;
  insn.line = Trim(text);
  std::istringstream words(insn.line);
  std::string word;
  while (words >> word && IsPrefix(word)) insn.prefixes.push_back(word);
  insn.mnemonic = word;
  std::string rest;
  std::getline(words, rest);
  rest = Trim(rest);
  if (insn.mnemonic.empty()) return insn;

  // A direct branch names its target, "401040 <strstr@plt>"; the name may hold '#'.
  if (IsBranchOrCall(insn.mnemonic) && !rest.empty() &&
      std::isxdigit(static_cast<unsigned char>(rest[0]))) {
    const size_t open = rest.find('<');
    insn.target = ParseHex(Trim(rest.substr(0, open)));
    if (open != std::string::npos) {
      insn.targetSymbol = rest.substr(open + 1, rest.rfind('>') - open - 1);
    }
    insn.operands.push_back(Trim(rest.substr(0, open)));
    return insn;
  }
  const size_t hash = rest.find(" # ");
  if (hash != std::string::npos) {
    insn.comment = Trim(rest.substr(hash + 3));
    rest = rest.substr(0, hash);
  }
  insn.operands = SplitOperands(rest);
  return insn;
}

// Reads "objdump -h -t -d" of one program: its format, sections, symbols and code.
Program ParseObjdump(const std::string& name, const std::string& listing) {
  static const std::regex kFormat(R"(file format (\S+))");
  static const std::regex kSection(R"(^\s*(\d+) (\S+)\s+[0-9a-f]+\s+([0-9a-f]+)\s)");
  static const std::regex kElfSymbol(R"(^([0-9a-f]{8,16}) .{7} (\S+)\t[0-9a-f]+\s+(.*)$)");
  static const std::regex kPeSymbol(R"(^\[\s*\d+\]\(sec\s+(-?\d+)\).*\) 0x([0-9a-f]+) (.*)$)");
  static const std::regex kFunction(R"(^([0-9a-f]+) <(.*)>:$)");
  static const std::regex kCode(R"(^\s*([0-9a-f]+):\t(.*)$)");

  Program program;
  program.name = name;
  std::map<int, uint64_t> sectionAddress;  // by PE section number, counted from 1
  std::istringstream lines(listing);
  std::string line;
  bool sawFormat = false;
  while (std::getline(lines, line)) {
    std::smatch match;
    if (!sawFormat && std::regex_search(line, match, kFormat)) {
      const std::string format = match[1];
      program.wide = format.find("x86-64") != std::string::npos;
      program.windows = format.rfind("pe", 0) == 0;
      sawFormat = true;
    } else if (std::regex_search(line, match, kSection)) {
      sectionAddress[std::stoi(match[1]) + 1] = *ParseHex(match[3]);
    } else if (std::regex_match(line, match, kElfSymbol)) {
      if (match[2] == "*UND*") continue;
      std::string symbol = Trim(match[3]);
      if (symbol.rfind(".hidden ", 0) == 0) symbol = symbol.substr(8);
      const uint64_t address = *ParseHex(match[1]);
      program.addressOf.emplace(symbol, address);
      program.symbolsAt.emplace(address, symbol);
    } else if (std::regex_match(line, match, kPeSymbol)) {
      const auto section = sectionAddress.find(std::stoi(match[1]));
      if (section == sectionAddress.end()) continue;
      const uint64_t address = section->second + *ParseHex(match[2]);
      program.addressOf.emplace(match[3], address);
      program.symbolsAt.emplace(address, match[3]);
    } else if (std::regex_match(line, match, kFunction)) {
      program.functions.push_back({match[2], *ParseHex(match[1]), 0, {}});
    } else if (std::regex_match(line, match, kCode) && !program.functions.empty()) {
      program.functions.back().code.push_back(ParseInstruction(*ParseHex(match[1]), match[2]));
    }
  }
  if (!sawFormat || program.functions.empty()) {
    throw std::runtime_error(name + ": objdump printed no disassembly");
  }
  std::sort(program.functions.begin(), program.functions.end(),
            [](const Function& a, const Function& b) { return a.start < b.start; });
  for (size_t i = 0; i < program.functions.size(); ++i) {
    Function& function = program.functions[i];
    const uint64_t last = function.code.empty() ? function.start : function.code.back().address;
    function.end = i + 1 < program.functions.size()
                       ? std::max(program.functions[i + 1].start, last + 1)
                       : last + 1;
  }
  return program;
}

// Runs the tool with exactly these arguments and returns its standard output.
std::string RunTool(const std::vector<std::string>& arguments) {
  // objdump writes as it goes; a minute of silence means it is stuck.
  constexpr int kSilenceLimitMilliseconds = 60000;
  const child_process::Outcome outcome = child_process::Run(arguments, kSilenceLimitMilliseconds);
  if (!outcome.started) throw std::runtime_error("cannot run " + arguments[0]);
  if (!WIFEXITED(outcome.status) || WEXITSTATUS(outcome.status) != 0) {
    throw std::runtime_error(arguments[0] + " failed on " + arguments.back());
  }
  return outcome.output;
}

// Each program is read once per test process.
const Program& LoadProgram(const std::string& path) {
  static std::map<std::string, Program> loaded;
  auto found = loaded.find(path);
  if (found == loaded.end()) {
    const std::string objdump =
        child_process::EnvironmentOr("SEARCHBENCH_OBJDUMP", SEARCHBENCH_OBJDUMP);
    const std::string listing =
        RunTool({objdump, "-h", "-t", "-d", "-C", "--no-show-raw-insn", path});
    found = loaded.emplace(path, ParseObjdump(path, listing)).first;
  }
  return found->second;
}

// The instruction as objdump printed it, with a long branch-target name cut to its offset.
std::string Shown(const Instruction& insn) {
  std::ostringstream shown;
  shown << std::hex << insn.address << ": " << insn.line;
  constexpr size_t kLongName = 60;
  const size_t offset = insn.targetSymbol.rfind("+0x");
  if (insn.targetSymbol.size() > kLongName && offset != std::string::npos) {
    std::string line = shown.str();
    const size_t open = line.find('<');
    return line.substr(0, open + 1) + "..." + insn.targetSymbol.substr(offset) + ">";
  }
  return shown.str();
}

// ---- What an instruction is -------------------------------------------------------------

bool IsOneOf(const std::string& mnemonic, std::initializer_list<const char*> names) {
  return std::any_of(names.begin(), names.end(),
                     [&](const char* name) { return mnemonic == name; });
}

bool IsCall(const Instruction& insn) { return insn.mnemonic.rfind("call", 0) == 0; }

bool IsJump(const Instruction& insn) {
  return insn.mnemonic[0] == 'j' || insn.mnemonic.rfind("loop", 0) == 0 ||
         insn.mnemonic.rfind("ret", 0) == 0;
}

bool IsConditionalJump(const Instruction& insn) {
  return insn.mnemonic[0] == 'j' && insn.mnemonic.rfind("jmp", 0) != 0;
}

bool IsSerialisingOrTimeStamp(const Instruction& insn) {
  return IsOneOf(insn.mnemonic, {"cpuid", "rdtsc", "rdtscp", "rdpmc", "lfence", "mfence", "sfence",
                                 "serialize", "wbinvd", "invd", "wrmsr", "iret", "iretd", "iretq"});
}

bool IsRegister(const std::string& operand) {
  return operand.size() > 1 && operand[0] == '%' && operand.find('(') == std::string::npos &&
         operand.find(':') == std::string::npos;
}

bool IsImmediate(const std::string& operand) { return !operand.empty() && operand[0] == '$'; }

bool IsMemory(const std::string& operand) {
  return !operand.empty() && !IsRegister(operand) && !IsImmediate(operand);
}

// The fixed address a memory operand names: a rip-relative one through objdump's note, an
// absolute one (32-bit code) as written. Register-based operands have none.
std::optional<uint64_t> StaticAddress(const Instruction& insn, std::string operand) {
  if (!operand.empty() && operand[0] == '*') operand = operand.substr(1);
  if (operand.find("(%rip)") != std::string::npos) {
    return ParseHex(insn.comment.substr(0, insn.comment.find(' ')));
  }
  if (!IsMemory(operand) || operand.find_first_of("(%") != std::string::npos) return std::nullopt;
  return ParseHex(operand);
}

bool IsStackSlot(const std::string& operand) {
  const size_t open = operand.find('(');
  return open != std::string::npos &&
         (operand.compare(open, 5, "(%esp") == 0 || operand.compare(open, 5, "(%rsp") == 0);
}

bool IsMov(const Instruction& insn) { return IsOneOf(insn.mnemonic, {"mov", "movl", "movq"}); }

bool WritesCounter(const Instruction& insn, uint64_t counter) {
  return IsMov(insn) && insn.operands.size() == 2 &&
         StaticAddress(insn, insn.operands[1]) == counter;
}

bool DecrementsCounter(const Instruction& insn, uint64_t counter) {
  if (IsOneOf(insn.mnemonic, {"dec", "decl"}) && insn.operands.size() == 1) {
    return StaticAddress(insn, insn.operands[0]) == counter;
  }
  return IsOneOf(insn.mnemonic, {"sub", "subl"}) && insn.operands.size() == 2 &&
         insn.operands[0] == "$0x1" && StaticAddress(insn, insn.operands[1]) == counter;
}

// Padding that executes without effect: the nop forms of both widths, and the address
// computations onto the same register that 32-bit assemblers pad with.
bool DoesNothing(const Instruction& insn, bool wide) {
  for (const std::string& prefix : insn.prefixes) {
    if (!IsOneOf(prefix, {"cs", "ds", "data16"})) return false;
  }
  if (IsOneOf(insn.mnemonic, {"nop", "nopl", "nopw"})) return true;
  if (insn.mnemonic == "xchg" && insn.operands == std::vector<std::string>{"%ax", "%ax"}) {
    return true;
  }
  if (wide || insn.operands.size() != 2) return false;
  static const std::regex kSameRegisterLea(R"((?:0x0)?\((%e[a-z]{2})(?:,%eiz,1)?\))");
  std::smatch match;
  if (insn.mnemonic == "lea" && std::regex_match(insn.operands[0], match, kSameRegisterLea)) {
    return match[1] == insn.operands[1];
  }
  return insn.mnemonic == "mov" && insn.operands[0] == insn.operands[1] &&
         insn.operands[0].rfind("%e", 0) == 0;
}

bool IsArgumentRegister(const std::string& operand, bool wide) {
  if (!wide) {
    return IsOneOf(operand, {"%eax", "%ebx", "%ecx", "%edx", "%esi", "%edi", "%ebp"});
  }
  return IsOneOf(operand, {"%rdi", "%rsi", "%rdx", "%rcx", "%r8", "%r9", "%edi", "%esi", "%edx",
                           "%ecx", "%r8d", "%r9d"});
}

bool IsArgumentDestination(const std::string& operand, bool wide) {
  return IsArgumentRegister(operand, wide) || IsStackSlot(operand);
}

bool ReadsALength(const Program& program, const Instruction& insn, const std::string& operand) {
  const std::optional<uint64_t> address = StaticAddress(insn, operand);
  if (!address) return false;
  return std::any_of(std::begin(kLengthVariables), std::end(kLengthVariables),
                     [&](const char* symbol) {
                       const auto found = program.addressOf.find(symbol);
                       return found != program.addressOf.end() && found->second == *address;
                     });
}

bool IsStackAdjustment(const Instruction& insn, bool wide) {
  return !wide && IsOneOf(insn.mnemonic, {"sub", "add"}) && insn.operands.size() == 2 &&
         IsImmediate(insn.operands[0]) && insn.operands[1] == "%esp";
}

// What the timed loop may do before its call: put constants, registers and the corpus
// lengths into argument registers or stack slots.
bool PassesAnArgument(const Program& program, const Instruction& insn) {
  const std::vector<std::string>& ops = insn.operands;
  if (IsMov(insn) && ops.size() == 2) {
    const bool source =
        IsImmediate(ops[0]) || IsRegister(ops[0]) || ReadsALength(program, insn, ops[0]);
    return source && IsArgumentDestination(ops[1], program.wide);
  }
  if (IsOneOf(insn.mnemonic, {"lea", "leal", "leaq"}) && ops.size() == 2) {
    return IsArgumentRegister(ops[1], program.wide);
  }
  if (IsOneOf(insn.mnemonic, {"xor", "xorl"}) && ops.size() == 2) {
    return ops[0] == ops[1] && IsArgumentRegister(ops[1], program.wide);
  }
  if (IsOneOf(insn.mnemonic, {"push", "pushl"}) && ops.size() == 1 && !program.wide) {
    return IsImmediate(ops[0]) || IsRegister(ops[0]) || ReadsALength(program, insn, ops[0]);
  }
  return IsStackAdjustment(insn, program.wide);
}

// "finstr(int, char const*, char const*) [clone .cold]" is finstr; "strstr@plt",
// "StrStrIA@8" and the import slot "_imp__StrStrIA@8" name the platform's routines.
std::string RoutineName(std::string symbol) {
  const size_t clone = symbol.find(" [clone");
  if (clone != std::string::npos) symbol = symbol.substr(0, clone);
  if (!symbol.empty() && symbol.back() == ')') {
    int depth = 0;
    for (size_t i = symbol.size(); i-- > 0;) {
      if (symbol[i] == ')') ++depth;
      if (symbol[i] == '(' && --depth == 0) {
        symbol = symbol.substr(0, i);
        break;
      }
    }
  }
  for (const char* importSlot : {"__imp__", "__imp_", "_imp__"}) {
    if (symbol.rfind(importSlot, 0) == 0) {
      symbol = symbol.substr(std::strlen(importSlot));
      break;
    }
  }
  return symbol.substr(0, symbol.find('@'));
}

bool IsImportSlot(const std::string& symbol) {
  return symbol.rfind("__imp_", 0) == 0 || symbol.rfind("_imp__", 0) == 0 ||
         symbol.find("@GLIBC") != std::string::npos;
}

// Whether the call reaches the routine itself: directly, or for a platform routine through
// its import stub or its import-table slot. A call through a register is neither.
bool CallsRoutine(const Program& program, const Instruction& call, const std::string& routine,
                  bool platformRoutine) {
  if (call.target) {
    return call.targetSymbol.find("+0x") == std::string::npos &&
           RoutineName(call.targetSymbol) == routine;
  }
  if (!platformRoutine || call.operands.size() != 1) return false;
  const std::optional<uint64_t> slot = StaticAddress(call, call.operands[0]);
  if (!slot) return false;
  std::vector<std::string> names;
  const auto [first, last] = program.symbolsAt.equal_range(*slot);
  for (auto it = first; it != last; ++it) names.push_back(it->second);
  const size_t open = call.comment.find('<');
  if (open != std::string::npos) {
    names.push_back(call.comment.substr(open + 1, call.comment.rfind('>') - open - 1));
  }
  return std::any_of(names.begin(), names.end(), [&](const std::string& name) {
    return IsImportSlot(name) && RoutineName(name) == routine;
  });
}

// ---- The checks -------------------------------------------------------------------------

struct Loop {
  size_t head;    // index of the first instruction
  size_t branch;  // index of the branch back
};

class CaseCheck {
 public:
  CaseCheck(const Program& program, const Function& function, size_t index)
      : program_(program),
        code_(function.code),
        index_(index),
        expected_(kCases[index]),
        routine_(program.windows ? expected_.windowsRoutine : expected_.posixRoutine),
        counter_(program.Address(kLoopCounter)),
        lastResult_(program.Address(kLastResults) + 4 * index) {}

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
  void Fail(const std::string& what, const Instruction* insn = nullptr) {
    std::ostringstream message;
    message << program_.name << ", case " << index_ << " (" << expected_.label << "): " << what;
    if (insn != nullptr) message << "\n    at " << Shown(*insn);
    failures_.push_back(message.str());
  }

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
      if (!IsConditionalJump(insn) || !insn.target || *insn.target > insn.address) continue;
      const std::optional<size_t> head = IndexOf(*insn.target);
      if (!head) continue;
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
    if (!IsOneOf(branch.mnemonic, {"jne", "jnz"})) {
      Fail("the " + which + " does not end in a branch back while the counter is not zero",
           &branch);
    }
    if (loop.branch == loop.head || !DecrementsCounter(code_[loop.branch - 1], counter_)) {
      Fail("the " + which + "'s branch does not follow the decrement of " +
               std::string(kLoopCounter) + " in memory",
           &branch);
    }
  }

  void CheckEmptyLoop(const Loop& loop) {
    for (size_t i = loop.head; i + 1 < loop.branch; ++i) {
      Fail("the empty loop holds more than the decrement of the counter and the branch back",
           &code_[i]);
    }
  }

  void CheckTimedLoop(const Loop& loop) {
    std::optional<size_t> call;
    bool stored = false;
    for (size_t i = loop.head; i + 1 < loop.branch; ++i) {
      const Instruction& insn = code_[i];
      if (IsSerialisingOrTimeStamp(insn)) {
        Fail("a time-stamp or serialising instruction inside the timed loop", &insn);
      } else if (IsCall(insn)) {
        if (call) Fail("a second call in the timed loop", &insn);
        if (!CallsRoutine(program_, insn, routine_, expected_.platformRoutine)) {
          Fail("the timed loop's call does not go directly to " + routine_, &insn);
        }
        call = i;
      } else if (!call) {
        if (!PassesAnArgument(program_, insn)) {
          Fail("the timed loop does more than pass the arguments before its call", &insn);
        }
      } else if (IsMov(insn) && insn.operands.size() == 2 && insn.operands[0] == "%eax" &&
                 IsMemory(insn.operands[1])) {
        if (stored) Fail("a second result store in the timed loop", &insn);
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
    if (!call) Fail("the timed loop makes no call of " + routine_, &code_[loop.branch]);
    if (call && !stored) {
      Fail("the timed loop does not store the 32-bit result of every call", &code_[loop.branch]);
    }
  }

  // Returns the index of the CPUID before the loop.
  std::optional<size_t> CheckOnlyPaddingBefore(const Loop& loop, const std::string& which) {
    size_t i = loop.head;
    while (i > 0 && DoesNothing(code_[i - 1], program_.wide)) --i;
    if (i == 0 || code_[i - 1].mnemonic != "cpuid") {
      Fail("something other than no-ops stands between the CPUID before the " + which +
               " and its head",
           i == 0 ? &code_[loop.head] : &code_[i - 1]);
      return std::nullopt;
    }
    return i - 1;
  }

  // The serialising and time-stamp instructions in code_[from, to).
  std::vector<size_t> ProtocolReads(size_t from, size_t to) {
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
      if (IsImmediate(source) && ParseHex(source.substr(1)) != uint64_t(expected_.loopCount)) {
        Fail("the loop counter is set to something other than the loop count " +
                 std::to_string(expected_.loopCount),
             &code_[i]);
      }
    }
    if (!set) {
      Fail("the loop counter is not set between the time-stamp read and the CPUID before the " +
               which,
           &code_[to]);
    }
  }

  // cpuid; rdtsc (T0); counter := N; cpuid; padding; the empty loop.
  void CheckEmptySpanOpening(size_t cpuid) {
    size_t rdtsc = cpuid;
    while (rdtsc > 0 && !IsSerialisingOrTimeStamp(code_[rdtsc - 1])) --rdtsc;
    if (rdtsc < 2 || code_[rdtsc - 1].mnemonic != "rdtsc" || code_[rdtsc - 2].mnemonic != "cpuid") {
      Fail("the empty loop's span does not open with CPUID and then RDTSC", &code_[cpuid]);
      return;
    }
    ProtocolReads(rdtsc, cpuid);
    CheckCounterSet(rdtsc, cpuid, "empty loop");
  }

  // cpuid; rdtsc (T1); cpuid; rdtsc (T2); counter := N; cpuid; padding; the timed loop.
  void CheckBetweenLoops(const Loop& empty, size_t timedCpuid) {
    const std::vector<size_t> reads = ProtocolReads(empty.branch + 1, timedCpuid + 1);
    std::string seen;
    for (size_t i : reads) seen += " " + code_[i].mnemonic;
    if (seen != " cpuid rdtsc cpuid rdtsc cpuid" || reads[1] != reads[0] + 1 ||
        reads[3] != reads[2] + 1) {
      Fail("between the loops the serialising and time-stamp reads are" + seen +
               "; the protocol has CPUID, RDTSC, CPUID, RDTSC, then CPUID before the timed loop,"
               " each RDTSC right after its CPUID",
           &code_[empty.branch]);
      return;
    }
    CheckCounterSet(reads[3], reads[4], "timed loop");
  }

  // After the branch back only register work may come before CPUID and then RDTSC.
  void CheckTimedSpanClosing(const Loop& timed) {
    for (size_t i = timed.branch + 1; i < code_.size(); ++i) {
      const Instruction& insn = code_[i];
      if (insn.mnemonic == "cpuid") {
        if (i + 1 == code_.size() || code_[i + 1].mnemonic != "rdtsc") {
          Fail("the CPUID after the timed loop is not followed by RDTSC", &insn);
        }
        return;
      }
      const bool registerWork = !IsSerialisingOrTimeStamp(insn) && !IsCall(insn) && !IsJump(insn) &&
                                !IsOneOf(insn.mnemonic, {"push", "pop"}) &&
                                !insn.operands.empty() && IsRegister(insn.operands.back());
      if (!registerWork) {
        Fail("the timed loop is not closed by CPUID and then RDTSC", &insn);
        return;
      }
    }
    Fail("nothing closes the timed loop", &code_[timed.branch]);
  }

  const Program& program_;
  const std::vector<Instruction>& code_;
  size_t index_;
  const CaseExpectation& expected_;
  std::string routine_;
  uint64_t counter_;
  uint64_t lastResult_;
  std::vector<std::string> failures_;
};

std::vector<std::string> CheckCase(const Program& program, const Function& function, size_t index) {
  return CaseCheck(program, function, index).Run();
}

std::vector<std::string> CheckEveryCase(const Program& program) {
  static const std::regex kRunCase(R"(RunCase<(\d+)u)");
  std::vector<std::string> failures;
  std::vector<int> found(kCaseCount, 0);
  for (const Function& function : program.functions) {
    std::smatch match;
    if (!std::regex_search(function.name, match, kRunCase)) continue;
    const size_t index = std::stoul(match[1]);
    if (index >= kCaseCount) {
      failures.push_back(program.name + ": a case beyond the plan, " + function.name);
      continue;
    }
    ++found[index];
    const std::vector<std::string> more = CheckCase(program, function, index);
    failures.insert(failures.end(), more.begin(), more.end());
  }
  for (size_t index = 0; index < kCaseCount; ++index) {
    if (found[index] == 0) {
      failures.push_back(program.name + ": no function RunCase<" + std::to_string(index) +
                         "> measures case " + kCases[index].label);
    }
  }
  return failures;
}

// A routine, with the parts a compiler splits off it, may branch only within itself.
std::vector<std::string> CheckRoutineCallsNothing(const Program& program,
                                                  const std::string& routine) {
  std::vector<const Function*> parts;
  for (const Function& function : program.functions) {
    if (RoutineName(function.name) == routine) parts.push_back(&function);
  }
  if (parts.empty()) return {program.name + ": no function " + routine};
  const auto inside = [&](uint64_t address) {
    return std::any_of(parts.begin(), parts.end(),
                       [&](const Function* part) { return part->Contains(address); });
  };
  std::vector<std::string> failures;
  for (const Function* part : parts) {
    for (const Instruction& insn : part->code) {
      if (!IsCall(insn) && !IsJump(insn)) continue;
      if (insn.mnemonic.rfind("ret", 0) == 0) continue;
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

std::string Join(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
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
  const std::vector<std::string> failures = CheckEveryCase(LoadProgram(GetParam().path));
  EXPECT_TRUE(failures.empty()) << GetParam().path << "\n" << Join(failures);
}

TEST_P(GeneratedCode, SearchAndLengthRoutinesCallNothing) {
  const Program& program = LoadProgram(GetParam().path);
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
