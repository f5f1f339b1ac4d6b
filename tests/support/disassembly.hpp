// Reads GNU objdump's listing of a built program (its format, sections, symbols and code) into
// functions and instructions, and names what an instruction is, so that a test can check the
// machine code the compiler made: the timed loops, the routines' hot loops, what they call.
#pragma once

#include <sys/wait.h>  // WIFEXITED, WEXITSTATUS

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/child_process.hpp"

namespace disassembly {

// ---- What objdump printed -----------------------------------------------------------

struct Instruction {
  uint64_t address = 0;
  std::string line;  // as objdump printed it, for messages
  std::vector<std::string> prefixes;
  std::string mnemonic;
  std::vector<std::string> operands;  // AT&T order: sources first, destination last
  std::string comment;                // what objdump adds after '#': an operand's address
  // Empty for an indirect branch such as "call *%rax", whose operand does not begin with a hex
  // digit.
  std::optional<uint64_t> target;     // of a direct branch or call
  std::string targetSymbol;
};

// The range is half-open. ParseObjdump leaves end at 0 until the whole listing is read, so
// Contains is false for any address before then.
struct Function {
  std::string name;
  uint64_t start = 0;
  uint64_t end = 0;  // the next function's start
  std::vector<Instruction> code;

  bool Contains(uint64_t address) const { return address >= start && address < end; }
};

// Both symbol maps are multimaps because one name can stand at several addresses and one address
// can carry several names.
struct Program {
  std::string name;
  bool wide = false;  // x86-64; otherwise 32-bit x86
  bool windows = false;
  std::vector<Function> functions;
  std::multimap<std::string, uint64_t> addressOf;
  std::multimap<uint64_t, std::string> symbolsAt;

  uint64_t Address(const std::string& symbol) const {
    // For a name with several addresses this gives one of them, with no promise which.
    const auto found = addressOf.find(symbol);
    if (found == addressOf.end()) {
      throw std::runtime_error(name + ": no symbol " + symbol + " (is the program stripped?)");
    }
    return found->second;
  }
};

inline std::string Trim(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t");
  // Text with nothing but spaces and tabs must leave here, since substr throws when its start is
  // npos.
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The whole text has to be hex digits after an optional "0x", so a sign or a trailing "(%esp)"
// gives nullopt rather than a partial number.
inline std::optional<uint64_t> ParseHex(std::string text) {
  if (text.rfind("0x", 0) == 0) text = text.substr(2);
  // Sixteen digits are exactly 64 bits, so stoull below can neither overflow nor meet an empty
  // string.
  if (text.empty() || text.size() > 16) return std::nullopt;
  for (char c : text) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
  }
  return std::stoull(text, nullptr, 16);
}

// Commas inside an address expression, "0x0(%rax,%rax,1)", do not separate operands.
inline std::vector<std::string> SplitOperands(const std::string& text) {
  // In "%eax,0x8(%rsp,%rcx,4)" the first comma is at depth 0 and ends "%eax"; the other two are at
  // depth 1 and stay in the second operand.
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
  // The last operand has no comma after it. Blank text adds nothing, so an instruction without
  // operands gets an empty list.
  if (!Trim(current).empty()) operands.push_back(Trim(current));
  return operands;
}

inline bool IsPrefix(const std::string& token) {
  static const char* const kPrefixes[] = {
      "cs",   "ds",  "ss",   "es",   "fs",    "gs",    "data16",  "data32", "addr16",   "addr32",
      "lock", "rep", "repz", "repe", "repnz", "repne", "notrack", "bnd",    "xacquire", "xrelease"};
  // REX prefixes come in many spellings, such as "rex.W" and "rex.WRXB", so the beginning is
  // enough.
  if (token.rfind("rex", 0) == 0) return true;
  return std::find_if(std::begin(kPrefixes), std::end(kPrefixes),
                      [&](const char* prefix) { return token == prefix; }) != std::end(kPrefixes);
}

inline bool IsBranchOrCall(const std::string& mnemonic) {
  return mnemonic[0] == 'j' || mnemonic.rfind("call", 0) == 0 || mnemonic.rfind("loop", 0) == 0;
}

inline Instruction ParseInstruction(uint64_t address, const std::string& text) {
  Instruction insn;
  insn.address = address;
  insn.line = Trim(text);
  std::istringstream words(insn.line);
  std::string word;
  while (words >> word && IsPrefix(word)) insn.prefixes.push_back(word);
  // The loop stops at the first word that is not a prefix: "lock cmpxchg %ecx,(%rdx)" gives the
  // prefix "lock" and the mnemonic "cmpxchg". Blank text leaves the mnemonic empty.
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
      // The name runs to the last '>' because a demangled name can hold its own:
      // "<std::vector<int>::size()+0x10>" gives "std::vector<int>::size()+0x10".
      insn.targetSymbol = rest.substr(open + 1, rest.rfind('>') - open - 1);
    }
    insn.operands.push_back(Trim(rest.substr(0, open)));
    return insn;
  }
  // The note is cut off before the operands are split, or it would become part of the last one.
  // "0x2ee4(%rip),%rax # 404010 <counter>" leaves the comment "404010 <counter>", which
  // StaticAddress reads.
  const size_t hash = rest.find(" # ");
  if (hash != std::string::npos) {
    insn.comment = Trim(rest.substr(hash + 3));
    rest = rest.substr(0, hash);
  }
  insn.operands = SplitOperands(rest);
  return insn;
}

