// What the processor is and which vector instructions this process may use on it: the record
// that every figure carries, and the choice of a vector search's path. CPUID and XGETBV only,
// so that it needs nothing from the operating system but its consent to the register state.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// CPUID's identity of the processor: figures move with it, the C library picks its routines
// by it, and two runs are comparable only when it is the same.
struct ProcessorIdentity {
  std::string vendor;  // leaf 0, e.g. "AuthenticAMD"
  uint32_t family;     // leaf 1, the base family plus the extended one where the base is 15
  uint32_t model;      // leaf 1, with the extended model where the family has it
  uint32_t stepping;
  std::string brand;  // leaves 0x80000002 to 0x80000004, blanks around it removed
};
ProcessorIdentity IdentifyProcessor();

// Family, model and stepping from the signature in leaf 1's EAX.
struct Signature {
  uint32_t family;
  uint32_t model;
  uint32_t stepping;
};
Signature DecodeSignature(uint32_t eax);

// The brand string alone; "unknown processor" where the processor has no such leaves.
std::string ProcessorBrand();

// The vector instruction sets a search may be built for, narrowest first. kAvx512 is
// AVX-512 F, BW and VL with BMI2: what a 64-byte byte compare to a mask register, its masked
// loads and the mask's bit scans need.
enum class VectorIsa { kSse2, kAvx2, kAvx512 };
inline constexpr VectorIsa kVectorIsas[] = {VectorIsa::kSse2, VectorIsa::kAvx2, VectorIsa::kAvx512};

// "sse2", "avx2", "avx512": the names SEARCHBENCH_ISA takes.
const char* IsaName(VectorIsa isa);
std::optional<VectorIsa> IsaNamed(std::string_view name);

// Whether the processor has the set and the operating system saves its registers across a
// switch (XGETBV), without which its first instruction faults even where CPUID lists it.
bool IsaUsable(VectorIsa isa);
VectorIsa WidestUsableIsa();

// The set a vector search uses: the widest usable one, capped by SEARCHBENCH_ISA in the
// environment. A cap the processor cannot meet, or a name no set has, leaves the widest usable
// set below it (or SSE2) here; VectorIsaSettingError says so for a program to refuse it.
VectorIsa VectorIsaInUse();
// "" when SEARCHBENCH_ISA is unset or names a usable set; else one line saying what is wrong.
std::string VectorIsaSettingError();

// A folder name for results of this processor and set, e.g. "amd-family26-model2-avx512".
std::string MachineId(const ProcessorIdentity& identity, VectorIsa isa);

}  // namespace platform
