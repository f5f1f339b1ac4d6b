// One page of memory, or a few, between two inaccessible ones: a read one byte before its
// start or past its end faults, which turns an out-of-bounds read into a test failure instead of a
// silent pass.
#pragma once

#if defined(_WIN32)
// Without these, windows.h defines min and max as macros, which breaks std::min and
// numeric_limits<T>::max() in the tests that include this header.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>  // VirtualAlloc, VirtualProtect, VirtualFree, GetSystemInfo
#else
#include <sys/mman.h>  // mmap, mprotect
#include <unistd.h>    // sysconf
#endif

#include <cstddef>
#include <cstring>
#include <stdexcept>

class GuardedBuffer {
 public:
#if defined(_WIN32)
  explicit GuardedBuffer(size_t pages = 1) : pages_(pages) {
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    page_ = system.dwPageSize;
    void* mapping =
        VirtualAlloc(nullptr, (pages_ + 2) * page_, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (mapping == nullptr) throw std::runtime_error("VirtualAlloc failed");
    base_ = static_cast<char*>(mapping);
    DWORD previous;
    if (!VirtualProtect(base_, page_, PAGE_NOACCESS, &previous) ||
        !VirtualProtect(base_ + (pages_ + 1) * page_, page_, PAGE_NOACCESS, &previous)) {
      VirtualFree(base_, 0, MEM_RELEASE);
      throw std::runtime_error("VirtualProtect failed");
    }
  }
  ~GuardedBuffer() { VirtualFree(base_, 0, MEM_RELEASE); }
#else
  explicit GuardedBuffer(size_t pages = 1) : pages_(pages) {
    page_ = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    void* mapping = mmap(nullptr, (pages_ + 2) * page_, PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED) throw std::runtime_error("mmap failed");
    base_ = static_cast<char*>(mapping);
    if (mprotect(base_, page_, PROT_NONE) != 0 ||
        mprotect(base_ + (pages_ + 1) * page_, page_, PROT_NONE) != 0) {
      munmap(base_, (pages_ + 2) * page_);
      throw std::runtime_error("mprotect failed");
    }
  }
  ~GuardedBuffer() { munmap(base_, (pages_ + 2) * page_); }
#endif
  GuardedBuffer(const GuardedBuffer&) = delete;
  GuardedBuffer& operator=(const GuardedBuffer&) = delete;

  // Copies length bytes so that the last one is the byte right before the guard page, and
  // returns where the first one went. length is at most the buffer's pages.
  char* PlaceAtEnd(const void* bytes, size_t length) {
    char* start = base_ + (pages_ + 1) * page_ - length;
    std::memcpy(start, bytes, length);
    return start;
  }

  // Copies length bytes so that the first one is the byte right after a guard page, and
  // returns where it went. length is at most the buffer's pages.
  char* PlaceAtStart(const void* bytes, size_t length) {
    char* start = base_ + page_;
    std::memcpy(start, bytes, length);
    return start;
  }

  // PlaceAtEnd where atEnd, else PlaceAtStart: the two sides a test places an input at in turn.
  char* Place(const void* bytes, size_t length, bool atEnd) {
    return atEnd ? PlaceAtEnd(bytes, length) : PlaceAtStart(bytes, length);
  }

  // The same for a zero-terminated text: its terminator is the last accessible byte.
  char* PlaceTextAtEnd(const char* text) { return PlaceAtEnd(text, std::strlen(text) + 1); }

 private:
  size_t pages_;
  size_t page_ = 0;
  char* base_ = nullptr;
};
