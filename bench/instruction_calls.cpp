// searchbench-instruction-calls: makes one of the report's calls of the project's own routines
// a given number of times, for an instruction count under callgrind (bench/instructions.sh),
// and prints what a call scans: the text positions up to the occurrence's first byte, or for
// Boyer-Moore the windows it examines, from plain models of the algorithms rather than from
// the routines themselves. The calls are the plan's own, both programs' for the case whose
// call differs between them.
//
//   searchbench-instruction-calls               lists the cases: name, routine, scanned units, unit
//   searchbench-instruction-calls CASE CALLS    makes the case's call CALLS times
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "driver/corpus.hpp"
#include "driver/harness.hpp"
#include "driver/plan.hpp"
#include "search/models/instrci_reference.hpp"
#include "search/models/work_model.hpp"
#include "util/text.hpp"

namespace {

using corpus::kHaystack;

volatile int32_t gSink;

int32_t Length(const char* text) { return static_cast<int32_t>(std::strlen(text)); }

// What a model says of a call: where the occurrence is, and how many units it takes to get there.
struct Scanned {
  int32_t found;
  int32_t units;
};

// Positions a left-to-right scan examines up to the first byte of the first occurrence of
// pattern, compared as InstrCi's mode says (mode 0 exactly).
Scanned PositionsScanned(const plan::Sought& sought) {
  const int64_t at = InstrCiReference(kHaystack, sought.pattern, sought.mode, 0);
  if (at < 0) return {-1, Length(kHaystack) + 1};
  return {static_cast<int32_t>(at), static_cast<int32_t>(at) + 1};
}

// Windows the bad-character search examines, by the model the work test holds the routine to.
Scanned WindowsExamined(const plan::Sought& sought) {
  const work_model::Work work = work_model::BoyerMooreWork(kHaystack, sought.pattern, 0);
  return {static_cast<int32_t>(work.found), static_cast<int32_t>(work.windows)};
}

// A routine of the project's own (the platform's two are not ours to count), and the model of
// what its calls scan, from what the plan says each call seeks; the listing checks that the
// model finds the occurrence where the call does.
struct Model {
  plan::Routine routine;
  const char* symbol;  // the routine's, which callgrind counts in
  const char* unit;
  Scanned (*scan)(const plan::Sought& sought);
};

const Model kModels[] = {
    {plan::Routine::kFinstr, "finstr", "byte", PositionsScanned},
    {plan::Routine::kInStringL, "InStringL", "byte", PositionsScanned},
    {plan::Routine::kInstrCi, "InstrCi", "byte", PositionsScanned},
    {plan::Routine::kBoyerMooreSearch, "BoyerMooreSearch", "window", WindowsExamined},
};

// A routine's answer as an offset into the haystack, -1 for none.
int32_t OffsetOf(int32_t offset) { return offset; }
int32_t OffsetOf(const char* found) {
  return found == nullptr ? -1 : static_cast<int32_t>(found - kHaystack);
}

struct CountedCall {
  std::string name;
  const Model* model;       // none for the length routine, which is no case of the plan
  const char* longPattern;  // of the program whose plan the call is taken from
  plan::Sought sought;
  int32_t (*answer)();  // the call's answer, as an offset
  void (*call)();
};

template <int32_t LongPatternLength, size_t Index>
void CaseCall() {
  gSink = harness::AsResult(std::get<Index>(plan::kCasesWithLongPattern<LongPatternLength>).call());
}

template <int32_t LongPatternLength, size_t Index>
int32_t CaseAnswer() {
  return OffsetOf(std::get<Index>(plan::kCasesWithLongPattern<LongPatternLength>).call());
}

const Model* ModelOf(plan::Routine routine) {
  for (const Model& model : kModels) {
    if (routine == model.routine) return &model;
  }
  return nullptr;
}

// The cases of the plan of the program whose long pattern has that length that have a model;
// for the second program only those whose call it changes, the ones that seek the long
// pattern, named with the pattern's length.
template <int32_t LongPatternLength>
void AddCases(std::vector<CountedCall>& counted, bool onlyLongPatternCases) {
  constexpr const char* kLongPattern = plan::LongPatternOfLength<LongPatternLength>();
  plan::ForEachCase<LongPatternLength>([&](auto index, const auto& row) {
    const Model* model = ModelOf(row.sought.routine);
    const bool seeksLongPattern = row.sought.pattern == kLongPattern;
    if (model == nullptr || (onlyLongPatternCases && !seeksLongPattern)) return;
    std::string name = row.name;
    if (seeksLongPattern) name += " " + std::to_string(LongPatternLength);
    counted.push_back({name, model, kLongPattern, row.sought,
                       CaseAnswer<LongPatternLength, index()>,
                       CaseCall<LongPatternLength, index()>});
  });
}

std::vector<CountedCall> AllCounted() {
  std::vector<CountedCall> counted;
  AddCases<61>(counted, false);
  AddCases<39>(counted, true);
  // Not a search case: the length routine the report's output takes every line's length
  // with, here over the whole haystack.
  counted.push_back({"StringLengthWord", nullptr, plan::kLongPattern, {}, nullptr, [] {
                       gSink = static_cast<int32_t>(StringLengthWord(kHaystack));
                     }});
  return counted;
}

// Prints the cases; fails where a model does not find what the call finds, or no case of the
// plan calls the routine a model is for.
int List(const std::vector<CountedCall>& counted) {
  int status = EXIT_SUCCESS;
  for (const Model& model : kModels) {
    bool used = false;
    for (const CountedCall& c : counted) used = used || c.model == &model;
    if (!used) {
      std::fprintf(stderr, "no case of the plan calls %s\n", model.symbol);
      status = EXIT_FAILURE;
    }
  }
  for (const CountedCall& c : counted) {
    if (c.model == nullptr) {
      std::printf("%s\t%s\t%d\tbyte\n", c.name.c_str(), c.name.c_str(), Length(kHaystack) + 1);
      continue;
    }
    plan::MeasureLengths(c.longPattern);
    const Scanned scan = c.model->scan(c.sought);
    const int32_t answer = c.answer();
    if (scan.found != answer || c.sought.occurrence != answer) {
      std::fprintf(
          stderr,
          "the model of %s finds the occurrence at %d, the plan says %d, the call finds it at %d\n",
          c.name.c_str(), scan.found, c.sought.occurrence, answer);
      status = EXIT_FAILURE;
      continue;
    }
    std::printf("%s\t%s\t%d\t%s\n", c.name.c_str(), c.model->symbol, scan.units, c.model->unit);
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<CountedCall> counted = AllCounted();
  if (argc == 1) return List(counted);
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s [CASE CALLS]\n", argv[0]);
    return 2;
  }
  char* end = nullptr;
  const long calls = std::strtol(argv[2], &end, 10);
  if (end == argv[2] || *end != '\0' || calls < 1) {
    std::fprintf(stderr, "%s: CALLS must be a whole number from 1\n", argv[0]);
    return 2;
  }
  for (const CountedCall& c : counted) {
    if (c.name != argv[1]) continue;
    plan::MeasureLengths(c.longPattern);
    for (long i = 0; i < calls; ++i) c.call();
    return 0;
  }
  std::fprintf(stderr, "no case %s\n", argv[1]);
  return 2;
}