// Reads "objdump -h -t -d" of one program: its format, sections, symbols and code.
inline Program ParseObjdump(const std::string& name, const std::string& listing) {
  static const std::regex kFormat(R"(file format (\S+))");
  // Group 3 is the section's address, the second hex column; the first is its size.
  static const std::regex kSection(R"(^\s*(\d+) (\S+)\s+[0-9a-f]+\s+([0-9a-f]+)\s)");
  // The seven characters after the address are the flag columns; group 2 is the section and group
  // 3 the name, after the size.
  static const std::regex kElfSymbol(R"(^([0-9a-f]{8,16}) .{7} (\S+)\t[0-9a-f]+\s+(.*)$)");
  // Group 1 is the section number, which may be negative, and group 2 an offset within that
  // section, not an address.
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
      // "pei-x86-64" sets both flags and "elf32-i386" neither.
      program.wide = format.find("x86-64") != std::string::npos;
      program.windows = format.rfind("pe", 0) == 0;
      sawFormat = true;
    } else if (std::regex_search(line, match, kSection)) {
      // objdump's section table counts from 0 but PE symbols count sections from 1, hence the + 1.
      // The table must come before the symbols, which look their section up here.
      sectionAddress[std::stoi(match[1]) + 1] = *ParseHex(match[3]);
    } else if (std::regex_match(line, match, kElfSymbol)) {
      // An undefined symbol is only a reference and has no address in this program.
      if (match[2] == "*UND*") continue;
      std::string symbol = Trim(match[3]);
      if (symbol.rfind(".hidden ", 0) == 0) symbol = symbol.substr(8);
      const uint64_t address = *ParseHex(match[1]);
      program.addressOf.emplace(symbol, address);
      program.symbolsAt.emplace(address, symbol);
    } else if (std::regex_match(line, match, kPeSymbol)) {
      const auto section = sectionAddress.find(std::stoi(match[1]));
      // Undefined, absolute and debugging symbols have section numbers of 0 or below, which are
      // never in the map.
      if (section == sectionAddress.end()) continue;
      // With the section at 0x401000, a symbol value of 0x20 becomes 0x401020.
      const uint64_t address = section->second + *ParseHex(match[2]);
      program.addressOf.emplace(match[3], address);
      program.symbolsAt.emplace(address, match[3]);
    } else if (std::regex_match(line, match, kFunction)) {
      program.functions.push_back({match[2], *ParseHex(match[1]), 0, {}});
    } else if (std::regex_match(line, match, kCode) && !program.functions.empty()) {
      // Code belongs to the latest function header, so the functions must stay in listing order
      // until the loop is done.
      program.functions.back().code.push_back(ParseInstruction(*ParseHex(match[1]), match[2]));
    }
  }
  if (!sawFormat || program.functions.empty()) {
    throw std::runtime_error(name + ": objdump printed no disassembly");
  }
  // Sections need not be listed by address, and the ends below are taken from the next function in
  // address order.
  std::sort(program.functions.begin(), program.functions.end(),
            [](const Function& a, const Function& b) { return a.start < b.start; });
  for (size_t i = 0; i < program.functions.size(); ++i) {
    Function& function = program.functions[i];
    const uint64_t last = function.code.empty() ? function.start : function.code.back().address;
    // The end always lies past the address of the function's last instruction, even when the next
    // header has the same start. The final function has no successor: with its last instruction at
    // 0x401123 it ends at 0x401124.
    function.end = i + 1 < program.functions.size()
                       ? std::max(program.functions[i + 1].start, last + 1)
                       : last + 1;
  }
  return program;
}

