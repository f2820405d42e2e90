#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace VAVAdadiz {

// The 2048 header bytes exactly as read; fields are little-endian words.
struct PS1ExeHeader {
    static constexpr std::size_t kSize = 0x800;
    static constexpr std::size_t kEntryPc = 0x010;
    static constexpr std::size_t kLoadAddress = 0x018;
    static constexpr std::size_t kProgramSize = 0x01C;
    static constexpr std::size_t kBssAddress = 0x028;
    static constexpr std::size_t kBssSize = 0x02C;
    static constexpr std::size_t kStackBase = 0x038;
    static constexpr std::size_t kGuardMarker = 0x7E0;
    static constexpr std::size_t kGuardCount = 0x7E8;

    std::array<std::uint8_t, kSize> bytes{};

    std::uint32_t word(std::size_t offset) const;
    void set_word(std::size_t offset, std::uint32_t value);

    std::uint32_t entry_pc() const { return word(kEntryPc); }
    std::uint32_t load_address() const { return word(kLoadAddress); }
    std::uint32_t program_size() const { return word(kProgramSize); }
    std::uint32_t bss_address() const { return word(kBssAddress); }
    std::uint32_t bss_size() const { return word(kBssSize); }
    std::uint32_t stack_base() const { return word(kStackBase); }
};

struct PS1Executable {
    PS1ExeHeader header;
    std::vector<std::uint8_t> payload;
    std::uint32_t analysis_guard_bytes = 0;

    bool validate(std::string& error) const;
};

// Smallest file accepted: the header and one instruction.
inline constexpr std::size_t kPs1ExeMinFileSize = PS1ExeHeader::kSize + 4;

// Never throws on bad input: failures come back as an empty result (or
// false) with the reason in `error`, which is left alone on a clean success.
class PS1ExeParser {
  public:
    static std::optional<PS1Executable> parse_file(const std::filesystem::path& path, std::string& error);
    static std::optional<PS1Executable> parse_buffer(const std::vector<std::uint8_t>& bytes, std::string& error);
    static bool validate_header(const PS1ExeHeader& header, std::string& error);
};

std::uint32_t decode_analysis_guard_bytes(const PS1ExeHeader& header, std::uint32_t payload_size);

bool apply_static_analysis_bound(PS1Executable& exe, std::uint32_t bound, std::string& error);

} // namespace VAVAdadiz
