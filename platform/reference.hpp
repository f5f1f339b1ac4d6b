// The platform's own substring searches, timed beside the project's routines. The wrappers
// are always inlined, so a timed loop calls the library function itself, through its usual
// shared-library linkage.
#pragma once

#if defined(_WIN32)
#include <string.h>   // strstr, from the C runtime
#include <windows.h>  // the types shlwapi.h needs
#include <shlwapi.h>  // StrStrIA
#else
#include <string.h>  // strstr; strcasestr, the C library's case-insensitive search
#endif

namespace platform {

[[gnu::always_inline]] inline const char* ReferenceSearch(const char* text, const char* pattern) {
  return strstr(text, pattern);
}

[[gnu::always_inline]] inline const char* ReferenceSearchIgnoringCase(const char* text,
                                                                      const char* pattern) {
#if defined(_WIN32)
  return StrStrIA(text, pattern);
#else
  return strcasestr(text, pattern);
#endif
}

}  // namespace platform