// Runs the tool with exactly these arguments and returns its standard output.
inline std::string RunTool(const std::vector<std::string>& arguments) {
  // objdump writes as it goes; a minute of silence means it is stuck.
  constexpr int kSilenceLimitMilliseconds = 60000;
  const child_process::Outcome outcome = child_process::Run(arguments, kSilenceLimitMilliseconds);
  if (!outcome.started) throw std::runtime_error("cannot run " + arguments[0]);
  // A tool killed for its silence did not exit normally, so it throws here instead of passing on a
  // cut-off listing.
  if (!WIFEXITED(outcome.status) || WEXITSTATUS(outcome.status) != 0) {
    throw std::runtime_error(arguments[0] + " failed on " + arguments.back());
  }
  return outcome.output;
}

// Each program is read once per test process.
inline const Program& LoadProgram(const std::string& objdump, const std::string& path) {
  // Keyed by path alone, so a later call with another objdump gets the first result. The returned
  // reference stays valid, as a std::map does not move its elements; a load that throws stores
  // nothing.
  static std::map<std::string, Program> loaded;
  auto found = loaded.find(path);
  if (found == loaded.end()) {
    const std::string listing =
        RunTool({objdump, "-h", "-t", "-d", "-C", "--no-show-raw-insn", path});
    found = loaded.emplace(path, ParseObjdump(path, listing)).first;
  }
  return found->second;
}

// The instruction as objdump printed it, with a long branch-target name cut to its offset.
inline std::string Shown(const Instruction& insn) {
  std::ostringstream shown;
  shown << std::hex << insn.address << ": " << insn.line;
  constexpr size_t kLongName = 60;
  const size_t offset = insn.targetSymbol.rfind("+0x");
  if (insn.targetSymbol.size() > kLongName && offset != std::string::npos) {
    std::string line = shown.str();
    const size_t open = line.find('<');
    // The result looks like "401040: jne 401020 <...+0x12>", which keeps the target address and
    // the offset.
    return line.substr(0, open + 1) + "..." + insn.targetSymbol.substr(offset) + ">";
  }
  return shown.str();
}

// ---- What an instruction is ---------------------------------------------------------

inline bool IsOneOf(const std::string& mnemonic, std::initializer_list<const char*> names) {
  return std::any_of(names.begin(), names.end(),
                     [&](const char* name) { return mnemonic == name; });
}

inline bool IsCall(const Instruction& insn) { return insn.mnemonic.rfind("call", 0) == 0; }

inline bool IsJump(const Instruction& insn) {
  // A return counts too, also one written "repz ret", since the prefix was split off. Calls do not
  // count.
  return insn.mnemonic[0] == 'j' || insn.mnemonic.rfind("loop", 0) == 0 ||
         insn.mnemonic.rfind("ret", 0) == 0;
}

inline bool IsConditionalJump(const Instruction& insn) {
  // The loop instructions are left out here, although IsJump includes them.
  return insn.mnemonic[0] == 'j' && insn.mnemonic.rfind("jmp", 0) != 0;
}

inline bool IsSerialisingOrTimeStamp(const Instruction& insn) {
  // Wider than the architecture's serialising instructions: fences and counter reads count as
  // well.
  return IsOneOf(insn.mnemonic, {"cpuid", "rdtsc", "rdtscp", "rdpmc", "lfence", "mfence", "sfence",
                                 "serialize", "wbinvd", "invd", "wrmsr", "iret", "iretd", "iretq"});
}

inline bool IsRegister(const std::string& operand) {
  // The colon rules out segment operands such as "%fs:0x28", which are memory.
  return operand.size() > 1 && operand[0] == '%' && operand.find('(') == std::string::npos &&
         operand.find(':') == std::string::npos;
}

inline bool IsImmediate(const std::string& operand) {
  return !operand.empty() && operand[0] == '$';
}

inline bool IsMemory(const std::string& operand) {
  // Whatever is neither register nor immediate, so the bare target of a direct branch counts too.
  return !operand.empty() && !IsRegister(operand) && !IsImmediate(operand);
}

