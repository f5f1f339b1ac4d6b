// Bytes as an engine of each folding compares them, for the answer check that imitates the
// engines and for the workloads that make a needle absent under every folding.
#pragma once

#include <string>
#include <string_view>

#include "compare/engines/traits.hpp"

namespace compare {

// byte as the folding compares it (kFirstByte folds every byte it folds, as kEveryByte).
constexpr unsigned char FoldedByte(unsigned char byte, Folding folding) {
  switch (folding) {
    case Folding::kAsciiCase:
      return byte >= 'A' && byte <= 'Z' ? static_cast<unsigned char>(byte + ('a' - 'A')) : byte;
    case Folding::kEveryByte:
    case Folding::kFirstByte:
      return static_cast<unsigned char>(byte | 0x20);
    case Folding::kExact:
      break;
  }
  return byte;
}

// text with every byte FoldedByte.
inline std::string FoldedText(std::string_view text, Folding folding) {
  std::string folded(text);
  for (char& byte : folded) {
    byte = static_cast<char>(FoldedByte(static_cast<unsigned char>(byte), folding));
  }
  return folded;
}

}  // namespace compare
