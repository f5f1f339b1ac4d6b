/*
 * Gets pages that end at a guard page from the platform and copies the text in right-aligned, or
 * throws.
 */
#include "compare/workloads/page_end.hpp"

#include <cstring>
#include <stdexcept>

#include "platform/platform.hpp"

namespace compare {

const char* PlacedAtPageEnd(std::string_view text) {
  size_t length = 0;
  char* pages = platform::PagesBeforeGuardPage(text.size() + 1, length);
  if (pages == nullptr) {
    throw std::runtime_error(std::string("no pages before an inaccessible one for a text of ") +
                             std::to_string(text.size()) + " bytes: " +
                             platform::ErrorText(platform::LastError()));
  }
  // If length comes back as 4096, a 256-byte text starts at offset 3839 and its zero lands at
  // 4095.
  char* start = pages + length - text.size() - 1;
  std::memcpy(start, text.data(), text.size());
  start[text.size()] = '\0';
  return start;
}

}  // namespace compare
