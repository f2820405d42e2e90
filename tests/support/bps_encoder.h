// A small BPS patch maker for tests and benchmarks, from the format's description: a
// greedy pass that uses all four actions (source read, target read, source copy, target
// copy), so that patching code can be checked against targets it did not make itself.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vdz_test {

// BPS variable-length number: seven bits a byte, low first, the last byte marked by bit 7,
// each continuation worth one more (so every value has exactly one encoding).
void bps_put_number(std::vector<uint8_t>& out, uint64_t value);

// "BPS1", the sizes, the metadata and actions, then the source, target and patch CRC-32s.
std::vector<uint8_t> bps_encode(const std::vector<uint8_t>& source, const std::vector<uint8_t>& target,
                                const std::string& metadata = "");

// Appends the three CRC-32s to a hand-made body that starts with "BPS1".
std::vector<uint8_t> bps_seal(std::vector<uint8_t> body, const std::vector<uint8_t>& source,
                              const std::vector<uint8_t>& target);

} // namespace vdz_test
