// What the processor says about itself, for the record of a measurement.
#pragma once

#include <string>

namespace platform {

// The brand string of CPUID leaves 0x80000002 to 0x80000004, blanks around it removed;
// "unknown processor" where the processor has no such leaves.
std::string ProcessorBrand();

}  // namespace platform
