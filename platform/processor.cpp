#include "platform/processor.hpp"

#include <cpuid.h>  // __get_cpuid_count: the compiler checks the highest leaf before asking for one

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "util/shown_text.hpp"

namespace platform {
namespace {

struct Registers {
  uint32_t eax = 0, ebx = 0, ecx = 0, edx = 0;
};

// All zero for a leaf the processor does not have.
Registers Cpuid(uint32_t leaf, uint32_t subleaf = 0) {
  Registers r;
  if (__get_cpuid_count(leaf, subleaf, &r.eax, &r.ebx, &r.ecx, &r.edx) == 0) return Registers{};
  return r;
}

constexpr bool Bit(uint32_t word, int bit) { return (word >> bit & 1) != 0; }

// XCR0, the register state the operating system saves. Inline assembly because the intrinsic
// needs the whole source built with -mxsave, which the SSE2 paths must not be.
uint64_t ExtendedControlRegister() {
  uint32_t low;
  uint32_t high;
  asm volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
  return uint64_t{high} << 32 | low;
}

struct Usable {
  bool avx2;
  bool avx512;
};

Usable ReadUsable() {
  const Registers one = Cpuid(1);
  // OSXSAVE: XGETBV may be executed; without it no state beyond SSE is saved.
  if (!Bit(one.ecx, 27) || !Bit(one.ecx, 28)) return {false, false};
  const uint64_t xcr0 = ExtendedControlRegister();
  const bool ymmSaved = (xcr0 & 0x6) == 0x6;    // SSE and AVX state
  const bool zmmSaved = (xcr0 & 0xE6) == 0xE6;  // and the opmask, upper ZMM and ZMM16-31
  const Registers seven = Cpuid(7);
  const bool avx2 = ymmSaved && Bit(seven.ebx, 5);
  const bool bmi = Bit(seven.ebx, 3) && Bit(seven.ebx, 8);
  const bool avx512 = avx2 && bmi && zmmSaved && Bit(seven.ebx, 16) /* F */ &&
                      Bit(seven.ebx, 30) /* BW */ && Bit(seven.ebx, 31) /* VL */;
  return {avx2, avx512};
}

const Usable& Usability() {
  static const Usable usable = ReadUsable();
  return usable;
}

std::optional<VectorIsa> Setting() {
  const char* value = std::getenv("SEARCHBENCH_ISA");
  if (value == nullptr || *value == '\0') return std::nullopt;
  return IsaNamed(value);
}

}  // namespace

ProcessorIdentity IdentifyProcessor() {
  ProcessorIdentity identity{};
  const Registers zero = Cpuid(0);
  char vendor[13] = {};
  std::memcpy(vendor, &zero.ebx, 4);
  std::memcpy(vendor + 4, &zero.edx, 4);
  std::memcpy(vendor + 8, &zero.ecx, 4);
  identity.vendor = vendor[0] != '\0' ? vendor : "unknown";
  const Signature signature = DecodeSignature(Cpuid(1).eax);
  identity.family = signature.family;
  identity.model = signature.model;
  identity.stepping = signature.stepping;
  identity.brand = ProcessorBrand();
  return identity;
}

Signature DecodeSignature(uint32_t eax) {
  const uint32_t baseFamily = eax >> 8 & 0xF;
  const uint32_t baseModel = eax >> 4 & 0xF;
  // The extended fields count only where the base family says so.
  return {baseFamily == 0xF ? baseFamily + (eax >> 20 & 0xFF) : baseFamily,
          baseFamily == 0x6 || baseFamily == 0xF ? (eax >> 16 & 0xF) << 4 | baseModel : baseModel,
          eax & 0xF};
}

std::string ProcessorBrand() {
  // Three leaves of four registers, 16 bytes each, padded with zero bytes.
  char brand[3 * 16 + 1] = {};
  if (Cpuid(0x80000000).eax < 0x80000004) return "unknown processor";
  for (uint32_t leaf = 0; leaf < 3; ++leaf) {
    const Registers r = Cpuid(0x80000002 + leaf);
    const uint32_t words[4] = {r.eax, r.ebx, r.ecx, r.edx};
    std::memcpy(brand + 16 * leaf, words, sizeof words);
  }
  std::string text(brand);
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "unknown processor";
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

const char* IsaName(VectorIsa isa) {
  switch (isa) {
    case VectorIsa::kAvx512:
      return "avx512";
    case VectorIsa::kAvx2:
      return "avx2";
    case VectorIsa::kSse2:
      break;
  }
  return "sse2";
}

std::optional<VectorIsa> IsaNamed(std::string_view name) {
  for (const VectorIsa isa : kVectorIsas) {
    if (name == IsaName(isa)) return isa;
  }
  return std::nullopt;
}

bool IsaUsable(VectorIsa isa) {
  switch (isa) {
    case VectorIsa::kAvx512:
      return Usability().avx512;
    case VectorIsa::kAvx2:
      return Usability().avx2;
    case VectorIsa::kSse2:
      break;
  }
  // Every x86-64 processor has it, and the 32-bit build asks for it.
  return true;
}

VectorIsa WidestUsableIsa() {
  if (IsaUsable(VectorIsa::kAvx512)) return VectorIsa::kAvx512;
  if (IsaUsable(VectorIsa::kAvx2)) return VectorIsa::kAvx2;
  return VectorIsa::kSse2;
}

VectorIsa VectorIsaInUse() {
  const VectorIsa widest = WidestUsableIsa();
  const std::optional<VectorIsa> cap = Setting();
  if (!cap) return widest;
  VectorIsa chosen = VectorIsa::kSse2;
  for (const VectorIsa isa : kVectorIsas) {
    if (isa <= *cap && IsaUsable(isa)) chosen = isa;
  }
  return chosen;
}

std::string VectorIsaSettingError() {
  const char* value = std::getenv("SEARCHBENCH_ISA");
  if (value == nullptr || *value == '\0') return "";
  const std::optional<VectorIsa> isa = IsaNamed(value);
  if (!isa) {
    return "SEARCHBENCH_ISA must be sse2, avx2 or avx512, not " + shown_text::Quoted(value);
  }
  if (!IsaUsable(*isa)) {
    return "SEARCHBENCH_ISA=" + std::string(IsaName(*isa)) + ", but this processor (" +
           ProcessorBrand() +
           ") or its operating system does not offer it; the widest it offers is " +
           IsaName(WidestUsableIsa());
  }
  return "";
}

std::string MachineId(const ProcessorIdentity& identity, VectorIsa isa) {
  std::string vendor = identity.vendor;
  if (vendor == "AuthenticAMD") vendor = "amd";
  if (vendor == "GenuineIntel") vendor = "intel";
  std::string name;
  for (const char c : vendor) {
    if (std::isalnum(static_cast<unsigned char>(c))) {
      name += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
  }
  return name + "-family" + std::to_string(identity.family) + "-model" +
         std::to_string(identity.model) + "-" + IsaName(isa);
}

}  // namespace platform
