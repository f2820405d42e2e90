// The capture store's bytes: windows of executed pages laid out as the store's JSON array,
// and the fingerprint that names each distinct content.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace psx::capture {

// Word bitmaps have one bit per 32-bit RAM word (bit i & 7 of byte i >> 3); the page
// bitmap one bit per 4 KB page in 32-bit words.
struct EvidenceView {
    const uint8_t* ram = nullptr;
    uint32_t ram_size = 0;
    const uint8_t* executed = nullptr;
    const uint8_t* dispatch = nullptr;
    const uint8_t* segments[3] = {nullptr, nullptr, nullptr};
    const uint32_t* pages = nullptr;
    uint32_t page_words = 0;
    uint32_t overlay_floor = 0;
};

inline bool word_bit(const uint8_t* bitmap, uint32_t word) { return (bitmap[word >> 3] >> (word & 7)) & 1u; }

// The pages to write for [first, end): every page of the range holding an executed word,
// with widen also the page before and the one after. out holds words entries.
void executed_pages(uint32_t* out, uint32_t words, const uint8_t* executed, uint32_t ram_size, uint32_t first,
                    uint32_t end, bool widen);

// The whole store file for the evidence.
std::string store_text(const EvidenceView& ev);

// FNV-1a with the store's own start value; names history files.
uint64_t fingerprint(const void* data, size_t size);

// The JSON text without whitespace outside strings (the addendum's captures line).
std::string strip_json_whitespace(const std::string& text);

// A JSON string literal with control characters as \uXXXX.
std::string json_string(const std::string& text);

} // namespace psx::capture
