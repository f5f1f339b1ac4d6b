// Where the comparison's texts and needles live, and the pieces their makers share. Every search
// points into them, so they are kept until the program ends.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace compare {

// text, kept where it stays put until the program ends.
const std::string& Keep(std::string text);

// pattern with its first byte in upper case, as the case-insensitive engines are given it.
std::string Capitalised(std::string_view pattern);

// length bytes of the endless repetition of cycle, aligned so that its last byte is the
// cycle's last: what comes after it continues the cycle.
std::string CycleEndingAt(std::string_view cycle, size_t length);

}  // namespace compare
