// The vector search beside the searches people use instead, and beside memchr of an absent
// byte (the scan no search can beat), on real texts: 1 MiB with a 16-byte needle, short texts,
// needles of 1 to 4 bytes, early matches of needles up to 4 KiB, small texts at a page's end
// and of a few byte values, short needles past the caches, counts of close matches and the
// inputs that make filters and simple searches slow. Each instruction set's path of the vector
// search this processor has is timed on its own, and, in a build given SEARCHBENCH_BASELINE_SOURCE,
// another version of it beside this one. Rounds go over every workload and engine in turn, so that
// a slow spell of the machine touches all of them alike; a figure is the median over the rounds of
// the best time of a round. Every engine's answer is checked against memmem before anything is
// timed. It reports, asserting nothing; pin it to one processor. The first line names the
// processor.
//
// The engines are the comparison's (compare/engines) that search bytes exactly, but for the
// project's report routines and the comparison's vector engine, which plans once for the calls
// behind a match; a searcher made per needle (the memchr crate's Finder, Hyperscan's database,
// VectorSearcher) is made once per workload, outside the timing. Beside them the vector
// search's own: VectorSearch, each set's path of it (vector_search/sets.hpp) and the baseline,
// each one call at a time, and the baseline's searcher where its header declares one. A count
// calls an engine again behind each match, to the text's end.
//
//   searchbench-vector-bench CORPUS_DIRECTORY [ROUNDS [ENGINE,ENGINE... [PART]]]
//
// With a list of engines, only those are timed (memmem always, for the ratios); with a PART,
// only the workloads whose names contain it are made and timed.
//
// CORPUS_DIRECTORY holds english.txt, german.txt, russian.txt, chinese.txt, source.txt,
// dna.txt and binary.bin; any that is missing is skipped with a line on standard error.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "compare/engines/engines.hpp"
#include "platform/platform.hpp"
#include "platform/processor.hpp"
#include "util/grown_text.hpp"
#include "util/median.hpp"
#include "vector_search/sets.hpp"
#include "vector_search/vector_search.hpp"

#ifdef SEARCHBENCH_BASELINE
// The other version's VectorSearch, renamed when it was compiled.
const char* VectorSearchBaseline(const char* text, size_t textLength, const char* pattern,
                                 size_t patternLength);
#endif
#ifdef SEARCHBENCH_BASELINE_HEADER
// Its public header, for its searcher, under the names its library was compiled with.
#define VectorSearch VectorSearchBaseline
#define VectorSearcher VectorSearcherBaseline
#define Sse2Search Sse2SearchBaseline
#define TwoWaySearch TwoWaySearchBaseline
#include SEARCHBENCH_BASELINE_HEADER
#undef VectorSearch
#undef VectorSearcher
#undef Sse2Search
#undef TwoWaySearch
#endif

