/*
 * Builds one needle's database, then the scratch made for it; a failure of either leaves scratch_
 * null, which each search tests before scanning.
 */
#include "compare/engines/hyperscan.hpp"

namespace compare {

HyperscanLiteral::HyperscanLiteral(const Search& s) : length_(s.patternLength) {
  hs_compile_error_t* error = nullptr;
  if (hs_compile_lit(s.pattern, HS_FLAG_SINGLEMATCH, s.patternLength, HS_MODE_BLOCK, nullptr,
                     &database_, &error) != HS_SUCCESS) {
    hs_free_compile_error(error);
    database_ = nullptr;
    return;
  }
  if (hs_alloc_scratch(database_, &scratch_) != HS_SUCCESS) scratch_ = nullptr;
}

HyperscanLiteral::~HyperscanLiteral() {
  // Either pointer may be null after a failed construction, and Hyperscan's free functions accept
  // null.
  hs_free_scratch(scratch_);
  hs_free_database(database_);
}

}  // namespace compare
