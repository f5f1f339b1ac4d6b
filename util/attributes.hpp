// The compiler attributes the routines rely on, each named once. GCC and Clang both take the
// GNU spelling, which, unlike a standard attribute, also applies to a lambda's call operator
// when written after its parameter list.
#pragma once

#ifndef __GNUC__
#error "the routines need GCC's or Clang's attributes: always_inline and no_sanitize"
#endif

// The unrolled steps are straight-line code only once they are inlined, whatever the
// compiler's estimate of their size. A function needs `inline` beside it, which a lambda
// cannot take.
#define SEARCHBENCH_FORCE_INLINE __attribute__((always_inline))

// Marks a routine that reads whole words which may extend past a text's terminator, though
// never into the next 4096-byte block. Those bytes are readable but belong to no object, which
// the address sanitizer would report; it leaves the marked routine alone and goes on checking
// its callers.
#define SEARCHBENCH_READS_PAST_TERMINATOR __attribute__((no_sanitize("address")))
