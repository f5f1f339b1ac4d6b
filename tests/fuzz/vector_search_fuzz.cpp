// VectorSearch and every instruction set's path this processor has, against the C library's
// memmem over byte arrays, zeros included. The input is the pattern's length (one byte), the
// pattern, a byte that says how long a text to make and where to put it, and the text's
// bytes: repeated, with a few of them changed, up to 192 KiB, so that the opening hands over,
// the stages hand over and back, and the plan is taken from a sample of the text, which a
// fuzzer's few kilobytes would never reach. Text and pattern lie right before an inaccessible
// page, or the text right after one.
#include <string.h>  // memmem, a GNU extension of the C library

#include <cstddef>
#include <cstdint>
#include <string>

#include "tests/fuzz/fuzz_input.hpp"
#include "tests/support/guarded_buffer.hpp"
#include "tests/support/vector_paths.hpp"
#include "vector_search/all/plan.hpp"
#include "vector_search/vector_search.hpp"

namespace {

constexpr size_t kLongest = 192 << 10;

// The text the input describes: its bytes repeated up to length, every 4099th byte from the
// first moved by one, so that a repetition does not repeat exactly.
std::string Made(const std::string& bytes, size_t length) {
  std::string text;
  if (bytes.empty()) return text;
  while (text.size() < length) text += bytes;
  text.resize(length);
  for (size_t at = bytes.size(); at < text.size(); at += 4099) ++text[at];
  return text;
}

void Check(const char* what, const char* found, const char* text, const std::string& made,
           const std::string& pattern, const char* expected) {
  if (found == expected) return;
  fuzz::Disagree(what,
                 std::string(what) + " on a text of " + std::to_string(made.size()) +
                     " bytes, pattern " + fuzz::Spelled(pattern),
                 found == nullptr ? -1 : found - text, expected == nullptr ? -1 : expected - text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static GuardedBuffer textPages(kLongest / 4096 + 1);
  static GuardedBuffer patternPage;
  fuzz::FuzzInput input(data, size);
  const std::string pattern = input.Bytes(input.Byte());
  const uint8_t shape = input.Byte();
  const std::string bytes = input.Bytes(fuzz::kMaxText);
  // Mostly short texts, as the fuzzer makes them; one input in eight long.
  const size_t length = (shape & 7) == 7 ? kLongest * (shape >> 3) / 31 : bytes.size();
  const std::string made = length == bytes.size() ? bytes : Made(bytes, length);
  const char* text = textPages.Place(made.data(), made.size(), (shape & 8) == 0);
  const char* placedPattern = patternPage.PlaceAtEnd(pattern.data(), pattern.size());
  const auto* expected =
      static_cast<const char*>(memmem(text, made.size(), placedPattern, pattern.size()));

  Check("VectorSearch", VectorSearch(text, made.size(), placedPattern, pattern.size()), text, made,
        pattern, expected);
  if (pattern.empty() || pattern.size() > made.size()) return 0;
  const vector_search::Plan plan = pattern.size() >= 2
                                       ? vector_search::PlanFor(placedPattern, pattern.size())
                                       : vector_search::Plan{};
  for (const VectorPath& path : kVectorPaths) {
    static const bool usable[] = {platform::IsaUsable(kVectorPaths[0].isa),
                                  platform::IsaUsable(kVectorPaths[1].isa),
                                  platform::IsaUsable(kVectorPaths[2].isa)};
    if (!usable[&path - kVectorPaths]) continue;
    Check(path.name, path.Search(text, made.size(), placedPattern, pattern.size()), text, made,
          pattern, expected);
    Check(path.name, path.Find(text, made.size(), placedPattern, pattern.size(), nullptr), text,
          made, pattern, expected);
    if (pattern.size() < 2) continue;
    Check(path.name, path.Find(text, made.size(), placedPattern, pattern.size(), &plan), text, made,
          pattern, expected);
    if (made.size() - pattern.size() + 1 >= path.PlannedPositions()) {
      Check(path.name, path.PlannedStages(text, made.size(), plan), text, made, pattern, expected);
    }
  }
  return 0;
}
