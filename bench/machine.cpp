// searchbench-machine: the processor this runs on and the vector instructions a search may use
// here, one key=value a line, for the scripts that name their figures' machine. Exits with
// status 1 and one line when SEARCHBENCH_ISA asks for a set the machine lacks.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/processor.hpp"

int main() {
  using namespace platform;
  if (const std::string wrong = VectorIsaSettingError(); !wrong.empty()) {
    std::fprintf(stderr, "searchbench-machine: %s\n", wrong.c_str());
    return EXIT_FAILURE;
  }
  const ProcessorIdentity identity = IdentifyProcessor();
  std::string usable;
  for (const VectorIsa isa : kVectorIsas) {
    if (!IsaUsable(isa)) continue;
    if (!usable.empty()) usable += ' ';
    usable += IsaName(isa);
  }
  std::printf(
      "vendor=%s\nfamily=%u\nmodel=%u\nstepping=%u\nbrand=%s\nusable=%s\nwidest=%s\n"
      "vector_isa=%s\nid=%s\n",
      identity.vendor.c_str(), identity.family, identity.model, identity.stepping,
      identity.brand.c_str(), usable.c_str(), IsaName(WidestUsableIsa()), IsaName(VectorIsaInUse()),
      MachineId(identity, WidestUsableIsa()).c_str());
  return std::fflush(stdout) == 0 && !std::ferror(stdout) ? EXIT_SUCCESS : EXIT_FAILURE;
}
