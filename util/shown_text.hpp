// Bytes a user gave (a file's name, a needle, a flag's or an environment variable's value), as
// a console line or a JSON string may show them: they can hold anything, a line end or a
// terminal's command among it.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

namespace shown_text {

// The length of the UTF-8 sequence at the start of bytes, or 0 where none starts there: no
// overlong form, no surrogate, nothing past U+10FFFF, and no C1 control, which a terminal
// may take for the start of a command.
inline size_t Utf8SequenceLength(std::string_view bytes) {
  const auto at = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const unsigned char lead = at(0);
  size_t length = 0;
  unsigned char low = 0x80;  // the bounds of the second byte, which rule out the bad forms
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    if (lead == 0xC2) low = 0xA0;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (bytes.size() < length || at(1) < low || at(1) > high) return 0;
  for (size_t i = 2; i < length; ++i) {
    if (at(i) < 0x80 || at(i) > 0xBF) return 0;
  }
  return length;
}

// bytes readable on a console and in JSON: valid UTF-8 kept, quotes and backslashes escaped
// with a backslash, control bytes and bytes that are no UTF-8 as \xNN.
inline std::string Escaped(std::string_view bytes) {
  std::string escaped;
  for (size_t at = 0; at < bytes.size();) {
    const auto byte = static_cast<unsigned char>(bytes[at]);
    if (byte == '"' || byte == '\\') {
      escaped += '\\';
      escaped += static_cast<char>(byte);
      ++at;
    } else if (byte >= 0x20 && byte < 0x7f) {
      escaped += static_cast<char>(byte);
      ++at;
    } else if (const size_t length = Utf8SequenceLength(bytes.substr(at)); length > 0) {
      escaped += bytes.substr(at, length);
      at += length;
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", byte);
      escaped += hex;
      ++at;
    }
  }
  return escaped;
}

// The most of a value a line shows: enough to recognise it, short of filling a screen.
inline constexpr size_t kShownValueBytes = 64;

// A value in a line, in single quotes: Escaped, cut after kShownValueBytes (never inside a
// UTF-8 character) with its length said, so that the line stays one line of a few words.
inline std::string Quoted(std::string_view value) {
  size_t cut = value.size();
  if (cut > kShownValueBytes) {
    cut = kShownValueBytes;
    while (cut > 0 && (static_cast<unsigned char>(value[cut]) & 0xC0) == 0x80) --cut;
  }
  // Appended piece by piece: GCC 12 warns of an overlap in "'" + std::string that is none.
  std::string quoted(1, '\'');
  quoted += Escaped(value.substr(0, cut));
  if (cut < value.size()) {
    quoted += "...' (";
    quoted += std::to_string(value.size());
    quoted += " bytes)";
  } else {
    quoted += '\'';
  }
  return quoted;
}

}  // namespace shown_text
