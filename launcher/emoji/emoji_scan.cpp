/*
 * Finds emoji in UTF-8 text by code point tables and a small grammar. ostrel_emoji_scan steps
 * through the text, asks scan_element for an element at each position, and extends a hit across
 * joiners. scan_element reads ahead with peek, which wraps utf8_decode and reports the end of the
 * range as length 0. Nothing is kept between calls, and lengths and offsets are in bytes
 * throughout.
 */
#include "launcher/emoji/emoji.h"

namespace {

// Both ends are inclusive, so a single code point has lo equal to hi.
struct Range {
    uint32_t lo, hi;
};

// Emoji by themselves (regional indicators are handled apart).
constexpr Range kBases[] = {
    {0x231A, 0x231B},   {0x23E9, 0x23EC},   {0x23F0, 0x23F0},   {0x23F3, 0x23F3},   {0x25FD, 0x25FE},
    {0x2614, 0x2615},   {0x2648, 0x2653},   {0x267F, 0x267F},   {0x2693, 0x2693},   {0x26A1, 0x26A1},
    {0x26AA, 0x26AB},   {0x26BD, 0x26BE},   {0x26C4, 0x26C5},   {0x26CE, 0x26CE},   {0x26D4, 0x26D4},
    {0x26EA, 0x26EA},   {0x26F2, 0x26F3},   {0x26F5, 0x26F5},   {0x26FA, 0x26FA},   {0x26FD, 0x26FD},
    {0x2705, 0x2705},   {0x270A, 0x270B},   {0x2728, 0x2728},   {0x274C, 0x274C},   {0x274E, 0x274E},
    {0x2753, 0x2755},   {0x2757, 0x2757},   {0x2795, 0x2797},   {0x27B0, 0x27B0},   {0x27BF, 0x27BF},
    {0x2B1B, 0x2B1C},   {0x2B50, 0x2B50},   {0x2B55, 0x2B55},   {0x1F004, 0x1F004}, {0x1F0CF, 0x1F0CF},
    {0x1F18E, 0x1F18E}, {0x1F191, 0x1F19A}, {0x1F201, 0x1F201}, {0x1F21A, 0x1F21A}, {0x1F22F, 0x1F22F},
    {0x1F232, 0x1F236}, {0x1F238, 0x1F23A}, {0x1F250, 0x1F251}, {0x1F300, 0x1F64F}, {0x1F680, 0x1F6FF},
    {0x1F7E0, 0x1F7EB}, {0x1F900, 0x1F9FF}, {0x1FA70, 0x1FAFF},
};

constexpr Range kTextDefault[] = {
    {0x00A9, 0x00A9}, {0x00AE, 0x00AE}, {0x203C, 0x203C},   {0x2049, 0x2049},   {0x2122, 0x2122},   {0x2139, 0x2139},
    {0x2194, 0x2199}, {0x21A9, 0x21AA}, {0x2328, 0x2328},   {0x23CF, 0x23CF},   {0x23ED, 0x23EF},   {0x23F1, 0x23F2},
    {0x23F8, 0x23FA}, {0x24C2, 0x24C2}, {0x25AA, 0x25AB},   {0x25B6, 0x25B6},   {0x25C0, 0x25C0},   {0x25FB, 0x25FC},
    {0x2600, 0x2604}, {0x260E, 0x260E}, {0x2611, 0x2611},   {0x2618, 0x2618},   {0x261D, 0x261D},   {0x2620, 0x2620},
    {0x2622, 0x2623}, {0x2626, 0x2626}, {0x262A, 0x262A},   {0x262E, 0x262F},   {0x2638, 0x263A},   {0x2640, 0x2640},
    {0x2642, 0x2642}, {0x265F, 0x2660}, {0x2663, 0x2663},   {0x2665, 0x2666},   {0x2668, 0x2668},   {0x267B, 0x267B},
    {0x267E, 0x267E}, {0x2692, 0x2697}, {0x2699, 0x2699},   {0x269B, 0x269C},   {0x26A0, 0x26A7},   {0x26B0, 0x26B1},
    {0x26C8, 0x26CF}, {0x26D1, 0x26D1}, {0x26D3, 0x26D3},   {0x26E9, 0x26F1},   {0x26F4, 0x26F4},   {0x26F7, 0x26F9},
    {0x2702, 0x2704}, {0x2708, 0x2709}, {0x270C, 0x270D},   {0x270F, 0x270F},   {0x2712, 0x2712},   {0x2714, 0x2714},
    {0x2716, 0x2716}, {0x271D, 0x271D}, {0x2721, 0x2721},   {0x2733, 0x2734},   {0x2744, 0x2744},   {0x2747, 0x2747},
    {0x2763, 0x2764}, {0x27A1, 0x27A1}, {0x2934, 0x2935},   {0x2B05, 0x2B07},   {0x3030, 0x3030},   {0x303D, 0x303D},
    {0x3297, 0x3297}, {0x3299, 0x3299}, {0x1F170, 0x1F171}, {0x1F17E, 0x1F17F}, {0x1F202, 0x1F202}, {0x1F237, 0x1F237},
};

// Tries the ranges one by one, so a table needs no particular order and may overlap another.
template <size_t N>
bool in(const Range (&table)[N], uint32_t cp) {
    for (const Range& r : table)
        if (cp >= r.lo && cp <= r.hi) return true;
    return false;
}

bool is_keycap_base(uint32_t c) { return c == 0x23 || c == 0x2A || (c >= 0x30 && c <= 0x39); }
bool is_regional(uint32_t c) { return c >= 0x1F1E6 && c <= 0x1F1FF; }
bool is_skin_tone(uint32_t c) { return c >= 0x1F3FB && c <= 0x1F3FF; }
// Stops at U+E007E because U+E007F is the cancel tag, which ends a run and is tested separately.
bool is_tag(uint32_t c) { return c >= 0xE0020 && c <= 0xE007E; }
bool is_base(uint32_t c) { return in(kBases, c); }

constexpr uint32_t kVs16 = 0xFE0F, kKeycap = 0x20E3, kCancelTag = 0xE007F, kJoiner = 0x200D;

// Decodes at offset i of [p, p + n); returns the length (0 at the end).
size_t peek(const uint8_t* p, size_t n, size_t i, uint32_t* cp) {
    *cp = 0;
    return i < n ? utf8_decode(p + i, n - i, cp) : 0;
}

} // namespace

