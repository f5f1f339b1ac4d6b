// The Rust memchr crate's substring search, through the small static library of memchr_crate/,
// which gives it a C ABI: the one-shot memmem::find, and a memmem::Finder built once per needle.
#pragma once

#include <cstddef>
#include <cstdint>

#include "compare/engines/traits.hpp"

extern "C" {
// Each answer is the offset of the first match, or -1 for none.
std::ptrdiff_t searchbench_memchr_find(const char* text, size_t textLength, const char* needle,
                                       size_t needleLength);
// A Finder that owns a copy of the needle; never null (the crate ends the program when it
// cannot allocate).
void* searchbench_memchr_finder(const char* needle, size_t needleLength);
std::ptrdiff_t searchbench_memchr_finder_find(const void* finder, const char* text,
                                              size_t textLength);
void searchbench_memchr_free(void* finder);
}

namespace compare {

// memmem::Finder for one needle, asked of any text.
class MemchrFinder {
 public:
  explicit MemchrFinder(const Search& s)
      : finder_(searchbench_memchr_finder(s.pattern, s.patternLength)) {}
  MemchrFinder(const MemchrFinder&) = delete;
  MemchrFinder& operator=(const MemchrFinder&) = delete;
  ~MemchrFinder() { searchbench_memchr_free(finder_); }

  int64_t operator()(const Search& s) const {
    return searchbench_memchr_finder_find(finder_, s.text, s.textLength);
  }

 private:
  void* finder_;
};

}  // namespace compare
