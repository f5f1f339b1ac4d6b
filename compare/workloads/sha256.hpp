// The checksum the corpora are recorded under, so that a corpus that changed is not measured
// as if it were the one the figures were made on.
#pragma once

#include <string>
#include <string_view>

namespace compare {

// SHA-256 of bytes, by Nettle, as 64 lower-case hexadecimal digits (the form sha256sum prints).
std::string Sha256Hex(std::string_view bytes);

}  // namespace compare
