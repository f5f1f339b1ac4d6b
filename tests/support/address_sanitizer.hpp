// Whether the tests run under the address sanitizer, whose allocator answers a failed
// allocation with a report of its own and which reserves more address space than a limit of a
// test allows.
#pragma once

namespace address_sanitizer {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kOn = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kOn = true;
#else
inline constexpr bool kOn = false;
#endif
#else
inline constexpr bool kOn = false;
#endif

}  // namespace address_sanitizer
