// Standard output and input redirected for the span of one console call, as a pipe, a file,
// the null device or a closed handle, so that the console utilities can be tested without a
// terminal: the bytes a write sends, and what a key wait reads and leaves.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <thread>

#include "platform/console.hpp"

#if defined(_WIN32)
#include <windows.h>  // CreatePipe, SetStdHandle: the handles the platform layer fetches
#else
#include <fcntl.h>    // open, fcntl
#include <pthread.h>  // pthread_kill, to interrupt the writing thread
#include <signal.h>   // sigaction
#include <unistd.h>   // pipe, dup, dup2
#endif

namespace redirected_io {

struct Written {
  uint32_t count;
  std::string bytes;
};

enum class InputKind { kPipe, kFile, kNullDevice, kClosed };

#if defined(_WIN32)

// Standard output is a pipe for the span of one ConsoleWrite while a thread drains it.
inline Written WriteThroughPipe(const char* text) {
  HANDLE readEnd;
  HANDLE writeEnd;
  if (!CreatePipe(&readEnd, &writeEnd, nullptr, 0)) throw std::runtime_error("CreatePipe");
  const HANDLE savedOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  SetStdHandle(STD_OUTPUT_HANDLE, writeEnd);
  Written result = {0, {}};
  // Reads until the writing end closes, so a write that stops short cannot leave it waiting.
  std::thread drain([&] {
    char chunk[1024];
    DWORD got;
    while (ReadFile(readEnd, chunk, sizeof chunk, &got, nullptr) && got > 0) {
      result.bytes.append(chunk, got);
    }
  });
  result.count = ConsoleWrite(text);
  SetStdHandle(STD_OUTPUT_HANDLE, savedOutput);
  CloseHandle(writeEnd);
  drain.join();
  CloseHandle(readEnd);
  return result;
}

// Standard input is the case's source while the object lives; a pipe's writing end is closed
// before the wait, and the closed case is a missing handle.
class RedirectedInput {
 public:
  RedirectedInput(InputKind kind, const std::string& content) {
    saved_ = GetStdHandle(STD_INPUT_HANDLE);
    source_ = Open(kind, content);
    SetStdHandle(STD_INPUT_HANDLE, source_);
  }
  ~RedirectedInput() {
    SetStdHandle(STD_INPUT_HANDLE, saved_);
    if (source_ != nullptr) CloseHandle(source_);
  }
  RedirectedInput(const RedirectedInput&) = delete;
  RedirectedInput& operator=(const RedirectedInput&) = delete;

  std::string ReadRest() {
    std::string rest;
    char chunk[16];
    DWORD got;
    while (source_ != nullptr && ReadFile(source_, chunk, sizeof chunk, &got, nullptr) && got > 0) {
      rest.append(chunk, got);
    }
    return rest;
  }

 private:
  static HANDLE Open(InputKind kind, const std::string& content) {
    const DWORD size = static_cast<DWORD>(content.size());
    DWORD written = 0;
    switch (kind) {
      case InputKind::kPipe: {
        HANDLE readEnd;
        HANDLE writeEnd;
        if (!CreatePipe(&readEnd, &writeEnd, nullptr, 0)) throw std::runtime_error("CreatePipe");
        WriteFile(writeEnd, content.data(), size, &written, nullptr);
        CloseHandle(writeEnd);
        return readEnd;
      }
      case InputKind::kFile: {
        char directory[MAX_PATH];
        char path[MAX_PATH];
        if (GetTempPathA(MAX_PATH, directory) == 0 ||
            GetTempFileNameA(directory, "sbk", 0, path) == 0) {
          throw std::runtime_error("no temporary file");
        }
        const HANDLE file = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                        CREATE_ALWAYS, FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (file == INVALID_HANDLE_VALUE) throw std::runtime_error("CreateFile");
        WriteFile(file, content.data(), size, &written, nullptr);
        SetFilePointer(file, 0, nullptr, FILE_BEGIN);
        return file;
      }
      case InputKind::kNullDevice: {
        const HANDLE null = CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                        nullptr, OPEN_EXISTING, 0, nullptr);
        if (null == INVALID_HANDLE_VALUE) throw std::runtime_error("CreateFile NUL");
        return null;
      }
      case InputKind::kClosed:
        break;
    }
    return nullptr;
  }

  HANDLE saved_ = nullptr;
  HANDLE source_ = nullptr;
};

#else

inline void IgnoreInterrupt(int) {}

