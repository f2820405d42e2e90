/*
 * Turns RAM and its evidence bitmaps into the store's text, and hashes such text. A caller first
 * has executed_pages reduce the executed-word bitmap to a page bitmap; store_text then walks those
 * pages, joins neighbours into windows and has append_window write each one as a JSON object. The
 * view holds borrowed pointers, so the memory behind it must stay alive and unchanged during the
 * call. No state is kept between calls, so equal evidence gives equal text and an equal
 * fingerprint.
 */
#include "codegen/capture/capture_store_format.h"

#include <openssl/evp.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace psx::capture {
namespace {

constexpr uint32_t kPage = 4096;
constexpr uint32_t kWordsPerPage = kPage / 4;

bool page_bit(const uint32_t* pages, uint32_t words, uint32_t page) {
    // The bound comes first, so a page past the end of the bitmap counts as unmarked instead of
    // being read.
    return (page >> 5) < words && ((pages[page >> 5] >> (page & 31)) & 1u);
}

bool page_has_evidence(const uint8_t* bitmap, uint32_t page) {
    // A page has 1024 words and so 128 bitmap bytes: page 16 starts at byte 2048.
    const uint8_t* p = bitmap + page * (kWordsPerPage / 8);
    for (uint32_t i = 0; i < kWordsPerPage / 8; ++i)
        if (p[i]) return true;
    return false;
}

void append_fmt(std::string& out, const char* fmt, uint32_t v) {
    char buf[32];
    int n = std::snprintf(buf, sizeof buf, fmt, v);
    out.append(buf, (size_t)n);
}

void append_pc_list(std::string& out, const uint8_t* bitmap, uint32_t first_word, uint32_t end_word,
                    uint32_t high_bits) {
    bool any = false;
    for (uint32_t w = first_word; w < end_word; ++w) {
        if (!word_bit(bitmap, w)) continue;
        if (any) out += ", ";
        // The bit index is a word number, so word 0x4000 becomes 0x10000 and, with the kseg0 bit,
        // prints as 0x80010000.
        append_fmt(out, "\"0x%08X\"", (w << 2) | high_bits);
        any = true;
    }
}

// Dispatch words also marked in one segment plane.
void append_segment_list(std::string& out, const uint8_t* dispatch, const uint8_t* plane, uint32_t first_word,
                         uint32_t end_word, uint32_t high_bits) {
    bool any = false;
    for (uint32_t w = first_word; w < end_word; ++w) {
        // A null plane leaves the list empty but still valid JSON.
        if (!word_bit(dispatch, w) || !plane || !word_bit(plane, w)) continue;
        if (any) out += ", ";
        append_fmt(out, "\"0x%08X\"", (w << 2) | high_bits);
        any = true;
    }
}

std::string base64(const uint8_t* data, uint32_t size) {
    // Four characters for each started group of three bytes, plus one byte for the terminator that
    // EVP_EncodeBlock writes: 4100 bytes need 5468 + 1. The returned length leaves the terminator
    // out.
    std::vector<unsigned char> out(4 * ((size + 2) / 3) + 1);
    int n = EVP_EncodeBlock(out.data(), data, (int)size);
    return std::string(reinterpret_cast<const char*>(out.data()), n > 0 ? (size_t)n : 0);
}

void append_window(std::string& out, const EvidenceView& ev, uint32_t first_page, uint32_t end_page) {
    const uint32_t start = first_page * kPage;
    const uint32_t span = (end_page - first_page) * kPage;
    // One extra word after the window is stored when RAM still has it. Page 16 alone gives size
    // 4100 with guard 4; a window that ends at the top of RAM gets guard 0. The PC lists stop at
    // the span, so a mark on the guard word is not listed here.
    const uint32_t guard = start + span + 4 <= ev.ram_size ? 4u : 0u;
    const uint32_t size = span + guard;
    const uint32_t fw = start / 4, ew = (start + span) / 4;
    out += "  {\n";
    out += "    \"schema\": \"vavadadiz overlay capture v3\",\n";
    append_fmt(out, "    \"load_addr\": \"0x%08X\",\n", (start & 0x7FF000u) | 0x80000000u);
    append_fmt(out, "    \"size\": %u,\n", size);
    append_fmt(out, "    \"guard_bytes\": %u,\n", guard);
    out += "    \"bytes_b64\": \"";
    out += base64(ev.ram + start, size);
    out += "\",\n";
    out += "    \"executed_pcs\": [";
    append_pc_list(out, ev.executed, fw, ew, 0x80000000u);
    out += "],\n";
    out += "    \"dispatch_entry_pcs\": [";
    append_pc_list(out, ev.dispatch, fw, ew, 0x80000000u);
    out += "],\n";
    out += "    \"dispatch_entry_segments\": {";
    static const char* const kNames[3] = {"kuseg", "kseg0", "kseg1"};
    static const uint32_t kHigh[3] = {0, 0x80000000u, 0xA0000000u};
    for (int s = 0; s < 3; ++s) {
        out += s ? ", \"" : "\"";
        out += kNames[s];
        out += "\": [";
        append_segment_list(out, ev.dispatch, ev.segments[s], fw, ew, kHigh[s]);
        out += "]";
    }
    out += "},\n";
    out += "    \"function_entry_pcs\": [],\n";
    out += "    \"seeds\": [";
    append_pc_list(out, ev.dispatch, fw, ew, 0x80000000u);
    out += "]\n";
    out += "  }";
}

} // namespace

