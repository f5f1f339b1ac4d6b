#include "platform/processor.hpp"

#include <cpuid.h>  // __get_cpuid: the compiler checks the highest leaf before asking for one

#include <cstdint>
#include <cstring>

namespace platform {

std::string ProcessorBrand() {
  // Three leaves of four registers, 16 bytes each, padded with zero bytes.
  char brand[3 * 16 + 1] = {};
  for (uint32_t leaf = 0; leaf < 3; ++leaf) {
    uint32_t registers[4];
    if (__get_cpuid(0x80000002 + leaf, &registers[0], &registers[1], &registers[2],
                    &registers[3]) == 0) {
      return "unknown processor";
    }
    std::memcpy(brand + 16 * leaf, registers, sizeof registers);
  }
  std::string text(brand);
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "unknown processor";
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

}  // namespace platform
