// The flag sheet: one PNG of 26 x 26 cells, a cell per two-letter code.
#include <stb/stb_image.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "launcher/emoji/emoji.h"

namespace {

// width is in pixels and doubles as the row stride when a cell is cut out; the height is not kept,
// being 26 * cell_h. present stays zero while no sheet is loaded.
struct Sheet {
    uint8_t* pixels = nullptr;
    int width = 0;
    int cell_w = 0;
    int cell_h = 0;
    uint8_t present[26][26] = {};
};
Sheet s_sheet;

int letter(int c) {
    if (c >= 'a' && c <= 'z') return c - 'a';
    if (c >= 'A' && c <= 'Z') return c - 'A';
    return -1;
}

bool read_file(const char* path, std::vector<unsigned char>* out) {
    std::FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    unsigned char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out->insert(out->end(), buf, buf + n);
    const bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

} // namespace

// The old sheet is freed after the new file has passed the checks, so a failed load returns 0 and
// leaves the earlier sheet in use.
int ostrel_emoji_flags_load(const char* path) {
    if (!path || !*path) return 0;
    std::vector<unsigned char> data;
    if (!read_file(path, &data)) return 0;
    static const unsigned char kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // stb_image reads other formats too, so the PNG signature is compared first. The upper limit
    // keeps the size within the int that the decoder takes.
    if (data.size() < 8 || std::memcmp(data.data(), kPng, 8) != 0 || data.size() > 0x7FFFFFFF) return 0;
    int w = 0, h = 0, comp = 0;
    uint8_t* px = stbi_load_from_memory(data.data(), static_cast<int>(data.size()), &w, &h, &comp, 4);
    if (!px) return 0;
    // Cells are found by multiplying a whole cell size, so a sheet that does not divide evenly by
    // 26 would give shifted cells.
    if (w < 26 || h < 26 || w % 26 != 0 || h % 26 != 0) {
        stbi_image_free(px);
        return 0;
    }
    ostrel_emoji_flags_free();
    s_sheet.pixels = px;
    s_sheet.width = w;
    s_sheet.cell_w = w / 26;
    s_sheet.cell_h = h / 26;
    for (int r = 0; r < 26; ++r)
        for (int c = 0; c < 26; ++c) {
            // One pixel with non-zero alpha marks the cell as present. A blank cell counts as no
            // flag, which lets ostrel_emoji_render go on to the font.
            uint8_t any = 0;
            for (int y = 0; y < s_sheet.cell_h && !any; ++y) {
                const uint8_t* row = px + (static_cast<size_t>(r * s_sheet.cell_h + y) * w + c * s_sheet.cell_w) * 4;
                for (int x = 0; x < s_sheet.cell_w; ++x)
                    if (row[x * 4 + 3]) {
                        any = 1;
                        break;
                    }
            }
            s_sheet.present[r][c] = any;
        }
    return 1;
}

void ostrel_emoji_flags_free() {
    if (s_sheet.pixels) stbi_image_free(s_sheet.pixels);
    // The null pointer left here makes a second call harmless and turns the lookups off.
    s_sheet = Sheet{};
}

int ostrel_emoji_flags_available() { return s_sheet.pixels ? 1 : 0; }

int ostrel_emoji_flags_has(int a, int b) {
    if (!s_sheet.pixels) return 0;
    const int r = letter(a), c = letter(b);
    if (r < 0 || c < 0) return 0;
    return s_sheet.present[r][c];
}

// Accepts exactly two regional indicators of four bytes, F0 9F 87 A6..BF each. The last byte minus
// 0x65 is the capital letter: AB gives 'F' and B7 gives 'R'. It does not ask whether the sheet has
// that flag.
int ostrel_emoji_flags_code(const char* seq, size_t len, char* a, char* b) {
    if (!seq || len != 8) return 0;
    const auto* p = reinterpret_cast<const uint8_t*>(seq);
    for (int i = 0; i < 8; i += 4)
        if (p[i] != 0xF0 || p[i + 1] != 0x9F || p[i + 2] != 0x87 || p[i + 3] < 0xA6 || p[i + 3] > 0xBF) return 0;
    if (a) *a = static_cast<char>(p[3] - 0x65);
    if (b) *b = static_cast<char>(p[7] - 0x65);
    return 1;
}

int ostrel_emoji_flags_render(int a, int b, int size, EmojiBitmap* out) {
    if (!out) return 0;
    *out = EmojiBitmap{};
    const int r = letter(a), c = letter(b);
    if (!s_sheet.pixels || r < 0 || c < 0 || size <= 0 || !s_sheet.present[r][c]) return 0;
    const int cw = s_sheet.cell_w, ch = s_sheet.cell_h;
    // The height is size and the width follows the cell's shape, rounded: a 60 x 40 cell at size
    // 20 becomes 30 wide.
    const long width = static_cast<long>(static_cast<double>(size) * cw / ch + 0.5);
    if (width < 1 || width > 1 << 16) return 0;
    auto* px = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(width) * size * 4, 1));
    if (!px) return 0;
    const uint8_t* cell = s_sheet.pixels + (static_cast<size_t>(r * ch) * s_sheet.width + c * cw) * 4;
    for (long y = 0; y < size; ++y) {
        const long y0 = static_cast<long>(y) * ch / size;
        long y1 = (y + 1) * ch / size;
        // Keeps at least one source row per output row when enlarging. With ch 40 and size 80, row
        // 2 maps to 1..1, which is widened to 1..2.
        if (y1 < y0 + 1) y1 = y0 + 1;
        if (y1 > ch) y1 = ch;
        for (long x = 0; x < width; ++x) {
            const long x0 = x * cw / width;
            long x1 = (x + 1) * cw / width;
            if (x1 < x0 + 1) x1 = x0 + 1;
            if (x1 > cw) x1 = cw;
            double sr = 0, sg = 0, sb = 0, sa = 0;
            long n = 0;
            for (long sy = y0; sy < y1; ++sy)
                for (long sx = x0; sx < x1; ++sx) {
                    const uint8_t* s = cell + (static_cast<size_t>(sy) * s_sheet.width + sx) * 4;
                    const double al = s[3] / 255.0;
                    // Colours are weighted by alpha so that transparent pixels do not darken the
                    // edges: one opaque red and one clear pixel average to red 255 with alpha 128.
                    sr += al * s[0], sg += al * s[1], sb += al * s[2], sa += al;
                    ++n;
                }
            uint8_t* d = px + (static_cast<size_t>(y) * width + x) * 4;
            if (n > 0 && sa > 0) {
                d[0] = static_cast<uint8_t>(sr / sa + 0.5);
                d[1] = static_cast<uint8_t>(sg / sa + 0.5);
                d[2] = static_cast<uint8_t>(sb / sa + 0.5);
                d[3] = static_cast<uint8_t>(sa / n * 255.0 + 0.5);
            }
        }
    }
    out->width = static_cast<int32_t>(width);
    out->height = size;
    out->pixels = px;
    return 1;
}
