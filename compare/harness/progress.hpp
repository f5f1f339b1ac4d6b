// The program's lines on standard error, and on a terminal the line of progress beneath them:
// the runs done and left, the time taken and an estimate of the time left, rewritten in place
// as each run ends. Nothing of it runs inside a timed loop: the library reports a run once its
// loop is over. SEARCHBENCH_PROGRESS_FD=N in the environment shows the line on file descriptor
// N instead, where that is a terminal: a caller that keeps standard error in a file, as
// compare/scripts/run.sh does, still shows it.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace compare {

// "searchbench-compare: " and line on standard error, on a line of its own above the progress
// line where one is shown.
void Say(const std::string& line);

class ProgressLine {
 public:
  // Shows the line from now on, for total runs to come, when standard error (or the descriptor
  // SEARCHBENCH_PROGRESS_FD names) is a terminal; else the line is never shown.
  void Start(size_t total);
  // One more run is over.
  void RunDone();
  // Takes the line away for good, before the run's last lines.
  void Stop();
  // Takes the line away for another line to take its place, and puts it back after it.
  void Erase() const;
  void Redraw() const;

  // The line's text after done of total runs in elapsed seconds.
  static std::string Text(size_t done, size_t total, double elapsed);

 private:
  using Clock = std::chrono::steady_clock;
  bool shown_ = false;
  int32_t descriptor_ = 2;
  size_t total_ = 0;
  size_t done_ = 0;
  Clock::time_point start_;
  Clock::time_point drawn_;
};
ProgressLine& Progress();

}  // namespace compare