// The descriptor (standard output or standard error) is a pipe for the span of one call of
// write, which returns the count it reports; a thread drains the pipe and, around every read,
// interrupts the writer with a signal whose handler does not restart system calls, so that
// writes come back short or fail with EINTR. Nothing is asserted while the pipe is in place,
// since a failure message would go into it. A non-blocking pipe makes a full pipe fail the
// write with EAGAIN instead of waiting.
template <typename Write>
Written WriteThroughPipeAt(int descriptor, Write write, bool nonBlocking) {
  std::fflush(stdout);
  std::fflush(stderr);
  int ends[2];
  if (pipe(ends) != 0) throw std::runtime_error("pipe");
  if (nonBlocking) fcntl(ends[1], F_SETFL, fcntl(ends[1], F_GETFL) | O_NONBLOCK);
  const int savedOutput = dup(descriptor);
  dup2(ends[1], descriptor);
  close(ends[1]);

  struct sigaction interrupt = {};
  interrupt.sa_handler = IgnoreInterrupt;
  sigemptyset(&interrupt.sa_mask);
  struct sigaction savedAction;
  sigaction(SIGUSR1, &interrupt, &savedAction);

  const pthread_t writer = pthread_self();
  std::atomic<bool> writing = true;
  Written result = {0, {}};
  // Reads until end of file, which comes when the pipe stops being standard output, so a
  // write that stops short cannot leave the thread waiting.
  std::thread drain([&] {
    char chunk[1024];
    for (;;) {
      // Before the read the pipe is full, so a writer that wrote nothing yet fails with EINTR;
      // after it, the writer has room again and comes back short.
      if (writing) pthread_kill(writer, SIGUSR1);
      const ssize_t got = read(ends[0], chunk, sizeof chunk);
      if (got <= 0) break;
      result.bytes.append(chunk, static_cast<size_t>(got));
      if (writing) pthread_kill(writer, SIGUSR1);
    }
  });
  result.count = write();
  writing = false;
  dup2(savedOutput, descriptor);
  close(savedOutput);
  drain.join();
  close(ends[0]);
  sigaction(SIGUSR1, &savedAction, nullptr);
  return result;
}

// ConsoleWrite of text through a pipe that is standard output.
inline Written WriteThroughPipe(const char* text, bool nonBlocking = false) {
  return WriteThroughPipeAt(
      STDOUT_FILENO, [text] { return ConsoleWrite(text); }, nonBlocking);
}

// Standard input is the case's source while the object lives; a pipe's writing end is closed
// before the wait.
class RedirectedInput {
 public:
  RedirectedInput(InputKind kind, const std::string& content) {
    // The test program itself may have been started with standard input closed.
    saved_ = dup(STDIN_FILENO);
    const int source = Open(kind, content);
    if (source < 0) {
      close(STDIN_FILENO);
    } else if (source != STDIN_FILENO) {
      dup2(source, STDIN_FILENO);
      close(source);
    }
  }
  ~RedirectedInput() {
    if (saved_ < 0) {
      close(STDIN_FILENO);
    } else {
      dup2(saved_, STDIN_FILENO);
      close(saved_);
    }
  }
  RedirectedInput(const RedirectedInput&) = delete;
  RedirectedInput& operator=(const RedirectedInput&) = delete;

  std::string ReadRest() {
    std::string rest;
    char chunk[16];
    ssize_t got;
    while ((got = read(STDIN_FILENO, chunk, sizeof chunk)) > 0) {
      rest.append(chunk, static_cast<size_t>(got));
    }
    return rest;
  }

 private:
  static int Open(InputKind kind, const std::string& content) {
    const auto size = static_cast<ssize_t>(content.size());
    switch (kind) {
      case InputKind::kPipe: {
        int ends[2];
        if (pipe(ends) != 0) throw std::runtime_error("pipe");
        if (write(ends[1], content.data(), content.size()) != size) {
          throw std::runtime_error("write");
        }
        close(ends[1]);
        return ends[0];
      }
      case InputKind::kFile: {
        std::FILE* file = std::tmpfile();
        if (file == nullptr) throw std::runtime_error("tmpfile");
        const int fd = dup(fileno(file));
        std::fclose(file);
        if (write(fd, content.data(), content.size()) != size) {
          throw std::runtime_error("write");
        }
        lseek(fd, 0, SEEK_SET);
        return fd;
      }
      case InputKind::kNullDevice:
        return open("/dev/null", O_RDONLY);
      case InputKind::kClosed:
        break;
    }
    return -1;
  }

  int saved_ = -1;
};

#endif

}  // namespace redirected_io
