// Hyperscan's literal matching: a database compiled for one needle with hs_compile_lit, which
// reports only its first match, and the scratch space its scans need, allocated once with it.
#pragma once

#include <hs/hs.h>

#include <cstdint>

#include "compare/engines/traits.hpp"

namespace compare {

class HyperscanLiteral {
 public:
  // What a search answers when the database or its scratch could not be made: no offset, and
  // not the -1 of no match, so that the answer check names it.
  static constexpr int64_t kNotCompiled = -2;

  explicit HyperscanLiteral(const Search& s);
  HyperscanLiteral(const HyperscanLiteral&) = delete;
  HyperscanLiteral& operator=(const HyperscanLiteral&) = delete;
  ~HyperscanLiteral();

  int64_t operator()(const Search& s) const {
    if (scratch_ == nullptr) return kNotCompiled;
    // The scan reports where a match ends; the first one ends the scan, and a literal's start is
    // its length before that end.
    uint64_t end = 0;
    const hs_error_t scanned = hs_scan(database_, s.text, static_cast<unsigned>(s.textLength), 0,
                                       scratch_, StopAtFirst, &end);
    if (scanned == HS_SUCCESS) return -1;
    if (scanned != HS_SCAN_TERMINATED) return kNotCompiled;
    return static_cast<int64_t>(end - length_);
  }

 private:
  static int StopAtFirst(unsigned int, unsigned long long, unsigned long long to, unsigned int,
                         void* end) {
    *static_cast<uint64_t*>(end) = to;
    return 1;
  }

  hs_database_t* database_ = nullptr;
  hs_scratch_t* scratch_ = nullptr;
  uint64_t length_;
};

}  // namespace compare
