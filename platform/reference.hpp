// The platform's own substring searches, timed beside the project's routines. The wrappers
// are always inlined, so a timed loop calls the library function itself, through its usual
// shared-library linkage.
#pragma once

#if defined(_WIN32)
#include <string.h>  // strstr, from the C runtime

// The shell library's case-insensitive search, declared here rather than through shlwapi.h:
// its import declaration lets the compiler load the import-table entry into a register before
// the timed loop and call through it. Declared plainly, it is called through the import
// library's stub, one direct call like every other case.
extern "C" char* __attribute__((stdcall)) StrStrIA(const char* text, const char* pattern);
#else
#include <string.h>  // strstr; strcasestr, the C library's case-insensitive search
#endif

#include "util/attributes.hpp"

namespace platform {

SEARCHBENCH_FORCE_INLINE inline const char* ReferenceSearch(const char* text, const char* pattern) {
  return strstr(text, pattern);
}

SEARCHBENCH_FORCE_INLINE inline const char* ReferenceSearchIgnoringCase(const char* text,
                                                                        const char* pattern) {
#if defined(_WIN32)
  return StrStrIA(text, pattern);
#else
  return strcasestr(text, pattern);
#endif
}

}  // namespace platform
