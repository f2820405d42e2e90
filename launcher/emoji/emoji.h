// Colour emoji in launcher texts: finding one emoji sequence in UTF-8, rendering it to a
// straight-alpha RGBA bitmap (FreeType colour strikes shaped by HarfBuzz), and the bundled
// sheet of country flags that regional-indicator pairs are drawn from first.
#pragma once

#include <cstddef>
#include <cstdint>

// One rendered emoji, owned by the caller after a successful render; released with
// ostrel_emoji_free. Rows top to bottom, bytes R, G, B, A, not premultiplied.
struct EmojiBitmap {
    int32_t width = 0;
    int32_t height = 0;
    uint8_t* pixels = nullptr;
};

// Scanning. Pure functions over byte ranges: nothing is read past the given count.
// Bytes consumed (0 only for a count of 0); bad bytes decode as U+FFFD, one byte each.
size_t utf8_decode(const uint8_t* p, size_t n, uint32_t* cp);
// Symbols that are emoji only when U+FE0F follows them.
bool is_emoji_text_default(uint32_t cp);
// Length of the emoji element that starts at p, 0 when none does.
size_t scan_element(const uint8_t* p, size_t n);
// The first emoji sequence (elements joined by U+200D) at or after from: 1 with its
// offset and length, 0 when there is none (the outputs are then left alone).
int ostrel_emoji_scan(const char* text, size_t len, size_t from, size_t* out_start, size_t* out_len);

// Rendering. UI thread only: the font state is process-wide and unlocked.
int ostrel_emoji_render(const char* seq, size_t len, int size, EmojiBitmap* out);
void ostrel_emoji_free(EmojiBitmap* bmp);
int ostrel_emoji_backend_available();
const char* ostrel_emoji_backend_name();
const char* ostrel_emoji_freetype_name();
int ostrel_emoji_render_freetype(const char* seq, size_t len, int size, EmojiBitmap* out);
int ostrel_emoji_render_win32();

// The flag sheet: a PNG of 26 x 26 cells, row = first letter, column = second letter.
int ostrel_emoji_flags_load(const char* path);
int ostrel_emoji_flags_available();
int ostrel_emoji_flags_has(int a, int b);
int ostrel_emoji_flags_code(const char* seq, size_t len, char* a, char* b);
int ostrel_emoji_flags_render(int a, int b, int size, EmojiBitmap* out);
// Drops the loaded sheet (the window loop's end).
void ostrel_emoji_flags_free();
