/*
 * Turns text into short lines of plain ASCII and paints them, the recording mark and the volume
 * bar into pixel buffers the caller owns. Text is first folded by osd_font_text, then split by
 * osd_message_lines, which wraps, or osd_diagnostic_lines, which cuts; osd_draw_text_box sizes the
 * box from those lines and paints it glyph by glyph. Nothing is kept between calls. The painters
 * do not learn the buffer's size, so it must hold the largest image of its kind.
 */
#include "frontend/osd/osd_images.h"

#include <algorithm>

#include "frontend/osd/osd_font.h"

namespace psx::frontend {

namespace {

// Leaves room for the three dots within a full line.
constexpr int kEllipsisAfter = kOsdLineChars - 3;
constexpr size_t kDiagnosticPrimaryChars = 63;
constexpr size_t kDiagnosticTextChars = 116;

// Only spaces separate words, and a run of them counts as one. A tab or line break stays inside
// its word and is later drawn as "?".
std::vector<std::string> words_of(std::string_view text) {
    std::vector<std::string> words;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && text[i] == ' ') ++i;
        const size_t start = i;
        while (i < text.size() && text[i] != ' ') ++i;
        if (i > start) words.emplace_back(text.substr(start, i - start));
    }
    return words;
}

// Greedy fill, as many lines as the text needs. A word too long for a line of its own
// starts a new line and is cut into pieces of a whole line each.
std::vector<std::string> wrap_all(std::string_view text) {
    std::vector<std::string> lines;
    std::string line;
    for (std::string word : words_of(text)) {
        // The 1 is the space that joins the word to the line.
        if (!line.empty() && line.size() + 1 + word.size() <= kOsdLineChars) {
            line += ' ';
            line += word;
            continue;
        }
        if (!line.empty()) lines.push_back(std::move(line));
        // The loop leaves a tail of at most one line, which becomes the current line and can still
        // take the words that follow.
        while (word.size() > kOsdLineChars) {
            lines.push_back(word.substr(0, kOsdLineChars));
            word.erase(0, kOsdLineChars);
        }
        line = std::move(word);
    }
    if (!line.empty()) lines.push_back(std::move(line));
    return lines;
}

std::vector<std::string> wrap_to_three(std::string_view text) {
    std::vector<std::string> lines = wrap_all(text);
    // Text made of spaces alone has no words; one empty line keeps the result from being empty.
    if (lines.empty()) return {std::string()};
    if (lines.size() > kOsdMaxLines) {
        lines.resize(kOsdMaxLines);
        std::string& last = lines.back();
        // Only a last line too long for the dots is shortened; a shorter one keeps its whole text
        // in front of them.
        last.resize(std::min<size_t>(last.size(), kEllipsisAfter));
        last += "...";
    }
    return lines;
}

// Both end columns are included and nothing is clipped, so the caller must stay inside the row.
void fill_span(uint32_t* pixels, int width, int row, int first, int last, uint32_t colour) {
    std::fill(pixels + row * width + first, pixels + row * width + last + 1, colour);
}

// The character whose UTF-8 sequence starts at text[i], and its byte count; a broken
// sequence counts as one byte of a character no font holds.
uint32_t decode_utf8(std::string_view text, size_t i, size_t* length) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    const int extra = lead >= 0xF0 && lead < 0xF8 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
    *length = 1;
    if (lead < 0x80) return lead;
    if (extra == 0) return 0xFFFD; // a lone continuation byte or no lead at all
    // Keeps the payload bits of the lead byte: five, four or three for one, two or three further
    // bytes. E2 80 93 starts as 2, becomes 0x80 and then 0x2013, a dash that osd_font_text writes
    // as "-".
    uint32_t c = lead & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
        // Past the end of the text the byte reads as 0, which fails the continuation test below.
        const unsigned char next = i + k < text.size() ? static_cast<unsigned char>(text[i + k]) : 0;
        if ((next & 0xC0) != 0x80) return 0xFFFD; // cut short: the bytes so far are the one character
        c = c << 6 | (next & 0x3F);
        *length = static_cast<size_t>(k) + 1;
    }
    return c;
}

} // namespace

