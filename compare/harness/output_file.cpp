/*
 * Tests before a run whether a result file can be written, and puts the bytes there afterwards.
 * CheckWritable and WriteWhole take the same path: links are resolved first, then a target that
 * exists and is no regular file is opened directly, while any other goes through a partial file
 * next to it. Helpers hand back "" or a bare reason, which the two turn into a full line naming
 * the path the caller gave.
 */
#include "compare/harness/output_file.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace compare {
namespace {

namespace fs = std::filesystem;

// Must be called right after the failing call, before another library call can change errno.
std::string Reason() { return std::strerror(errno); }

// The file a write to path lands in: path through every link, also one that points to a file
// not made yet, whose target is then made and the link kept. "" or the system's reason (a loop
// of links).
std::string Target(const std::string& path, fs::path& target) {
  std::error_code error;
  // Succeeds only when the whole path exists; a link to a file not made yet falls through to the
  // loop below, which follows it link by link.
  target = fs::canonical(path, error);
  if (!error) return "";
  target = path;
  for (int hops = 0; fs::is_symlink(fs::symlink_status(target, error)); ++hops) {
    const fs::path next = fs::read_symlink(target, error);
    // The system's own bound on a chain of links.
    if (error || hops == 40) return std::strerror(ELOOP);
    // A relative link counts from the folder that holds it: /a/b pointing to c gives /a/c.
    target = next.is_absolute() ? next : target.parent_path() / next;
  }
  return "";
}

// A missing target or a failed status gives false, which sends the caller to the partial file.
bool WrittenInPlace(const fs::path& target) {
  std::error_code error;
  const fs::file_status status = fs::status(target, error);
  return !error && fs::exists(status) && !fs::is_regular_file(status);
}

// Staying in the target's folder keeps both names on one file system, which rename needs.
fs::path Partial(const fs::path& target) { return target.string() + ".searchbench-partial"; }

// Writes bytes to a file opened with mode; "" or the system's reason.
std::string Put(const fs::path& path, const char* mode, std::string_view bytes) {
  std::FILE* file = std::fopen(path.c_str(), mode);
  if (file == nullptr) return Reason();
  // Cleared so that a failed write that sets no errno gets the general message instead of a stale
  // reason.
  errno = 0;
  const bool written =
      std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size() && std::fflush(file) == 0;
  const std::string reason = written ? "" : (errno != 0 ? Reason() : "a write failed");
  // Closes the stream after a failed write too, but the write's own reason then wins over that of
  // the close.
  if (std::fclose(file) != 0 && written) return Reason();
  return reason;
}

}  // namespace

std::string CheckWritable(const std::string& path) {
  fs::path target;
  if (const std::string reason = Target(path, target); !reason.empty()) {
    return "cannot write " + path + ": " + reason;
  }
  std::error_code error;
  if (fs::is_directory(target, error)) return "cannot write " + path + ": it is a folder";
  if (WrittenInPlace(target)) {
    // Append mode opens the target without emptying it, and nothing is written.
    std::FILE* file = std::fopen(target.c_str(), "ab");
    if (file == nullptr) return "cannot write " + path + ": " + Reason();
    std::fclose(file);
    return "";
  }
  const fs::path partial = Partial(target);
  // Making an empty partial file shows that the folder takes new files, and leaves an existing
  // target untouched.
  if (const std::string reason = Put(partial, "wb", ""); !reason.empty()) {
    return "cannot write " + path + ": " + reason;
  }
  fs::remove(partial, error);
  return "";
}

std::string CheckNotAnInput(const std::string& path, const std::vector<Input>& inputs) {
  for (const Input& input : inputs) {
    std::error_code error;
    // An error, such as a path that does not exist yet, gives false and so counts as no match.
    if (fs::equivalent(path, input.path, error)) {
      return "cannot write " + path + ": it is " + input.what + ", which the run reads";
    }
  }
  return "";
}

std::string WriteWhole(const std::string& path, std::string_view bytes) {
  fs::path target;
  if (const std::string reason = Target(path, target); !reason.empty()) {
    return "could not write " + path + ": " + reason;
  }
  if (WrittenInPlace(target)) {
    const std::string reason = Put(target, "wb", bytes);
    return reason.empty() ? "" : "could not write " + path + ": " + reason;
  }
  const fs::path partial = Partial(target);
  if (const std::string reason = Put(partial, "wb", bytes); !reason.empty()) {
    std::error_code ignored;
    fs::remove(partial, ignored);
    return "could not write " + path + ": " + reason;
  }
  std::error_code error;
  // Permissions are set before the rename, so the new file does not appear under its final name
  // with others. A failure here does not stop the write: the rename sets error afresh.
  if (fs::exists(target, error)) {
    fs::permissions(partial, fs::status(target, error).permissions(), error);
  }
  fs::rename(partial, target, error);
  if (error) {
    std::error_code ignored;
    fs::remove(partial, ignored);
    return "could not write " + path + ": " + error.message();
  }
  return "";
}

}  // namespace compare