void executed_pages(uint32_t* out, uint32_t words, const uint8_t* executed, uint32_t ram_size, uint32_t first,
                    uint32_t end, bool widen) {
    std::memset(out, 0, words * sizeof(uint32_t));
    if (end > ram_size) end = ram_size;
    // out is already zeroed here, so an empty range or one outside RAM leaves no page marked.
    if (first >= end) return;
    uint32_t lo = first >> 12, hi = (end - 1) >> 12;
    if (widen) {
        // Both tests keep the widened range inside RAM: page 0 has no page before it, and the last
        // page none after it. For [0x10000, 0x11000) the pages looked at become 15 to 17, and a
        // neighbour without executed words still stays unmarked.
        if (first >= kPage) --lo;
        if ((hi + 1) * kPage < ram_size) ++hi;
    }
    for (uint32_t page = lo; page <= hi; ++page) {
        if ((page >> 5) >= words) break;
        if (page_has_evidence(executed, page)) out[page >> 5] |= 1u << (page & 31);
    }
}

std::string store_text(const EvidenceView& ev) {
    std::string out = "[\n";
    bool first_window = true;
    const uint32_t ram_pages = ev.ram_size / kPage;
    uint32_t floor_page = ev.overlay_floor >> 12;
    if (floor_page < 16) floor_page = 16;
    if (floor_page > ram_pages) floor_page = ram_pages;
    // Windows are built separately below page 16, from there to the overlay floor, and above the
    // floor, so no window crosses either boundary. A floor of 0 is raised to page 16, which leaves
    // the middle range empty.
    const uint32_t bounds[3][2] = {{0, 16 < ram_pages ? 16 : ram_pages}, {16, floor_page}, {floor_page, ram_pages}};
    for (const auto& range : bounds) {
        uint32_t page = range[0];
        while (page < range[1]) {
            if (!page_bit(ev.pages, ev.page_words, page)) {
                ++page;
                continue;
            }
            uint32_t end = page;
            bool evidence = false;
            while (end < range[1] && page_bit(ev.pages, ev.page_words, end)) {
                evidence = evidence || page_has_evidence(ev.executed, end) || page_has_evidence(ev.dispatch, end);
                ++end;
            }
            // A run of marked pages is written if at least one of them holds an executed or
            // dispatch bit; quiet pages inside such a run are kept.
            if (evidence) {
                if (!first_window) out += ",\n";
                append_window(out, ev, page, end);
                first_window = false;
            }
            page = end;
        }
    }
    out += "\n]\n";
    return out;
}

uint64_t fingerprint(const void* data, size_t size) {
    uint64_t h = 0x14650FB0739D0383ull;
    const auto* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < size; ++i) {
        // The byte goes in before the multiplication, and the product wraps at 64 bits. Empty
        // input returns the start value.
        h ^= p[i];
        h *= 0x100000001B3ull;
    }
    return h;
}

std::string strip_json_whitespace(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    bool in_string = false, escaped = false;
    for (char c : text) {
        if (in_string) {
            out += c;
            // The character after a backslash is used up here, so an escaped quote does not end
            // the string, while the quote after two backslashes does.
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                in_string = false;
            continue;
        }
        if (c == ' ' || c == '\n' || c == '\r' || c == '\t') continue;
        if (c == '"') in_string = true;
        out += c;
    }
    return out;
}

std::string json_string(const std::string& text) {
    std::string out = "\"";
    // Read as unsigned, so UTF-8 bytes from 0x80 up are copied unchanged and do not pass for
    // control characters.
    for (unsigned char c : text) {
        if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04X", c);
            out += buf;
        } else {
            if (c == '"' || c == '\\') out += '\\';
            out += (char)c;
        }
    }
    out += '"';
    return out;
}

} // namespace psx::capture
