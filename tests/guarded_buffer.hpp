// Memory whose end is followed by an inaccessible page: a read one byte past the end faults,
// which turns an out-of-bounds read into a test failure instead of a silent pass.
#pragma once

#include <sys/mman.h>  // mmap, mprotect
#include <unistd.h>    // sysconf

#include <cstddef>
#include <cstring>
#include <stdexcept>

class GuardedBuffer {
 public:
  GuardedBuffer() {
    page_ = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    void* mapping = mmap(nullptr, 2 * page_, PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED) throw std::runtime_error("mmap failed");
    base_ = static_cast<char*>(mapping);
    if (mprotect(base_ + page_, page_, PROT_NONE) != 0) throw std::runtime_error("mprotect");
  }
  ~GuardedBuffer() { munmap(base_, 2 * page_); }
  GuardedBuffer(const GuardedBuffer&) = delete;
  GuardedBuffer& operator=(const GuardedBuffer&) = delete;

  // Copies length bytes so that the last one is the byte right before the guard page, and
  // returns where the first one went. length is at most one page.
  char* PlaceAtEnd(const void* bytes, size_t length) {
    char* start = base_ + page_ - length;
    std::memcpy(start, bytes, length);
    return start;
  }

  // The same for a zero-terminated text: its terminator is the last accessible byte.
  char* PlaceTextAtEnd(const char* text) { return PlaceAtEnd(text, std::strlen(text) + 1); }

 private:
  size_t page_ = 0;
  char* base_ = nullptr;
};
