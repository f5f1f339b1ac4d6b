// The little JSON the program writes itself: the structured values of the run's context, which
// the library takes as strings and the scripts decode.
#pragma once

#include <concepts>
#include <optional>
#include <string>
#include <string_view>

namespace compare {

// text as a JSON string, quotes included. Every control byte is escaped: the library escapes
// quotes, backslashes and the common control bytes when it writes a context value, but passes
// the others on raw, which no JSON reader takes.
std::string JsonString(std::string_view text);

// A finite number as JSON writes it, exact for integers up to 2^53; null for one that is not.
std::string JsonNumber(double value);

// One object's members, added in order.
class JsonObject {
 public:
  JsonObject& Add(std::string_view key, std::string_view value);  // a string
  JsonObject& Add(std::string_view key, const char* value);       // a string, or null
  JsonObject& Add(std::string_view key, bool value);
  JsonObject& Add(std::string_view key, double value);
  template <std::integral Integer>
  requires(!std::same_as<Integer, bool>) JsonObject& Add(std::string_view key, Integer value) {
    return Member(key, std::to_string(value));
  }
  // A value already written as JSON: an object, a list, a number.
  JsonObject& AddJson(std::string_view key, std::string_view json);
  JsonObject& AddNull(std::string_view key);
  template <typename T>
  JsonObject& Add(std::string_view key, const std::optional<T>& value) {
    return value ? Add(key, *value) : AddNull(key);
  }

  std::string Text() const { return "{" + members_ + "}"; }

 private:
  JsonObject& Member(std::string_view key, std::string_view json);
  std::string members_;
};

}  // namespace compare