size_t utf8_decode(const uint8_t* p, size_t n, uint32_t* cp) {
    uint32_t dummy;
    if (!cp) cp = &dummy;
    *cp = 0;
    if (!p || n == 0) return 0;
    const uint8_t b = p[0];
    const auto cont = [&](size_t k) {
        // Checks the length before any continuation byte is read, so a character cut off by the
        // end of the range counts as bad.
        if (k > n) return false;
        for (size_t i = 1; i < k; ++i)
            if ((p[i] & 0xC0) != 0x80) return false;
        return true;
    };
    size_t k = 0;
    uint32_t v = 0;
    if (b < 0x80) {
        *cp = b;
        return 1;
    } else if (b >= 0xC0 && b <= 0xDF) {
        k = 2, v = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
        k = 3, v = b & 0x0F;
    } else if (b >= 0xF0 && b <= 0xF7) {
        k = 4, v = b & 0x07;
    }
    // A stray continuation byte, an F8..FF byte or a broken sequence uses up one byte, so decoding
    // resumes at the very next one. E2 41 gives U+FFFD and then 'A'.
    if (k == 0 || !cont(k)) {
        *cp = 0xFFFD;
        return 1;
    }
    for (size_t i = 1; i < k; ++i) v = (v << 6) | (p[i] & 0x3F);
    *cp = v;
    return k;
}

bool is_emoji_text_default(uint32_t cp) { return in(kTextDefault, cp); }

size_t scan_element(const uint8_t* p, size_t n) {
    if (!p || n == 0) return 0;
    uint32_t c, d;
    size_t i = utf8_decode(p, n, &c);
    // Digits, # and * count only with the keycap mark, the selector between them being optional.
    // "1" U+FE0F U+20E3 is 1 + 3 + 3 = 7 bytes; a plain "1" gives 0.
    if (is_keycap_base(c)) {
        size_t k = peek(p, n, i, &d);
        if (k && d == kVs16) {
            i += k;
            k = peek(p, n, i, &d);
        }
        return k && d == kKeycap ? i + k : 0;
    }
    if (is_regional(c)) {
        const size_t k = peek(p, n, i, &d);
        // Two indicators form one flag of 8 bytes; a lone one is still an element of 4. In a
        // longer run the pairing depends on where the scan begins.
        return k && is_regional(d) ? i + k : i;
    }
    // A few text-default symbols are bases too; the base rule wins.
    if (is_base(c)) {
        size_t k = peek(p, n, i, &d);
        if (k && d == kVs16) {
            i += k;
            k = peek(p, n, i, &d);
        }
        // Skin tones are in kBases themselves, so without the first test two tones in a row would
        // merge into one element.
        if (!is_skin_tone(c) && k && is_skin_tone(d)) {
            i += k;
            k = peek(p, n, i, &d);
        }
        if (k && is_tag(d)) {
            size_t j = i + k;
            for (;;) {
                const size_t t = peek(p, n, j, &d);
                if (t && is_tag(d)) {
                    j += t;
                    continue;
                }
                // Tags are taken in only when the cancel tag closes the run. A 4-byte base, two
                // tags and the cancel tag make 16 bytes; without the cancel tag the element ends
                // before the tags.
                if (t && d == kCancelTag) i = j + t;
                break;
            }
        }
        return i;
    }
    if (is_emoji_text_default(c)) {
        size_t k = peek(p, n, i, &d);
        // The selector must come directly after the symbol, and a skin tone is accepted only
        // behind it: U+261D U+FE0F U+1F3FB is 3 + 3 + 4 = 10 bytes.
        if (!k || d != kVs16) return 0;
        i += k;
        k = peek(p, n, i, &d);
        if (k && is_skin_tone(d)) i += k;
        return i;
    }
    return 0;
}

int ostrel_emoji_scan(const char* text, size_t len, size_t from, size_t* out_start, size_t* out_len) {
    if (!text || !out_start || !out_len) return 0;
    const auto* p = reinterpret_cast<const uint8_t*>(text);
    size_t pos = from;
    while (pos < len) {
        const size_t e = scan_element(p + pos, len - pos);
        if (e == 0) {
            uint32_t c;
            const size_t k = utf8_decode(p + pos, len - pos, &c);
            // Moves on by a whole character, and by at least one byte, so the loop always ends.
            pos += k ? k : 1;
            continue;
        }
        size_t end = pos + e;
        for (;;) {
            uint32_t c;
            const size_t j = peek(p, len, end, &c);
            if (!j || c != kJoiner) break;
            // A joiner is taken in only if another element follows it. Two 4-byte emoji with a
            // joiner between give 4 + 3 + 4 = 11 bytes; a trailing joiner stays outside the
            // result.
            const size_t next = end + j < len ? scan_element(p + end + j, len - end - j) : 0;
            if (!next) break;
            end += j + next;
        }
        *out_start = pos;
        *out_len = end - pos;
        return 1;
    }
    return 0;
}
