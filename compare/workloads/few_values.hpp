// Texts made of a few byte values, which no corpus is: a filter on a pattern's bytes finds a
// candidate at nearly every position of them, where a real text gives it few.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace compare {

// Their names, as the workloads and the tables name them beside the corpora.
inline constexpr std::string_view kFewValuedTexts[] = {"zero_runs", "one_letter",
                                                       "cyrillic_leads"};

// n bytes of the text of that name: runs of zero bytes between one to three other bytes of
// three values, as in an executable's padding; a line of one letter; or Cyrillic in UTF-8 of four
// letters, every other byte the lead byte 0xD0. The same bytes on every run. None for another
// name.
std::optional<std::string> FewValuedText(std::string_view name, size_t n);

}  // namespace compare
