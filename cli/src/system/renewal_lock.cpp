#include "system/renewal_lock.hpp"

#include <array>
#include <cstdint>

namespace velnor {

std::string renewal_lock_name(std::string_view server) {
  // FNV-1a, 64 bits: the name only has to differ between addresses, not to keep them secret from
  // someone who guesses an address and hashes it.
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (const char c : server) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001b3ULL;
  }
  constexpr std::array<char, 16> digits = {'0', '1', '2', '3', '4', '5', '6', '7',
                                           '8', '9', 'a', 'b', 'c', 'd', 'e', 'f'};
  std::string name = "velnor-renewal-";
  for (int shift = 60; shift >= 0; shift -= 4)
    name += digits[(hash >> shift) & 0xf];
  return name;
}

}  // namespace velnor