namespace {

struct Workload {
  std::string name;
  std::string text;  // followed by a terminator in storage, for strstr
  std::string needle;
  bool count = false;            // every match, each search going on behind the last
  const char* placed = nullptr;  // a copy of text ending right before an unmapped page, or null
};

// What an engine's search is given, from a workload's strings.
compare::Search SearchOf(const Workload& w) {
  return {w.placed != nullptr ? w.placed : w.text.data(), w.text.size(), w.needle.data(),
          w.needle.size(), w.needle.data()};
}

// A copy of text and a zero byte after it, the zero right before a page that faults on any
// access, as at the end of a buffer the system gave; kept until the program ends. Null, with a
// line on standard error, where the system gives no such pages.
const char* PlacedAtPageEnd(const std::string& text) {
  size_t length = 0;
  char* pages = platform::PagesBeforeGuardPage(text.size() + 1, length);
  if (pages == nullptr) {
    std::fprintf(stderr, "vector-bench: no pages before an inaccessible one: %s\n",
                 platform::ErrorText(platform::LastError()));
    return nullptr;
  }
  char* start = pages + length - text.size() - 1;
  std::memcpy(start, text.data(), text.size() + 1);
  return start;
}

// An engine's searcher for one needle, made before it is timed; null for one that makes none.
using Made = std::shared_ptr<const void>;

struct Engine {
  std::string name;
  // The offset of the match, or negative for none; made is what make gave for the needle.
  int64_t (*search)(const void* made, const compare::Search&);
  compare::EngineTraits traits;
  platform::VectorIsa isa = platform::VectorIsa::kSse2;  // what it needs of the processor
  Made (*make)(const compare::Search&) = nullptr;
};

template <size_t kIndex>
int64_t Compared(const void*, const compare::Search& s) {
  return compare::AsOffset(std::get<kIndex>(compare::kEngines).call(s), s);
}

template <typename Searcher>
int64_t ComparedSearcher(const void* made, const compare::Search& s) {
  return compare::AsOffset((*static_cast<const Searcher*>(made))(s), s);
}

template <typename Searcher>
Made MakeSearcher(const compare::Search& s) {
  return std::make_shared<const Searcher>(s);
}

// The comparison's engine kIndex where it searches bytes exactly and answers each call alone,
// or from a searcher made per needle.
template <size_t kIndex>
void AddCompared(std::vector<Engine>& engines) {
  const auto& engine = std::get<kIndex>(compare::kEngines);
  using Call = std::decay_t<decltype(engine.call)>;
  const compare::EngineFacts& facts = engine.facts;
  if (facts.Ours() || facts.IgnoresCase()) return;
  if constexpr (compare::PerNeedleCall<Call>) {
    using Searcher = typename Call::Made;
    engines.push_back({facts.name, ComparedSearcher<Searcher>, facts.traits,
                       platform::VectorIsa::kSse2, MakeSearcher<Searcher>});
  } else if constexpr (std::is_empty_v<Call>) {
    engines.push_back({facts.name, Compared<kIndex>, facts.traits});
  }
}

template <size_t... kIndex>
void AddCompared(std::vector<Engine>& engines, std::index_sequence<kIndex...>) {
  (AddCompared<kIndex>(engines), ...);
}

int64_t Vector(const void*, const compare::Search& s) {
  return compare::AsOffset(VectorSearch(s.text, s.textLength, s.pattern, s.patternLength), s);
}

template <platform::VectorIsa kIsa>
int64_t VectorOn(const void*, const compare::Search& s) {
  return compare::AsOffset(
      vector_search::SearchOn(kIsa, s.text, s.textLength, s.pattern, s.patternLength), s);
}

#ifdef SEARCHBENCH_BASELINE
int64_t Baseline(const void*, const compare::Search& s) {
  return compare::AsOffset(VectorSearchBaseline(s.text, s.textLength, s.pattern, s.patternLength),
                           s);
}
#endif
#ifdef SEARCHBENCH_BASELINE_HEADER
int64_t BaselineSearcher(const void* made, const compare::Search& s) {
  return compare::AsOffset(
      static_cast<const VectorSearcherBaseline*>(made)->Find(s.text, s.textLength), s);
}
Made MakeBaselineSearcher(const compare::Search& s) {
  return std::make_shared<const VectorSearcherBaseline>(s.pattern, s.patternLength);
}
#endif

std::vector<Engine> AllEngines() {
  std::vector<Engine> engines;
  AddCompared(
      engines,
      std::make_index_sequence<std::tuple_size_v<std::decay_t<decltype(compare::kEngines)>>>{});
  engines.push_back({"vector", Vector, {}});
  engines.push_back({"vector sse2", VectorOn<platform::VectorIsa::kSse2>, {}});
  engines.push_back(
      {"vector avx2", VectorOn<platform::VectorIsa::kAvx2>, {}, platform::VectorIsa::kAvx2});
  engines.push_back(
      {"vector avx512", VectorOn<platform::VectorIsa::kAvx512>, {}, platform::VectorIsa::kAvx512});
#ifdef SEARCHBENCH_BASELINE
  engines.push_back({"baseline", Baseline, {}});
#endif
#ifdef SEARCHBENCH_BASELINE_HEADER
  engines.push_back({"baseline searcher",
                     BaselineSearcher,
                     {},
                     platform::VectorIsa::kSse2,
                     MakeBaselineSearcher});
#endif
  return engines;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A needle of length m cut at offset, then changed at its middle byte until absent, keeping
// the text's own bytes.
std::string AbsentNeedle(const std::string& text, size_t offset, size_t m) {
  std::string needle = text.substr(offset, m);
  for (size_t i = 1; i < text.size(); ++i) {
    needle[m / 2] = text[(offset + i * 7919) % text.size()];
    if (text.find(needle) == std::string::npos) return needle;
  }
  return needle;
}

// The first offset at or after from where text[i] and text[i + m - 1] are both byte.
size_t WithEnds(const std::string& text, size_t from, size_t m, char byte) {
  for (size_t i = from; i + m <= text.size(); ++i) {
    if (text[i] == byte && text[i + m - 1] == byte) return i;
  }
  return from;
}

std::string Repeated(std::string_view piece, size_t length) {
  std::string text;
  while (text.size() < length) text += piece;
  text.resize(length);
  return text;
}

// The corpora grown past every cache, and to what sizes in MiB.
struct LargeText {
  const char* file;
  size_t sizes[2];
};
constexpr LargeText kLargeTexts[] = {
    {"english.txt", {64, 256}},
    {"russian.txt", {64, 0}},
    {"chinese.txt", {64, 256}},
    {"source.txt", {64, 0}},
};

// The counts of close matches: a needle of m bytes written every stride bytes.
struct CloseMatches {
  const char* kind;
  size_t m;
  size_t stride;
};
constexpr CloseMatches kCloseMatches[] = {
    {"dense", 2, 4}, {"dense", 4, 8}, {"dense", 16, 32}, {"many", 16, 64}};

// Workloads whose names contain part are kept; a text past the caches is made only for them.
class Workloads {
 public:
  explicit Workloads(std::string part) : part_(std::move(part)) {}
  bool Wanted(const std::string& name) const { return name.find(part_) != std::string::npos; }
  void push_back(Workload&& workload) {
    if (Wanted(workload.name)) all_.push_back(std::move(workload));
  }
  std::vector<Workload>& all() { return all_; }

 private:
  std::string part_;
  std::vector<Workload> all_;
};

std::vector<Workload> MakeWorkloads(const std::string& directory, const std::string& part) {
  Workloads all(part);
  const char* corpora[] = {"english.txt", "german.txt", "russian.txt", "chinese.txt",
                           "source.txt",  "dna.txt",    "binary.bin"};
  for (const char* file : corpora) {
    const std::string text = ReadFile(directory + "/" + file);
    if (text.size() < (1 << 20)) {
      std::fprintf(stderr, "vector-bench: skipped %s: missing or shorter than 1 MiB\n", file);
      continue;
    }
    const std::string name = std::string(file).substr(0, std::string(file).find('.'));
    all.push_back({name + "/absent:16/1MiB", text, AbsentNeedle(text, 700001, 16)});
    // Needles cut from the last part of the text: the first occurrence is wherever it is.
    for (const size_t m : {1, 2, 3, 4}) {
      all.push_back({name + "/late:" + std::to_string(m) + "/1MiB", text, text.substr(1000003, m)});
    }
    const std::string small = text.substr(500000, 256);
    all.push_back({name + "/absent:16/256B", small, AbsentNeedle(small, 100, 16)});
    all.push_back({name + "/end:16/256B", small, small.substr(240, 16)});
    for (const size_t n : {1024, 4096}) {
      const std::string cut = text.substr(500000, n);
      all.push_back(
          {name + "/end:16/" + std::to_string(n / 1024) + "KiB", cut, cut.substr(n - 16, 16)});
    }
    // Needles of 1 byte to 4 KiB whose first match is early: cut from a few hundred bytes in,
    // they are found there or before.
    for (const size_t m : {1, 3, 4, 8, 16, 64, 1024, 4096}) {
      all.push_back({name + "/early:" + std::to_string(m) + "/1MiB", text, text.substr(330, m)});
    }
    // The 256 bytes again, ending right before an unmapped page.
    Workload atEnd{name + "/absent:16/256B/page_end", small, AbsentNeedle(small, 100, 16)};
    if (all.Wanted(atEnd.name) && (atEnd.placed = PlacedAtPageEnd(atEnd.text)) != nullptr) {
      all.push_back(std::move(atEnd));
    }
    if (name == "english" || name == "source") {
      // A needle met every few bytes, counted: every other needle's length, or every 4 needles'.
      for (const auto& [kind, m, stride] : kCloseMatches) {
        const std::string needle = text.substr(200000, m);
        std::string close = text;
        for (size_t at = 0; at + m <= close.size(); at += stride) close.replace(at, m, needle);
        all.push_back({name + "/count " + kind + ":" + std::to_string(m) + "/1MiB",
                       std::move(close), needle, true});
      }
    }
    if (name == "russian") {
      // First and last byte the lead byte of most Cyrillic letters.
      const size_t at = WithEnds(text, 600000, 16, '\xd0');
      all.push_back({"russian/absent:16,0xD0-ends/1MiB", text, AbsentNeedle(text, at, 16)});
    }
  }
  // Texts of a few byte values, on which a filter on a needle's bytes meets a candidate nearly
  // everywhere: runs of zeros between a few other bytes, as in an executable's padding; a line
  // of one letter; Cyrillic of four letters, every other byte 0xD0.
  for (const size_t n : {256, 4096}) {
    const std::string size = n < 1024 ? std::to_string(n) + "B" : std::to_string(n / 1024) + "KiB";
    std::string zeros;
    for (size_t run = 0; zeros.size() < n; ++run) {
      zeros.append(16 + run * 37 % 112, '\0');
      zeros += "\x01\x40\xff"[run % 3];
    }
    zeros.resize(n);
    std::string cyrillic;
    for (uint32_t state = 1; cyrillic.size() < n; state = state * 1103515245 + 12345) {
      cyrillic += '\xd0';
      cyrillic += "\xb0\xb5\xbd\xbe"[(state >> 16) % 4];
    }
    cyrillic.resize(n);
    const std::string few[][2] = {{"zero_runs", zeros},
                                  {"one_letter", std::string(n - 1, 'a') + '\n'},
                                  {"cyrillic_leads", cyrillic}};
    for (const auto& [name, text] : few) {
      all.push_back({name + "/absent:16/" + size, text, AbsentNeedle(text, n / 3, 16)});
    }
  }
  // Texts past every cache, grown from each text corpus in pieces of 32 to 160 bytes taken
  // from random places, never cut inside a UTF-8 character: nothing longer than a piece repeats
  // the corpus, so a needle does not recur at a fixed period, and a byte the corpus lacks is
  // absent here too, for memchr's roofline. The needle is absent, so that the whole text is
  // read.
  for (const auto& [file, sizes] : kLargeTexts) {
    const std::string corpus = ReadFile(directory + "/" + file);
    if (corpus.size() < (1 << 20)) continue;
    const std::string name = std::string(file).substr(0, std::string(file).find('.'));
    std::string large;
    for (const size_t mib : sizes) {
      // Short needles too, whose scan compares every byte of them.
      for (const size_t m : {3, 4, 16}) {
        const std::string workload =
            name + "/absent:" + std::to_string(m) + "/" + std::to_string(mib) + "MiB";
        if (mib == 0 || (m < 16 && mib > 64) || !all.Wanted(workload)) continue;
        if (large.size() != mib << 20) large = grown_text::Grown(corpus, mib << 20, mib);
        all.push_back({workload, large, AbsentNeedle(large, 3000001, m)});
      }
    }
  }
  // Planted at the end of 64 KiB. a..aba..a passes a first-and-last-byte filter everywhere;
  // a rare-byte filter passes nearly everywhere on a..ab cycles with an all-a pattern, and on
  // ab cycles with a pattern made of the same two letters.
  const size_t worst = 64 << 10;
  for (const size_t m : {1024, 4096}) {
    const std::string half(m / 2 - 1, 'a');
    const std::string needle = half + "b" + half + "a";
    all.push_back(
        {"worst/a..aba..a:" + std::to_string(m), Repeated("a", worst - m) + needle, needle});
    const std::string alike(m, 'a');
    all.push_back({"worst/a..ab cycle, a..a:" + std::to_string(m),
                   Repeated(std::string(m / 2, 'a') + "b", worst - m) + alike, alike});
  }
  const std::string periodic = Repeated("ab", 32) + "b";
  all.push_back({"worst/ab cycle, ab..abb:65", Repeated("ab", worst - 65) + periodic, periodic});
  return std::move(all.all());
}

// The engine's answer on a workload: its first match, or its count of them when it counts.
int64_t Answer(const Engine& engine, const void* made, const compare::Search& search, bool count) {
  if (!count) return engine.search(made, search);
  int64_t matches = 0;
  compare::Search rest = search;
  for (int64_t at; (at = engine.search(made, rest)) >= 0; ++matches) {
    const size_t past = static_cast<size_t>(at) + rest.patternLength;
    rest.text += past;
    rest.textLength -= past;
  }
  return matches;
}

double SecondsPerCall(const Engine& engine, const void* made, const compare::Search& search,
                      bool count, double minimumSeconds) {
  using Clock = std::chrono::steady_clock;
  volatile int64_t sink = 0;
  double best = 1e30;
  size_t calls = 1;
  // Doubles the batch until it lasts long enough to time, then keeps the best of three.
  for (int batches = 0; batches < 3;) {
    const auto start = Clock::now();
    for (size_t i = 0; i < calls; ++i) sink = Answer(engine, made, search, count);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (seconds < minimumSeconds && calls < (size_t{1} << 30)) {
      calls *= 2;
      continue;
    }
    best = std::min(best, seconds / static_cast<double>(calls));
    ++batches;
  }
  static_cast<void>(sink);
  return best;
}

std::string UsableSets() {
  std::string usable;
  for (const platform::VectorIsa isa : platform::kVectorIsas) {
    if (!platform::IsaUsable(isa)) continue;
    if (!usable.empty()) usable += ", ";
    usable += platform::IsaName(isa);
  }
  return usable;
}

// The command line: CORPUS_DIRECTORY [ROUNDS [ENGINE,ENGINE... [PART]]].
struct Options {
  std::string corpora;
  int rounds = 5;
  std::string engines;  // ",name,name,...," with memmem, or empty for every engine
  std::string part;
};

bool ParseOptions(int argc, char** argv, Options& options) {
  if (argc < 2 || argc > 5) {
    std::fprintf(stderr, "usage: %s CORPUS_DIRECTORY [ROUNDS [ENGINE,ENGINE... [PART]]]\n",
                 argv[0]);
    return false;
  }
  options.corpora = argv[1];
  if (argc >= 3) options.rounds = std::atoi(argv[2]);
  if (argc >= 4) options.engines = std::string(",").append(argv[3]).append(",memmem,");
  if (argc == 5) options.part = argv[4];
  if (options.rounds < 1) {
    std::fprintf(stderr, "vector-bench: ROUNDS must be a positive count\n");
    return false;
  }
  return true;
}

bool Chosen(const Options& options, const Engine& engine) {
  return options.engines.empty() ||
         options.engines.find("," + engine.name + ",") != std::string::npos;
}

// made[workload][engine]: each engine's searcher for the workload's needle, or null.
std::vector<std::vector<Made>> MakeSearchers(const std::vector<Workload>& workloads,
                                             const std::vector<Engine>& engines) {
  std::vector<std::vector<Made>> made(workloads.size());
  for (size_t w = 0; w < workloads.size(); ++w) {
    for (const Engine& engine : engines) {
      made[w].push_back(engine.make != nullptr ? engine.make(SearchOf(workloads[w])) : nullptr);
    }
  }
  return made;
}

// usable[workload][engine]: whether the engine is timed on it. The answers come first: an engine
// that disagrees with memmem is not timed.
std::vector<std::vector<bool>> CheckAnswers(const std::vector<Workload>& workloads,
                                            const std::vector<Engine>& engines,
                                            const std::vector<std::vector<Made>>& made,
                                            const Options& options, size_t truth) {
  std::vector<std::vector<bool>> usable(workloads.size());
  for (size_t w = 0; w < workloads.size(); ++w) {
    const Workload& load = workloads[w];
    const compare::Search search = SearchOf(load);
    const int64_t expected = Answer(engines[truth], nullptr, search, load.count);
    const bool hasZero = load.text.find('\0') != std::string::npos;
    for (size_t e = 0; e < engines.size(); ++e) {
      const Engine& engine = engines[e];
      bool ok = !(engine.traits.zeroTerminated && hasZero) &&
                load.needle.size() >= engine.traits.minimumPattern &&
                load.text.size() <= engine.traits.maximumText && platform::IsaUsable(engine.isa) &&
                Chosen(options, engine);
      if (ok && Answer(engine, made[w][e].get(), search, load.count) != expected) {
        std::fprintf(stderr, "vector-bench: %s disagrees with memmem on %s\n", engine.name.c_str(),
                     load.name.c_str());
        ok = false;
      }
      usable[w].push_back(ok);
    }
  }
  return usable;
}

// Each workload's and engine's seconds per call over the rounds, and memchr's of an absent byte.
struct Timings {
  std::vector<std::vector<std::vector<double>>> seconds;  // [workload][engine][round]
  std::vector<std::vector<double>> roofline;              // [workload][round]; 0 for none
};

int64_t Memchr(const void*, const compare::Search& s) {
  return compare::AsOffset(
      static_cast<const char*>(std::memchr(s.text, s.pattern[0], s.textLength)), s);
}

// Rounds go over every workload and engine in turn, so that a slow spell of the machine touches
// all of them alike.
Timings TimeRounds(const std::vector<Workload>& workloads, const std::vector<Engine>& engines,
                   const std::vector<std::vector<Made>>& made,
                   const std::vector<std::vector<bool>>& usable, int rounds) {
  Timings timings{std::vector<std::vector<std::vector<double>>>(
                      workloads.size(), std::vector<std::vector<double>>(engines.size())),
                  std::vector<std::vector<double>>(workloads.size())};
  const Engine scan{"memchr", Memchr, {}};
  for (int round = 0; round < rounds; ++round) {
    for (size_t w = 0; w < workloads.size(); ++w) {
      const Workload& load = workloads[w];
      const compare::Search search = SearchOf(load);
      for (size_t e = 0; e < engines.size(); ++e) {
        if (!usable[w][e]) continue;
        // The quadratic searches on the worst cases take long enough per call as it is.
        timings.seconds[w][e].push_back(
            SecondsPerCall(engines[e], made[w][e].get(), search, load.count, 0.002));
      }
      int absent = 0;
      while (absent < 256 && load.text.find(static_cast<char>(absent)) != std::string::npos) {
        ++absent;
      }
      const std::string byte(1, static_cast<char>(absent));
      const compare::Search read{load.text.data(), load.text.size(), byte.data(), 1, byte.data()};
      timings.roofline[w].push_back(absent < 256 ? SecondsPerCall(scan, nullptr, read, false, 0.002)
                                                 : 0);
    }
  }
  return timings;
}

void PrintHeader(const std::vector<Engine>& engines) {
  const platform::ProcessorIdentity cpu = platform::IdentifyProcessor();
  std::printf("%s, family %u model %u, vector sets usable: %s; the entry takes %s\n\n",
              cpu.brand.c_str(), cpu.family, cpu.model, UsableSets().c_str(),
              platform::IsaName(platform::VectorIsaInUse()));
  std::printf("| workload | memchr roofline GB/s |");
  for (const Engine& engine : engines) std::printf(" %s |", engine.name.c_str());
  std::printf(
      " vector / memmem | vector / fastest other | vector / roofline | avx512 / avx2 | vector / "
      "baseline | searcher / baseline searcher |\n");
  std::printf("|---|---|");
  for (size_t e = 0; e < engines.size() + 6; ++e) std::printf("---|");
  std::printf("\n");
}

// The vector search itself: VectorSearch, a set's path, the searcher or the baseline's.
bool IsVectorSearch(const std::string& name) {
  return name.rfind("vector", 0) == 0 || name == "VectorSearcher" || name.rfind("baseline", 0) == 0;
}

// A workload's row: each engine's rate over the bytes examined, up to the end of the first
// occurrence or the whole text, and the ratios of rates, above 1 where the first is faster.
void PrintRow(const Workload& load, const std::vector<Engine>& engines,
              const std::vector<std::vector<double>>& seconds,
              const std::vector<double>& roofline) {
  const char* found = load.count ? nullptr
                                 : VectorSearch(load.text.data(), load.text.size(),
                                                load.needle.data(), load.needle.size());
  const double bytes = found == nullptr ? static_cast<double>(load.text.size())
                                        : static_cast<double>(found - load.text.data()) +
                                              static_cast<double>(load.needle.size());
  // A text holding every byte value has no absent byte to scan for.
  const double roof = median::Of(roofline);
  const double roofRate = roof > 0 ? static_cast<double>(load.text.size()) / roof / 1e9 : 0;
  std::printf("| %s |", load.name.c_str());
  if (roof > 0) {
    std::printf(" %.1f |", roofRate);
  } else {
    std::printf(" - |");
  }
  std::map<std::string, double> rate;
  for (size_t e = 0; e < engines.size(); ++e) {
    if (seconds[e].empty()) {
      std::printf(" - |");
      continue;
    }
    rate[engines[e].name] = bytes / median::Of(seconds[e]) / 1e9;
    std::printf(" %.2f |", rate[engines[e].name]);
  }
  const double vector = rate["vector"];
  std::printf(" %.2f |", vector / rate["memmem"]);
  // The fastest engine that is not the vector search, the one it is measured against.
  double other = 0;
  for (const auto& [name, value] : rate) {
    if (!IsVectorSearch(name)) other = std::max(other, value);
  }
  std::printf(" %.2f |", vector / other);
  if (roof > 0) {
    std::printf(" %.2f |", vector / roofRate);
  } else {
    std::printf(" - |");
  }
  const auto ratio = [&](const char* a, const char* b) {
    if (rate.count(a) == 0 || rate.count(b) == 0) {
      std::printf(" - |");
    } else {
      std::printf(" %.2f |", rate[a] / rate[b]);
    }
  };
  ratio("vector avx512", "vector avx2");
  ratio("vector", "baseline");
  ratio("VectorSearcher", "baseline searcher");
  std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseOptions(argc, argv, options)) return 2;
  if (const std::string wrong = platform::VectorIsaSettingError(); !wrong.empty()) {
    std::fprintf(stderr, "vector-bench: %s\n", wrong.c_str());
    return 1;
  }
  const std::vector<Engine> engines = AllEngines();
  const auto memmem = std::find_if(engines.begin(), engines.end(),
                                   [](const Engine& engine) { return engine.name == "memmem"; });
  if (memmem == engines.end()) {
    std::fprintf(stderr, "vector-bench: no memmem among the engines to check the answers by\n");
    return 1;
  }
  const std::vector<Workload> workloads = MakeWorkloads(options.corpora, options.part);
  const std::vector<std::vector<Made>> made = MakeSearchers(workloads, engines);
  const std::vector<std::vector<bool>> usable = CheckAnswers(
      workloads, engines, made, options, static_cast<size_t>(memmem - engines.begin()));
  const Timings timings = TimeRounds(workloads, engines, made, usable, options.rounds);
  PrintHeader(engines);
  for (size_t w = 0; w < workloads.size(); ++w) {
    PrintRow(workloads[w], engines, timings.seconds[w], timings.roofline[w]);
  }
  return 0;
}
