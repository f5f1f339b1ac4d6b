#include "compare/workloads/kept.hpp"

#include <cctype>
#include <deque>
#include <utility>

namespace compare {
namespace {

// Deque elements stay where they are as it grows, so a text's address outlives later ones.
std::deque<std::string>& Storage() {
  static std::deque<std::string> storage;
  return storage;
}

}  // namespace

const std::string& Keep(std::string text) { return Storage().emplace_back(std::move(text)); }

std::string Capitalised(std::string_view pattern) {
  std::string capital(pattern);
  if (!capital.empty()) {
    capital[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(capital[0])));
  }
  return capital;
}

std::string CycleEndingAt(std::string_view cycle, size_t length) {
  std::string text(length, '\0');
  for (size_t i = 0; i < length; ++i) {
    text[length - 1 - i] = cycle[cycle.size() - 1 - i % cycle.size()];
  }
  return text;
}

}  // namespace compare
