// Random texts and patterns for the tests that compare a search with a plain one. Texts come
// from small alphabets, so that patterns recur, and a pattern cut from its text makes long
// candidates common.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

// A byte set, with a name for the trace.
struct Alphabet {
  const char* name;
  std::string bytes;
};

// The byte sets every search is tried on, small enough that patterns recur: two letters; letters
// in both cases, which an exact search tells apart and a folding one does not; bytes of 0x80
// and above, compared unsigned, in pairs that differ only in bit 0x20 as the letters do,
// with the space, onto which the terminator folds, and '\r' and '-', which fold onto each
// other; and zeros among other bytes, for the searches given lengths.
inline const Alphabet kAlphabets[] = {
    {"ab", "ab"},
    {"letters", "aAbBzZ"},
    {"high bytes",
     "\x80\xA0\xC1\xE1\xDF\xFF\xFE\xDE"
     "aA -\r"},
    {"with zeros", std::string("\0a\0b", 4)},
    {"high bytes with zeros", std::string("\x80\xFF\xC1\xE1\0a", 6)},
};

// The alphabets without a zero byte, for texts that end at their terminator.
inline std::vector<Alphabet> ZeroFreeAlphabets() {
  std::vector<Alphabet> zeroFree;
  for (const Alphabet& alphabet : kAlphabets) {
    if (alphabet.bytes.find('\0') == std::string::npos) zeroFree.push_back(alphabet);
  }
  return zeroFree;
}

// A text, a pattern to look for in it, and whether the pattern was cut from the text.
struct SearchCase {
  std::string text;
  std::string pattern;
  bool cut;
};

class RandomInputs {
 public:
  explicit RandomInputs(uint32_t seed) : random_(seed) {}

  // Uniform in [0, bound) for bound > 0; the remainder's bias toward low values is negligible.
  int32_t Below(int32_t bound) {
    return static_cast<int32_t>(random_() % static_cast<uint32_t>(bound));
  }

  // Any byte of alphabet, as likely as any other.
  char ByteOf(const std::string& alphabet) {
    return alphabet[static_cast<size_t>(Below(static_cast<int32_t>(alphabet.size())))];
  }

  // length bytes of alphabet.
  std::string Text(const std::string& alphabet, int32_t length) {
    std::string text;
    for (int32_t i = 0; i < length; ++i) text += ByteOf(alphabet);
    return text;
  }

  // textLength bytes of alphabet and a pattern: with cutFromText, and a text to cut from, a
  // piece of the text at a random place; otherwise fewer than patternBound bytes of alphabet.
  SearchCase Case(const std::string& alphabet, int32_t textLength, bool cutFromText,
                  int32_t patternBound) {
    SearchCase drawn{Text(alphabet, textLength), "", false};
    drawn.cut = cutFromText && !drawn.text.empty();
    drawn.pattern = drawn.cut ? PieceOf(drawn.text) : Text(alphabet, Below(patternBound));
    return drawn;
  }

  // A cut pattern, one time in three, with one byte changed: a near miss, often absent, so
  // that a search runs to the text's end with candidates on the way.
  void MaybeNearMiss(SearchCase& drawn, const std::string& alphabet) {
    if (drawn.cut && Below(3) == 0) {
      drawn.pattern[static_cast<size_t>(Below(static_cast<int32_t>(drawn.pattern.size())))] =
          ByteOf(alphabet);
    }
  }

 private:
  // A piece of text, one byte at least; text must not be empty.
  std::string PieceOf(const std::string& text) {
    const auto n = static_cast<int32_t>(text.size());
    const int32_t from = Below(n);
    const int32_t length = 1 + Below(n - from);
    return text.substr(static_cast<size_t>(from), static_cast<size_t>(length));
  }

  std::mt19937 random_;
};
