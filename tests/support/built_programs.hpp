// The two programs of the build and the disassembler that reads them, for the tests that check
// their machine code.
//
// The programs and GNU objdump come from the build (the test target's SEARCHBENCH_PROGRAM,
// SEARCHBENCH39_PROGRAM and SEARCHBENCH_OBJDUMP). The same names in the environment override
// them, so that the same tests read other builds, the 32-bit Windows programs included.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "tests/support/child_process.hpp"

namespace built_programs {

struct BuiltProgram {
  std::string name;  // searchbench or searchbench39: also the test's parameter name
  std::string path;
};

inline std::string Objdump() {
  return child_process::EnvironmentOr("SEARCHBENCH_OBJDUMP", SEARCHBENCH_OBJDUMP);
}

inline std::vector<BuiltProgram> Both() {
  return {
      {"searchbench", child_process::EnvironmentOr("SEARCHBENCH_PROGRAM", SEARCHBENCH_PROGRAM)},
      {"searchbench39",
       child_process::EnvironmentOr("SEARCHBENCH39_PROGRAM", SEARCHBENCH39_PROGRAM)},
  };
}

// Found by argument-dependent lookup: a failing parameterised test names the file it read.
inline void PrintTo(const BuiltProgram& program, std::ostream* out) { *out << program.path; }

struct NameOf {
  template <typename ParamInfo>
  std::string operator()(const ParamInfo& info) const {
    return info.param.name;
  }
};

}  // namespace built_programs
