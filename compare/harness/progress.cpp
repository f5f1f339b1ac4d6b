#include "compare/harness/progress.hpp"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "platform/platform.hpp"

namespace compare {
namespace {

void Write(const std::string& text) {
  platform::WriteStandardError(text.data(), static_cast<uint32_t>(text.size()));
}

// The terminal the line goes to: SEARCHBENCH_PROGRESS_FD's descriptor, or standard error; -1
// where that is no terminal.
int32_t ProgressDescriptor() {
  int32_t descriptor = 2;
  if (const char* named = std::getenv("SEARCHBENCH_PROGRESS_FD"); named != nullptr) {
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(named, &end, 10);
    if (errno != 0 || end == named || *end != '\0' || value < 0 || value > INT_MAX) return -1;
    descriptor = static_cast<int32_t>(value);
  }
  return platform::DescriptorIsTerminal(descriptor) ? descriptor : -1;
}

// "41 s", "4 min 5 s", "2 h 7 min".
std::string Duration(double seconds) {
  const long long whole = static_cast<long long>(seconds + 0.5);
  char text[48];
  if (whole < 60) {
    std::snprintf(text, sizeof text, "%lld s", whole);
  } else if (whole < 3600) {
    std::snprintf(text, sizeof text, "%lld min %lld s", whole / 60, whole % 60);
  } else {
    std::snprintf(text, sizeof text, "%lld h %lld min", whole / 3600, whole / 60 % 60);
  }
  return text;
}

// Back to the line's start and everything on it erased: a terminal's carriage return and its
// erase to the end of the line.
constexpr char kErase[] = "\r\x1b[K";

// A redraw at most this often: a run of skipped benchmarks ends many in a millisecond.
constexpr std::chrono::milliseconds kRedrawEvery(100);

}  // namespace

void Say(const std::string& line) {
  Progress().Erase();
  Write("searchbench-compare: " + line + platform::MessageLineEnd());
  Progress().Redraw();
}

std::string ProgressLine::Text(size_t done, size_t total, double elapsed) {
  const size_t left = done < total ? total - done : 0;
  std::string text = "searchbench-compare: " + std::to_string(done) +
                     (done == 1 ? " run done, " : " runs done, ") + std::to_string(left) +
                     " left; " + Duration(elapsed);
  if (done == 0) return text + ", the time left not yet known";
  return text + ", about " + Duration(elapsed / static_cast<double>(done) * left) + " left";
}

void ProgressLine::Start(size_t total) {
  descriptor_ = ProgressDescriptor();
  shown_ = descriptor_ >= 0;
  total_ = total;
  done_ = 0;
  start_ = Clock::now();
  drawn_ = start_;
  Redraw();
}

void ProgressLine::RunDone() {
  ++done_;
  if (!shown_) return;
  const Clock::time_point now = Clock::now();
  if (now - drawn_ < kRedrawEvery && done_ < total_) return;
  drawn_ = now;
  Redraw();
}

void ProgressLine::Stop() {
  Erase();
  shown_ = false;
}

void ProgressLine::Erase() const {
  if (shown_) platform::WriteDescriptor(descriptor_, kErase, sizeof kErase - 1);
}

void ProgressLine::Redraw() const {
  if (!shown_) return;
  const double elapsed = std::chrono::duration<double>(Clock::now() - start_).count();
  const std::string line = kErase + Text(done_, total_, elapsed);
  platform::WriteDescriptor(descriptor_, line.data(), static_cast<uint32_t>(line.size()));
}

ProgressLine& Progress() {
  static ProgressLine line;
  return line;
}

}  // namespace compare
