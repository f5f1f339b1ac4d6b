/*
 * Builds JSON text by appending: values are first written as JSON by JsonString or JsonNumber,
 * then joined to the object's members through Member, which the Add functions all end in.
 */
#include "compare/harness/json.hpp"

#include <cmath>
#include <cstdio>

namespace compare {

std::string JsonString(std::string_view text) {
  std::string quoted = "\"";
  for (const char c : text) {
    // With a signed char, UTF-8 bytes from 0x80 up would be negative and pass for control bytes
    // below 0x20.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += c;
    } else if (byte < 0x20 || byte == 0x7f) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", byte);
      quoted += escape;
    } else {
      quoted += c;
    }
  }
  return quoted + "\"";
}

std::string JsonNumber(double value) {
  // JSON has no way to write an infinity or a NaN.
  if (!std::isfinite(value)) return "null";
  char text[32];
  // Seventeen significant digits let a double be read back unchanged, though 0.1 comes out as
  // 0.10000000000000001.
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

// The key is escaped here but json is spliced in as it stands, so it must already be valid JSON.
JsonObject& JsonObject::Member(std::string_view key, std::string_view json) {
  if (!members_.empty()) members_ += ", ";
  members_ += JsonString(key);
  members_ += ": ";
  members_ += json;
  return *this;
}

JsonObject& JsonObject::Add(std::string_view key, std::string_view value) {
  return Member(key, JsonString(value));
}
JsonObject& JsonObject::Add(std::string_view key, const char* value) {
  // The explicit string_view picks the string overload; passing the pointer on would call this one
  // again without end.
  return value == nullptr ? AddNull(key) : Add(key, std::string_view(value));
}
JsonObject& JsonObject::Add(std::string_view key, bool value) {
  return Member(key, value ? "true" : "false");
}
JsonObject& JsonObject::Add(std::string_view key, double value) {
  return Member(key, JsonNumber(value));
}
JsonObject& JsonObject::AddJson(std::string_view key, std::string_view json) {
  return Member(key, json);
}
JsonObject& JsonObject::AddNull(std::string_view key) { return Member(key, "null"); }

}  // namespace compare
