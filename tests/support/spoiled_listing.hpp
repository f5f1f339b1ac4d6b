// The self-checks of the tests that read machine code: a sound sample listing, edited into each
// way the code could be spoiled, must fail its check, each with the failure that names it.
#pragma once

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace spoiled_listing {

using Edits = std::vector<std::pair<std::string, std::string>>;

// Replaces the instruction at each address with the given text, "" removing it; the text may
// go on with further "  address:\t..." lines.
inline std::string Edited(std::string listing, const Edits& edits) {
  for (const auto& [address, replacement] : edits) {
    const std::string head = "  " + address + ":\t";
    const size_t at = listing.find(head);
    if (at == std::string::npos) throw std::logic_error("not in the sample: " + address);
    const size_t end = listing.find('\n', at) + 1;
    listing.replace(at, end - at, replacement.empty() ? "" : head + replacement + "\n");
  }
  return listing;
}

// One way of spoiling a sample. A table whose check needs more (which case, which sample)
// has rows of its own with these three fields.
struct Spoiled {
  const char* fault;
  Edits edits;
  const char* expected;  // part of the failure message
};

// Expects failuresOf(spoiled), the check's failures joined, to hold spoiled.expected for every
// row of the table.
template <typename Table, typename FailuresOf>
void ExpectEachCaught(const Table& spoiledListings, FailuresOf failuresOf) {
  for (const auto& spoiled : spoiledListings) {
    const std::string failures = failuresOf(spoiled);
    EXPECT_NE(failures.find(spoiled.expected), std::string::npos)
        << spoiled.fault << ": expected \"" << spoiled.expected << "\", got:\n"
        << failures;
  }
}

}  // namespace spoiled_listing
