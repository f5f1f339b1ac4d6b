// What the fuzz targets share: reading small parameters and texts off the fuzzer's bytes,
// placing the texts right before an inaccessible page, and reporting a disagreement.
#pragma once

#include <string.h>  // memmem, a GNU extension of the C library

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/support/guarded_buffer.hpp"

namespace fuzz {

// A placed text, its terminator and up to three trailing bytes must fit in one page.
constexpr size_t kMaxText = 4000;  // leaves room for CheckLength's readable bytes after it

// Takes the input apart from the front; past its end every read yields nothing.
class FuzzInput {
 public:
  FuzzInput(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }

  // The bytes up to the next 0, which is consumed, or up to the end; at most kMaxText kept.
  std::string Text() {
    std::string text;
    while (at_ < size_ && data_[at_] != 0) {
      if (text.size() < kMaxText) text += static_cast<char>(data_[at_]);
      ++at_;
    }
    if (at_ < size_) ++at_;
    return text;
  }

  // Up to count of the following bytes, zeros included.
  std::string Bytes(size_t count) {
    const size_t taken = count < size_ - at_ ? count : size_ - at_;
    std::string bytes(reinterpret_cast<const char*>(data_ + at_), taken);
    at_ += taken;
    return bytes;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

// Places text, its terminator and then tail so that the last byte of tail (the terminator when
// tail is empty) is the last readable byte; returns where the text begins.
inline const char* PlaceText(GuardedBuffer& buffer, const std::string& text,
                             const std::string& tail = "") {
  const std::string bytes = text + '\0' + tail;
  return buffer.PlaceAtEnd(bytes.data(), bytes.size());
}

// Places bytes, with no terminator, so that the last of them is the last readable byte.
inline const char* PlaceBytes(GuardedBuffer& buffer, const std::string& bytes) {
  return buffer.PlaceAtEnd(bytes.data(), bytes.size());
}

// A search's text, its pattern and the bytes left in storage after the text's terminator, read
// off the input as the text, a 0, the pattern, a 0 and up to three bytes.
struct PlacedSearch {
  std::string text;
  std::string pattern;
  std::string tail;
  const char* placedText;     // text, its terminator and tail, before their own guard page
  const char* placedPattern;  // pattern and its terminator, before another
};

// Reads a search off the rest of the input and places it.
inline PlacedSearch ReadSearch(FuzzInput& input) {
  // Mapped once for the whole run: mapping pages anew for each input would slow the fuzzer.
  static GuardedBuffer textPage;
  static GuardedBuffer patternPage;
  PlacedSearch search;
  search.text = input.Text();
  search.pattern = input.Text();
  search.tail = input.Bytes(3);
  search.placedText = PlaceText(textPage, search.text, search.tail);
  search.placedPattern = PlaceText(patternPage, search.pattern);
  return search;
}

// The bytes as a C string literal would spell them, for a report.
inline std::string Spelled(const std::string& bytes) {
  std::string spelled = "\"";
  for (char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F && byte != '"' && byte != '\\') {
      spelled += c;
    } else {
      char escape[5];
      std::snprintf(escape, sizeof escape, "\\x%02X", byte);
      spelled += escape;
    }
  }
  return spelled + "\"";
}

// Ends the run as a finding, which makes libFuzzer keep the input.
[[noreturn]] inline void Disagree(const char* routine, const std::string& call, long long got,
                                  long long expected) {
  std::fprintf(stderr, "%s disagrees with the reference: %s returned %lld, expected %lld\n",
               routine, call.c_str(), got, expected);
  std::abort();
}

// Checks a length routine against a plain count. Input: the text, a 0, and up to three bytes
// left in storage after its terminator, which a word-wide routine may read but must not count.
// The text is measured twice: ending right before the guard page, and with readable bytes after
// it, since a routine that slows down near a page end takes another path there.
inline void CheckLength(const char* routine, uint32_t (*length)(const char*), const uint8_t* data,
                        size_t size) {
  static GuardedBuffer page;
  FuzzInput input(data, size);
  const std::string text = input.Text();
  const std::string tail = input.Bytes(3);
  for (const std::string& after : {tail, tail + std::string(32, '\x01')}) {
    const uint32_t got = length(PlaceText(page, text, after));
    if (got != text.size()) {
      Disagree(routine,
               std::string(routine) + "(" + Spelled(text) + ") with " + Spelled(after) +
                   " after the terminator",
               got, static_cast<long long>(text.size()));
    }
  }
}

// Checks a search over byte arrays, zeros included, against the C library's memmem. Input: the
// pattern length, one byte, that many pattern bytes (fewer when the input ends first), then the
// text, all of the rest. Both arrays end right before an inaccessible page.
inline void CheckByteSearch(const char* routine,
                            const char* (*search)(const char*, size_t, const char*, size_t),
                            const uint8_t* data, size_t size) {
  static GuardedBuffer textPage;
  static GuardedBuffer patternPage;
  FuzzInput input(data, size);
  const std::string pattern = input.Bytes(input.Byte());
  const std::string text = input.Bytes(kMaxText);

  const char* placedText = PlaceBytes(textPage, text);
  const char* placedPattern = PlaceBytes(patternPage, pattern);
  const char* found = search(placedText, text.size(), placedPattern, pattern.size());
  const auto* expected =
      static_cast<const char*>(memmem(placedText, text.size(), placedPattern, pattern.size()));
  if (found != expected) {
    Disagree(routine,
             std::string(routine) + "(" + Spelled(text) + ", " + std::to_string(text.size()) +
                 ", " + Spelled(pattern) + ", " + std::to_string(pattern.size()) + ")",
             found == nullptr ? -1 : found - placedText,
             expected == nullptr ? -1 : expected - placedText);
  }
}

}  // namespace fuzz
