// A user's program: every search the installed header declares finds the first of two matches
// in a text long enough for the vector search's scan, and none in the text cut short of it;
// exits 1 naming each that did otherwise.
#include <cstdio>
#include <string>

#include "vector_search/vector_search.hpp"

int main() {
  const std::string pattern = "needle in a haystack";
  std::string text(5000, 'a');
  text.replace(4000, pattern.size(), pattern);
  text.replace(4600, pattern.size(), pattern);
  const char* begin = text.data();
  const size_t cut = 4000 + pattern.size() - 1;
  const VectorSearcher searcher(pattern.data(), pattern.size());
  struct Row {
    const char* search;
    const char* found;
    const char* expected;
  };
  const Row rows[] = {
      {"VectorSearch", VectorSearch(begin, text.size(), pattern.data(), pattern.size()),
       begin + 4000},
      {"VectorSearcher::Find", searcher.Find(begin, text.size()), begin + 4000},
      {"Sse2Search", Sse2Search(begin, text.size(), pattern.data(), pattern.size()), begin + 4000},
      {"TwoWaySearch", TwoWaySearch(begin, text.size(), pattern.data(), pattern.size()),
       begin + 4000},
      {"VectorSearch, cut short", VectorSearch(begin, cut, pattern.data(), pattern.size()),
       nullptr},
  };
  int status = 0;
  for (const Row& row : rows) {
    if (row.found != row.expected) {
      std::fprintf(stderr, "find_a_match: %s found %td\n", row.search,
                   row.found == nullptr ? -1 : row.found - begin);
      status = 1;
    }
  }
  return status;
}