// The fixed address a memory operand names: a rip-relative one through objdump's note, an
// absolute one (32-bit code) as written. Register-based operands have none.
inline std::optional<uint64_t> StaticAddress(const Instruction& insn, std::string operand) {
  // The '*' marks the operand of an indirect branch, as in "call *0x404018(%rip)".
  if (!operand.empty() && operand[0] == '*') operand = operand.substr(1);
  if (operand.find("(%rip)") != std::string::npos) {
    // Only the note's first word is the address. Without a note the text is empty and ParseHex
    // gives nullopt.
    return ParseHex(insn.comment.substr(0, insn.comment.find(' ')));
  }
  if (!IsMemory(operand) || operand.find_first_of("(%") != std::string::npos) return std::nullopt;
  return ParseHex(operand);
}

inline bool IsStackSlot(const std::string& operand) {
  const size_t open = operand.find('(');
  // Comparing five characters without the closing bracket also accepts indexed slots such as
  // "(%esp,%eax,4)".
  return open != std::string::npos &&
         (operand.compare(open, 5, "(%esp") == 0 || operand.compare(open, 5, "(%rsp") == 0);
}

inline bool IsMov(const Instruction& insn) {
  return IsOneOf(insn.mnemonic, {"mov", "movl", "movq"});
}

// Padding that executes without effect: the nop forms of both widths, and the address
// computations onto the same register that 32-bit assemblers pad with.
inline bool DoesNothing(const Instruction& insn, bool wide) {
  for (const std::string& prefix : insn.prefixes) {
    if (!IsOneOf(prefix, {"cs", "ds", "data16"})) return false;
  }
  if (IsOneOf(insn.mnemonic, {"nop", "nopl", "nopw"})) return true;
  if (insn.mnemonic == "xchg" && insn.operands == std::vector<std::string>{"%ax", "%ax"}) {
    return true;
  }
  // In 64-bit code a 32-bit write clears the register's high half, so "mov %eax,%eax" has an
  // effect there and is not padding.
  if (wide || insn.operands.size() != 2) return false;
  // Matches "0x0(%esi,%eiz,1)", where %eiz stands for no index; it is padding only if the
  // destination is %esi as well.
  static const std::regex kSameRegisterLea(R"((?:0x0)?\((%e[a-z]{2})(?:,%eiz,1)?\))");
  std::smatch match;
  if (insn.mnemonic == "lea" && std::regex_match(insn.operands[0], match, kSameRegisterLea)) {
    return match[1] == insn.operands[1];
  }
  return insn.mnemonic == "mov" && insn.operands[0] == insn.operands[1] &&
         insn.operands[0].rfind("%e", 0) == 0;
}

inline bool IsStackAdjustment(const Instruction& insn, bool wide) {
  return !wide && IsOneOf(insn.mnemonic, {"sub", "add"}) && insn.operands.size() == 2 &&
         IsImmediate(insn.operands[0]) && insn.operands[1] == "%esp";
}

// ---- Symbols ------------------------------------------------------------------------

// "finstr(int, char const*, char const*) [clone .cold]" is finstr; "strstr@plt",
// "StrStrIA@8" and the import slot "_imp__StrStrIA@8" name the platform's routines.
inline std::string RoutineName(std::string symbol) {
  // The clone suffix goes first, so that the parameter list's ')' is the last character for the
  // next step.
  const size_t clone = symbol.find(" [clone");
  if (clone != std::string::npos) symbol = symbol.substr(0, clone);
  if (!symbol.empty() && symbol.back() == ')') {
    int depth = 0;
    // Scanning back to the partner of the last ')' removes only the parameter list:
    // "operator()(int)" becomes "operator()", and "f(void (*)(int))" becomes "f".
    for (size_t i = symbol.size(); i-- > 0;) {
      if (symbol[i] == ')') ++depth;
      if (symbol[i] == '(' && --depth == 0) {
        symbol = symbol.substr(0, i);
        break;
      }
    }
  }
  // The longest spelling comes first; with "__imp_" ahead, "__imp__StrStrIA@8" would keep an
  // underscore.
  for (const char* importSlot : {"__imp__", "__imp_", "_imp__"}) {
    if (symbol.rfind(importSlot, 0) == 0) {
      symbol = symbol.substr(std::strlen(importSlot));
      break;
    }
  }
  return symbol.substr(0, symbol.find('@'));
}

inline bool IsImportSlot(const std::string& symbol) {
  // Takes the symbol as listed, before RoutineName, which strips the very marks looked for here.
  return symbol.rfind("__imp_", 0) == 0 || symbol.rfind("_imp__", 0) == 0 ||
         symbol.find("@GLIBC") != std::string::npos;
}

inline std::string Join(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

}  // namespace disassembly
