/*
 * Hashes all the bytes in one update and spells the digest out in hexadecimal.
 */
#include "compare/workloads/sha256.hpp"

#include <nettle/sha2.h>  // sha256_init, sha256_update, sha256_digest

#include <array>
#include <cstdint>

namespace compare {

std::string Sha256Hex(std::string_view bytes) {
  sha256_ctx context;
  sha256_init(&context);
  sha256_update(&context, bytes.size(), reinterpret_cast<const uint8_t*>(bytes.data()));
  std::array<uint8_t, SHA256_DIGEST_SIZE> digest;
  sha256_digest(&context, digest.size(), digest.data());
  constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (const uint8_t byte : digest) {
    // High half first: 0x0a becomes "0a", its zero half kept, so every byte gives two digits.
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 0xf];
  }
  return hex;
}

}  // namespace compare