std::string osd_font_text(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    // Each step moves on by the bytes decoded, at least one, so broken input cannot stall the
    // loop.
    for (size_t i = 0; i < utf8.size();) {
        size_t length = 1;
        const uint32_t c = decode_utf8(utf8, i, &length);
        i += length;
        if (c < 0x80) out += static_cast<char>(c);
        else if (c == 0x2010 || c == 0x2011 || c == 0x2012 || c == 0x2013 || c == 0x2014 || c == 0x2212) out += '-';
        else if (c == 0x2026) out += "...";
        else if (c == 0x2018 || c == 0x2019) out += '\'';
        else if (c == 0x201C || c == 0x201D) out += '"';
        else if (c == 0xA0) out += ' ';
        else out += '?';
    }
    return out;
}

std::vector<std::string> osd_message_lines(std::string_view utf8) {
    const std::string folded = osd_font_text(utf8);
    const std::string_view text = folded;
    // A text that fits on one line is returned with its spacing as it is; wrapping would merge
    // repeated spaces.
    if (text.size() <= kOsdLineChars) return {std::string(text)};
    // "Label: details": the label alone on the first line reads better than a wrap that
    // splits it, as long as the details still fit below.
    const size_t colon = text.find(": ");
    // With "Error: " the colon is at 5, so the first line is the 6 characters "Error:" and the
    // details start at 7. If there are no details, or they need too many lines, the whole text is
    // wrapped instead.
    if (colon != std::string_view::npos && colon + 2 <= kOsdLineChars) {
        std::vector<std::string> rest = wrap_all(text.substr(colon + 2));
        if (!rest.empty() && rest.size() <= kOsdMaxLines - 1) {
            rest.insert(rest.begin(), std::string(text.substr(0, colon + 1)));
            return rest;
        }
    }
    return wrap_to_three(text);
}

