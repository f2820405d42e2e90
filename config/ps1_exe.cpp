/*
 * Reads PS-X EXE images from memory or disc and refuses those whose header or contents do not fit
 * the console's memory map. Both parse functions check the minimum size, take the 2048 header
 * bytes, and pass a payload reader to finish_parse, which calls it after the header and the
 * declared length have been accepted. The finished executable is then validated as a whole,
 * including its BSS range. A separate step can later cut the image to a smaller analysis bound,
 * rewriting header and payload together so that their sizes still agree.
 */
#include "config/ps1_exe.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string_view>

#include <fmt/core.h>

namespace VAVAdadiz {

namespace {

constexpr std::uint32_t kRamWindow = 0x800000;
// Drops the three segment bits, so 0x80010000 and 0xA0010000 both become 0x00010000 and can be
// compared as places in RAM.
constexpr std::uint32_t kPhysMask = 0x1FFFFFFF;

const char* segment_name(std::uint32_t addr) {
    // The top three bits select the segment: 0x80010000 gives 4 and 0xA0010000 gives 5. Value 0
    // covers just the first 512 MiB of KUSEG, which is enough for RAM addresses. Null means that
    // no accepted segment matches.
    switch (addr >> 29) {
        case 0: return "KUSEG";
        case 4: return "KSEG0";
        case 5: return "KSEG1";
        default: return nullptr;
    }
}

// The mask tests the bits between the 8 MiB offset and the segment, so 0x807FFFFC passes and
// 0x80800000 does not.
bool in_main_ram(std::uint32_t addr) { return segment_name(addr) != nullptr && (addr & 0x1F800000u) == 0; }

using PayloadReader = std::function<bool(std::vector<std::uint8_t>&, std::uint32_t)>;

// Shared tail of both parse paths: `total` is the size of the whole file,
// the payload itself is only fetched once the header has been judged.
std::optional<PS1Executable> finish_parse(const PS1ExeHeader& header, std::uint64_t total,
                                          const PayloadReader& read_payload, std::string& error) {
    if (!PS1ExeParser::validate_header(header, error)) return std::nullopt;
    const std::uint32_t size = header.program_size();
    // Computed in 64 bits and compared with the real size before any payload is read. A program
    // size of 0x800 declares 4096 bytes: a 4000-byte file is refused, and a 4100-byte file loads
    // with its last 4 bytes ignored.
    const std::uint64_t declared = PS1ExeHeader::kSize + std::uint64_t{size};
    if (total < declared) {
        error = fmt::format("File size mismatch: header specifies {} bytes total (2048 + {}), got {}", declared, size,
                            total);
        return std::nullopt;
    }
    if (total > declared) {
        std::fputs(fmt::format("vavadadiz: PS-X EXE is {} bytes on disc; header declares {} (2048 + {}). "
                               "Using the header-declared program length and ignoring {} trailing bytes.\n",
                               total, declared, size, total - declared)
                       .c_str(),
                   stderr);
    }
    PS1Executable exe;
    exe.header = header;
    if (!read_payload(exe.payload, size)) {
        error = "Failed to read file";
        return std::nullopt;
    }
    exe.analysis_guard_bytes = decode_analysis_guard_bytes(header, size);
    // Runs the header checks again and adds those that need the payload, namely its size and the
    // BSS overlap.
    if (!exe.validate(error)) return std::nullopt;
    return exe;
}

} // namespace

std::uint32_t PS1ExeHeader::word(std::size_t offset) const {
    // Each byte is widened before shifting, because a byte of 0x80 or more shifted by 24 as an int
    // would reach the sign bit. The bytes 00 00 01 80 give 0x80010000 on any host. The offset is
    // not checked and must leave room for four bytes.
    return std::uint32_t{bytes[offset]} | std::uint32_t{bytes[offset + 1]} << 8 |
           std::uint32_t{bytes[offset + 2]} << 16 | std::uint32_t{bytes[offset + 3]} << 24;
}

void PS1ExeHeader::set_word(std::size_t offset, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

bool PS1ExeParser::validate_header(const PS1ExeHeader& h, std::string& error) {
    if (std::memcmp(h.bytes.data(), "PS-X EXE", 8) != 0) {
        const char* magic = reinterpret_cast<const char*>(h.bytes.data());
        // The eight bytes need not contain a terminating zero, so strnlen bounds the text that
        // goes into the message.
        error = fmt::format("Invalid magic identifier. Expected 'PS-X EXE', got '{}'",
                            std::string_view(magic, strnlen(magic, 8)));
        return false;
    }
    const std::uint32_t load = h.load_address();
    const std::uint32_t size = h.program_size();
    const std::uint32_t entry = h.entry_pc();
    if (!in_main_ram(load)) {
        error = fmt::format(
            "Invalid load address 0x{:08X}. Must be in main RAM: KUSEG 0x00000000-0x007FFFFF, "
            "KSEG0 0x80000000-0x807FFFFF or KSEG1 0xA0000000-0xA07FFFFF",
            load);
        return false;
    }
    if (size == 0) {
        error = "Invalid file size: 0 bytes";
        return false;
    }
    // Limiting the size first keeps the additions below from wrapping around 32 bits.
    if (size > kRamWindow) {
        error = fmt::format("Suspicious file size: {} bytes (> 8 MiB main-RAM window)", size);
        return false;
    }
    // Ending exactly at the window's edge is allowed: offset 0x10000 with size 0x7F0000 sums to
    // 0x800000 and passes, while one more byte fails.
    if ((load & (kRamWindow - 1)) + size > kRamWindow) {
        error = fmt::format("Load region overflows RAM: 0x{:08X}-0x{:08X} (beyond 0x{:08X})", load, load + size,
                            (load & 0xE0000000u) | kRamWindow);
        return false;
    }
    if (!in_main_ram(entry)) {
        error = fmt::format("Invalid entry point 0x{:08X}. Must be in main RAM (KUSEG, KSEG0 or KSEG1)", entry);
        return false;
    }
    // Both addresses have passed in_main_ram by now, so segment_name cannot return null for the
    // message. Equal segments also let the range test below compare the addresses directly.
    if ((entry >> 29) != (load >> 29)) {
        error = fmt::format(
            "Entry point 0x{:08X} ({}) and load address 0x{:08X} ({}) are in different "
            "segments; an image has one link segment",
            entry, segment_name(entry), load, segment_name(load));
        return false;
    }
    // This case fills error but still returns true, so callers must go by the return value and not
    // by whether error is empty.
    if (entry < load || entry >= load + size) {
        error = fmt::format(
            "Warning: Entry point 0x{:08X} is outside loaded range [0x{:08X}, 0x{:08X}). "
            "This may indicate overlay-based loading.",
            entry, load, load + size);
    }
    return true;
}

bool PS1Executable::validate(std::string& error) const {
    if (!PS1ExeParser::validate_header(header, error)) return false;
    const std::uint32_t size = header.program_size();
    if (payload.size() != size) {
        error = fmt::format("Code data size mismatch: header specifies {} bytes, got {}", size, payload.size());
        return false;
    }
    const std::uint32_t bss = header.bss_address();
    const std::uint32_t bss_size = header.bss_size();
    // With a size of zero the BSS address has no meaning and is not looked at.
    if (bss_size == 0) return true;
    const std::uint32_t load = header.load_address();
    // Compared without segment bits, since the BSS address may name the same RAM through another
    // segment than the load address.
    const std::uint32_t bss_phys = bss & kPhysMask;
    const std::uint32_t load_phys = load & kPhysMask;
    const std::uint32_t end_phys = (load + size) & kPhysMask;
    // BSS that starts at or after the end of the image cannot overlap it.
    if (bss_phys >= end_phys) return true;
    if (bss_phys < load_phys) {
        error = fmt::format("BSS section [0x{:08X}, 0x{:08X}) begins before code [0x{:08X}, 0x{:08X})", bss,
                            bss + bss_size, load, load + size);
        return false;
    }
    // The offset lies inside the payload because its size was matched with the header and both
    // ends were tested above. With load 0x80010000, size 0x2000 and BSS at 0x80011800, the scan
    // starts at payload offset 0x1800 and wants the remaining 0x800 bytes to be zero.
    const auto first = payload.begin() + (bss_phys - load_phys);
    if (std::any_of(first, payload.end(), [](std::uint8_t b) { return b != 0; })) {
        error = fmt::format("BSS section [0x{:08X}, 0x{:08X}) overlaps non-zero code/data [0x{:08X}, 0x{:08X})", bss,
                            bss + bss_size, load, load + size);
        return false;
    }
    return true;
}

std::optional<PS1Executable> PS1ExeParser::parse_buffer(const std::vector<std::uint8_t>& bytes, std::string& error) {
    if (bytes.size() < kPs1ExeMinFileSize) {
        error = fmt::format("Buffer too small: {} bytes (minimum 2052 bytes)", bytes.size());
        return std::nullopt;
    }
    PS1ExeHeader header;
    std::copy_n(bytes.begin(), PS1ExeHeader::kSize, header.bytes.begin());
    return finish_parse(
        header, bytes.size(),
        [&](std::vector<std::uint8_t>& out, std::uint32_t n) {
            // Taking n bytes here stays within the buffer because finish_parse has already
            // compared its size with the declared total.
            const auto from = bytes.begin() + PS1ExeHeader::kSize;
            out.assign(from, from + n);
            return true;
        },
        error);
}

std::optional<PS1Executable> PS1ExeParser::parse_file(const std::filesystem::path& path, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = fmt::format("Failed to open file: {}", path.string());
        return std::nullopt;
    }
    in.seekg(0, std::ios::end);
    // Signed on purpose of the next test: tellg returns -1 on failure, which then counts as too
    // small.
    const std::streamoff file_size = in.tellg();
    in.seekg(0, std::ios::beg);
    if (file_size < static_cast<std::streamoff>(kPs1ExeMinFileSize)) {
        error = fmt::format("File too small: {} bytes (minimum 2052 bytes)", file_size);
        return std::nullopt;
    }
    // Read the header first: a wrongly named disc image must not be pulled
    // into memory whole just to be refused.
    PS1ExeHeader header;
    if (!in.read(reinterpret_cast<char*>(header.bytes.data()), PS1ExeHeader::kSize)) {
        error = "Failed to read file";
        return std::nullopt;
    }
    return finish_parse(
        header, static_cast<std::uint64_t>(file_size),
        [&](std::vector<std::uint8_t>& out, std::uint32_t n) {
            // Reading continues where the header read stopped, at offset 2048, so nothing may move
            // the stream in between. A short read makes the result false.
            out.resize(n);
            return static_cast<bool>(in.read(reinterpret_cast<char*>(out.data()), n));
        },
        error);
}

// Returns 0 both when the marker is absent and when the count is unacceptable. A usable count is a
// multiple of 4 from 4 to 4096 and leaves at least one more 4-byte word in the payload, so a count
// of 4096 needs 4100 bytes.
std::uint32_t decode_analysis_guard_bytes(const PS1ExeHeader& header, std::uint32_t payload_size) {
    if (std::memcmp(header.bytes.data() + PS1ExeHeader::kGuardMarker, "PSXOGRD1", 8) != 0) return 0;
    const std::uint32_t g = header.word(PS1ExeHeader::kGuardCount);
    if (g < 1 || g > 4096 || g % 4 != 0) return 0;
    if (std::uint64_t{g} + 4 > payload_size) return 0;
    return g;
}

// Makes all its checks before touching exe, so a refused bound leaves the executable unchanged.
// With a size of 0x1800, a bound of 0x1800 or 0x2000 succeeds without any change, 0x1000
// truncates, and 0x3000 is refused.
bool apply_static_analysis_bound(PS1Executable& exe, std::uint32_t bound, std::string& error) {
    const std::uint32_t load = exe.header.load_address();
    const std::uint32_t size = exe.header.program_size();
    const std::uint32_t entry = exe.header.entry_pc();
    if (bound == 0) {
        error = "game.text_size must be nonzero";
        return false;
    }
    if (bound % 4 != 0) {
        error = fmt::format("game.text_size 0x{:X} is not instruction-aligned", bound);
        return false;
    }
    if (std::uint64_t{load & kPhysMask} + bound > kRamWindow) {
        error = fmt::format("game.text_size 0x{:X} extends past PS1 RAM", bound);
        return false;
    }
    // Stricter than header validation, which tolerates an entry point outside the image. The
    // smaller of bound and size is used because a reservation adds no code: the entry must lie in
    // bytes that remain loaded.
    const std::uint64_t covered_end = std::uint64_t{load} + std::min(bound, size);
    if (entry < load || entry >= covered_end) {
        error = fmt::format("game.text_size 0x{:X} excludes entry_pc 0x{:08X}", bound, entry);
        return false;
    }
    // A bound past the image is only ever a reservation, never a truncation, so
    // the page-alignment rule of truncations does not apply to it: a bound that
    // is neither the page-rounded size nor page-aligned "exceeds".
    if (bound > size) {
        // Rounds up to the next 4 KiB: 0x1800 + 0xFFF is 0x27FF, which masks to 0x2000. A size
        // already on a page boundary rounds to itself, so no larger bound is accepted for it.
        const std::uint64_t reservation = (std::uint64_t{size} + 0xFFF) & ~std::uint64_t{0xFFF};
        if (bound == reservation) return true;
        error = fmt::format(
            "game.text_size 0x{:X} exceeds PS-X EXE size 0x{:X} and is not its canonical "
            "page-rounded reservation",
            bound, size);
        return false;
    }
    if (bound == size) return true;
    if (bound % 4096 != 0) {
        error = fmt::format("truncated game.text_size 0x{:X} must be 4 KiB page-aligned", bound);
        return false;
    }
    // Ensures that the resize below really shrinks the payload; a shorter one could be padded with
    // zeros instead.
    if (exe.payload.size() != size) {
        error =
            fmt::format("cannot apply analysis bound: EXE payload is {} bytes, header is {}", exe.payload.size(), size);
        return false;
    }
    // Header and payload change together, since validate demands equal sizes. The guard count was
    // decoded against the longer payload and is cleared with the removed tail.
    exe.header.set_word(PS1ExeHeader::kProgramSize, bound);
    exe.payload.resize(bound);
    exe.analysis_guard_bytes = 0;
    return true;
}

} // namespace VAVAdadiz
