// The median of repeated measurements, one rule for the tools that time: the middle value, the
// upper of the two of an even count, so that the figure is one that was measured.
#pragma once

#include <algorithm>
#include <vector>

namespace median {

// values must not be empty.
template <typename Value>
Value Of(std::vector<Value> values) {
  std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
  return values[values.size() / 2];
}

}  // namespace median
