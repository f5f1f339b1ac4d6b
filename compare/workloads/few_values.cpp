#include "compare/workloads/few_values.hpp"

#include <random>

namespace compare {
namespace {

std::string ZeroRuns(size_t n) {
  // mt19937_64's sequence is fixed by the language, so the text is the same everywhere.
  std::mt19937_64 random(0x2e50);
  const char separators[] = {'\x01', '\x40', '\xff'};
  std::string text;
  while (text.size() < n) {
    text.append(16 + random() % 112, '\0');
    for (size_t i = 1 + random() % 3; i > 0; --i) text += separators[random() % 3];
  }
  text.resize(n);
  return text;
}

std::string OneLetter(size_t n) { return n == 0 ? "" : std::string(n - 1, 'a') + '\n'; }

std::string CyrillicLeads(size_t n) {
  std::mt19937_64 random(0xd0);
  const char* letters[] = {"\xd0\xb0", "\xd0\xb5", "\xd0\xbd", "\xd0\xbe"};  // а е н о
  std::string text;
  while (text.size() < n) text += letters[random() % 4];
  text.resize(n);
  return text;
}

}  // namespace

std::optional<std::string> FewValuedText(std::string_view name, size_t n) {
  if (name == "zero_runs") return ZeroRuns(n);
  if (name == "one_letter") return OneLetter(n);
  if (name == "cyrillic_leads") return CyrillicLeads(n);
  return std::nullopt;
}

}  // namespace compare