std::vector<std::string> osd_diagnostic_lines(std::string_view primary, std::string_view line1,
                                              std::string_view line2) {
    std::string text = osd_font_text(primary).substr(0, kDiagnosticPrimaryChars);
    const bool head = !text.empty();
    // Line breaks go only between parts that are present, so a missing status or first line leaves
    // no blank row.
    if (head && !line1.empty()) text += '\n';
    text += osd_font_text(line1);
    if (!line2.empty() && (head || !line1.empty())) text += '\n';
    text += osd_font_text(line2);
    // The limit counts the line breaks as well, so it is applied after joining.
    text.resize(std::min(text.size(), kDiagnosticTextChars));

    std::vector<std::string> lines;
    size_t start = 0;
    while (lines.size() < kOsdMaxLines) {
        const size_t end = text.find('\n', start);
        // On the last line end is npos; the count is then larger than what remains, and substr
        // stops at the end of the text.
        const std::string_view line = std::string_view(text).substr(start, end - start);
        lines.emplace_back(line.substr(0, kOsdLineChars));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return lines;
}

// Paints each font pixel as a 2 x 2 block, so a glyph covers 16 x 16 pixels. Each pixel is checked
// against the image, so text may run over an edge. Characters outside the font become "?".
void osd_draw_char(uint32_t* pixels, int width, int height, int x, int y, unsigned char c, uint32_t colour) {
    if (c < 32 || c > 126) c = '?';
    const uint8_t* glyph = FONT8X8[c - 32];
    for (int row = 0; row < 8; ++row) {
        for (int bit = 0; bit < 8; ++bit) {
            if (!(glyph[row] >> bit & 1)) continue;
            for (int dy = 0; dy < 2; ++dy) {
                const int py = y + 2 * row + dy;
                if (py < 0 || py >= height) continue;
                for (int dx = 0; dx < 2; ++dx) {
                    const int px = x + 2 * bit + dx;
                    if (px >= 0 && px < width) pixels[py * width + px] = colour;
                }
            }
        }
    }
}

OsdTextImage osd_draw_text_box(const std::vector<std::string>& lines, int line_step, bool message_heights,
                               uint32_t* pixels) {
    const int count = static_cast<int>(std::min<size_t>(lines.size(), kOsdMaxLines));
    size_t longest = 0;
    for (int k = 0; k < count; ++k) longest = std::max(longest, lines[k].size());
    OsdTextImage image;
    // 16 pixels for each character and a border of 4 on both sides: ten characters give 168. Two
    // lines are 44 high as a message and 40 as diagnostics.
    image.width = static_cast<int>(std::clamp<size_t>(16 * longest + 8, 1, kOsdTextMaxWidth));
    image.height = message_heights ? 4 + 20 * std::max(count, 1) : std::min(16 * count + 8, kOsdTextMaxHeight);
    // The image is packed at its own width, not the maximum width, so that width is also the row
    // stride for whoever reads it.
    std::fill(pixels, pixels + image.width * image.height, kOsdBackground);
    for (int k = 0; k < count; ++k) {
        const std::string& line = lines[k];
        for (size_t i = 0; i < line.size(); ++i)
            osd_draw_char(pixels, image.width, image.height, 4 + 16 * static_cast<int>(i), 4 + line_step * k,
                          static_cast<unsigned char>(line[i]), kOsdWhite);
    }
    return image;
}

void osd_draw_rec_image(uint32_t* pixels) {
    constexpr int w = kOsdRecWidth;
    // Zero alpha all over, so only the dot and the letters cover the game picture.
    std::fill(pixels, pixels + w * kOsdRecHeight, 0u);
    struct Span {
        int first_row, last_row, first_col, last_col;
    };
    // A filled circle of 16 pixels' width, drawn in row spans.
    constexpr Span kDot[] = {{0, 1, 4, 11}, {2, 3, 2, 13}, {4, 11, 0, 15}, {12, 13, 2, 13}, {14, 15, 4, 11}};
    for (const Span& s : kDot)
        for (int row = s.first_row; row <= s.last_row; ++row) fill_span(pixels, w, row, s.first_col, s.last_col, kOsdRecRed);
    // The dot ends at column 15; starting at 24 leaves a gap of 8, and the letters follow 16
    // apart.
    osd_draw_char(pixels, w, kOsdRecHeight, 24, 0, 'R', kOsdRecRed);
    osd_draw_char(pixels, w, kOsdRecHeight, 40, 0, 'E', kOsdRecRed);
    osd_draw_char(pixels, w, kOsdRecHeight, 56, 0, 'C', kOsdRecRed);
}

void osd_draw_volume_image(int value, uint32_t* pixels) {
    constexpr int w = kOsdVolumeWidth, h = kOsdVolumeHeight;
    constexpr int border = 4, inner = h - 2 * border; // 232 rows inside the frame
    std::fill(pixels, pixels + w * h, kOsdBackground);
    for (int row = 0; row < h; ++row) {
        if (row < border || row >= h - border) {
            fill_span(pixels, w, row, 0, w - 1, kOsdVolumeFrame);
        } else {
            fill_span(pixels, w, row, 0, border - 1, kOsdVolumeFrame);
            fill_span(pixels, w, row, w - border, w - 1, kOsdVolumeFrame);
        }
    }
    // Rounded to the nearest row: 50 gives (11600 + 50) / 100 = 116 rows, 100 gives all 232 and 0
    // none.
    const int filled = (std::clamp(value, 0, 100) * inner + 50) / 100;
    // The bar fills from the bottom up: at 50 it covers rows 120 to 235, just above the lower
    // frame.
    for (int row = h - border - filled; row < h - border; ++row)
        fill_span(pixels, w, row, border, w - border - 1, kOsdWhite);
}

} // namespace psx::frontend
