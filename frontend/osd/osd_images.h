// The on-screen display's layers as ARGB images (alpha in the top byte, rows as wide as the
// image): the text box with its line layout, the volume bar and the recording mark.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace psx::frontend {

inline constexpr int kOsdLineChars = 38;
inline constexpr int kOsdMaxLines = 3;
inline constexpr int kOsdTextMaxWidth = 616;
inline constexpr int kOsdTextMaxHeight = 64;
inline constexpr int kOsdRecWidth = 72;
inline constexpr int kOsdRecHeight = 16;
inline constexpr int kOsdVolumeWidth = 32;
inline constexpr int kOsdVolumeHeight = 240;

inline constexpr uint32_t kOsdBackground = 0xFF202020;
inline constexpr uint32_t kOsdWhite = 0xFFFFFFFF;
inline constexpr uint32_t kOsdVolumeFrame = 0xFFE0E0E0;
inline constexpr uint32_t kOsdRecRed = 0xFFE8262A;

// UTF-8 text in the font's characters, one per character: dashes become "-", an ellipsis
// "...", curly quotes straight ones; any other character outside ASCII (or a broken
// sequence) one "?".
std::string osd_font_text(std::string_view utf8);

// A message's lines (its text first in the font's characters): up to 38 characters as they are, else word-wrapped into at most three
// lines (a "Label: " head gets a line of its own when the rest fits the other two; text
// left over after the third line ends it in "...").
std::vector<std::string> osd_message_lines(std::string_view text);
// The primary text above the two diagnostic lines, at most three lines of 38 characters.
std::vector<std::string> osd_diagnostic_lines(std::string_view primary, std::string_view line1, std::string_view line2);

// One character at twice the font's size (each font pixel a 2x2 block), top-left at
// (x, y); characters outside 32..126 draw as "?", pixels outside the image are skipped.
void osd_draw_char(uint32_t* pixels, int width, int height, int x, int y, unsigned char c, uint32_t colour);

struct OsdTextImage {
    int width = 0;
    int height = 0;
};
// The text box for the lines, `line_step` pixels apart, into `pixels` (room for
// 616 x 64). Message boxes are 24, 44 or 64 high; diagnostics boxes 16 per line plus 8.
OsdTextImage osd_draw_text_box(const std::vector<std::string>& lines, int line_step, bool message_heights,
                               uint32_t* pixels);

// 72 x 16: the red dot and "REC".
void osd_draw_rec_image(uint32_t* pixels);
// 32 x 240: the frame and a fill of round(value * 232 / 100) rows from the bottom.
void osd_draw_volume_image(int value, uint32_t* pixels);

} // namespace psx::frontend
