// Colour emoji rendering and the flag sheet. Sizes are checked against FreeType's own
// reading of the installed Noto colour font; flag colours against hand-worked averages.
// Set-ups that are final per process (the font chosen by the environment) run in a child.
#include <gtest/gtest.h>
#include <zlib.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb-ft.h>

#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "launcher/emoji/emoji.h"
#include "launcher/emoji/emoji_internal.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

const char kNoto[] = "/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf";
const char kDejaVu[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char kSmile[] = "\xF0\x9F\x98\x80";
const char kFamily[] = "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7";
const char kFlagUS[] = "\xF0\x9F\x87\xBA\xF0\x9F\x87\xB8";

using Pixel = std::function<std::array<uint8_t, 4>(int, int)>;

// An 8-bit RGBA PNG written from the format's description.
void write_png(const fs::path& path, int w, int h, const Pixel& px) {
    std::vector<uint8_t> raw;
    for (int y = 0; y < h; ++y) {
        raw.push_back(0);
        for (int x = 0; x < w; ++x) {
            const auto p = px(x, y);
            raw.insert(raw.end(), p.begin(), p.end());
        }
    }
    uLongf zlen = compressBound(raw.size());
    std::vector<uint8_t> z(zlen);
    ASSERT_EQ(compress(z.data(), &zlen, raw.data(), raw.size()), Z_OK);
    z.resize(zlen);
    std::string out("\x89PNG\r\n\x1a\n", 8);
    const auto be32 = [](uint32_t v) {
        return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                           static_cast<char>(v)};
    };
    const auto chunk = [&](const char* kind, const std::string& data) {
        const std::string body = std::string(kind, 4) + data;
        out += be32(static_cast<uint32_t>(data.size())) + body +
               be32(static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), body.size())));
    };
    chunk("IHDR", be32(w) + be32(h) + std::string("\x08\x06\x00\x00\x00", 5));
    chunk("IDAT", std::string(z.begin(), z.end()));
    chunk("IEND", "");
    std::ofstream(path, std::ios::binary) << out;
}

// FreeType's own reading of the largest strike and a glyph's advance in it, and the
// advance HarfBuzz shapes it to (whole pixels, truncated).
struct StrikeFacts {
    int strike = 0;
    int advance = 0;
    int shaped = 0;
};
StrikeFacts read_strike(uint32_t cp) {
    StrikeFacts f;
    FT_Library lib;
    if (FT_Init_FreeType(&lib)) return f;
    FT_Face face;
    if (FT_New_Face(lib, kNoto, 0, &face) == 0) {
        int best = 0;
        for (int i = 0; i < face->num_fixed_sizes; ++i)
            if (face->available_sizes[i].height > face->available_sizes[best].height) best = i;
        FT_Select_Size(face, best);
        f.strike = face->available_sizes[best].height;
        if (FT_Load_Glyph(face, FT_Get_Char_Index(face, cp), FT_LOAD_COLOR) == 0)
            f.advance = static_cast<int>(face->glyph->advance.x >> 6);
        hb_font_t* font = hb_ft_font_create_referenced(face);
        hb_buffer_t* buf = hb_buffer_create();
        hb_buffer_add_codepoints(buf, &cp, 1, 0, 1);
        hb_buffer_guess_segment_properties(buf);
        hb_shape(font, buf, nullptr, 0);
        unsigned n = 0;
        const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, &n);
        if (n == 1) f.shaped = pos[0].x_advance / 64;
        hb_buffer_destroy(buf);
        hb_font_destroy(font);
        FT_Done_Face(face);
    }
    FT_Done_FreeType(lib);
    return f;
}

bool noto_installed() { return fs::exists(kNoto); }

TEST(EmojiRender, ColourFontGivesTheStrikeScaledToTheHeight) {
    if (!noto_installed()) GTEST_SKIP() << "fonts-noto-color-emoji is not installed";
    EXPECT_STREQ(ostrel_emoji_backend_name(), "freetype+harfbuzz");
    EXPECT_EQ(ostrel_emoji_backend_available(), 1);
    const StrikeFacts f = read_strike(0x1F600);
    ASSERT_GT(f.strike, 0);
    ASSERT_GT(f.advance, 0);
    ASSERT_GT(f.shaped, 0);
    const int one = static_cast<int>(std::lround(f.shaped * 24.0 / f.strike));

    EmojiBitmap bmp;
    ASSERT_EQ(ostrel_emoji_render(kSmile, 4, 24, &bmp), 1);
    EXPECT_EQ(bmp.height, 24);
    EXPECT_EQ(bmp.width, one);
    // The face is yellow: the middle pixel is opaque, red and green high, blue low.
    const uint8_t* mid = bmp.pixels + (12 * bmp.width + bmp.width / 2) * 4;
    EXPECT_EQ(mid[3], 255);
    EXPECT_GT(mid[0], 200);
    EXPECT_GT(mid[1], 150);
    EXPECT_LT(mid[2], 100);
    ostrel_emoji_free(&bmp);
    EXPECT_EQ(bmp.pixels, nullptr);
    EXPECT_EQ(bmp.width, 0);

    // The family shapes to one ligature glyph; without shaping it is three side by side.
    ASSERT_EQ(ostrel_emoji_render(kFamily, sizeof kFamily - 1, 24, &bmp), 1);
    EXPECT_EQ(bmp.width, one);
    ostrel_emoji_free(&bmp);
    emoji_render_force_cmap_path(true);
    const int ok = ostrel_emoji_render(kFamily, sizeof kFamily - 1, 24, &bmp);
    emoji_render_force_cmap_path(false);
    ASSERT_EQ(ok, 1);
    EXPECT_EQ(bmp.width, static_cast<int>(std::lround(3.0 * f.advance * 24.0 / f.strike)));
    ostrel_emoji_free(&bmp);
}

TEST(EmojiRender, BadRequestsRenderNothing) {
    EmojiBitmap bmp;
    bmp.width = 5;
    EXPECT_EQ(ostrel_emoji_render(kSmile, 4, 0, &bmp), 0);
    EXPECT_EQ(ostrel_emoji_render(nullptr, 4, 24, &bmp), 0);
    EXPECT_EQ(ostrel_emoji_render(kSmile, 0, 24, &bmp), 0);
    EXPECT_EQ(ostrel_emoji_render(kSmile, 4, 24, nullptr), 0);
    // Plain text has no glyph in a colour font: cleared, nothing allocated.
    bmp = EmojiBitmap{7, 7, nullptr};
    EXPECT_EQ(ostrel_emoji_render("a", 1, 24, &bmp), 0);
    EXPECT_EQ(bmp.width, 0);
    EXPECT_EQ(bmp.height, 0);
    EXPECT_EQ(bmp.pixels, nullptr);
    EXPECT_EQ(ostrel_emoji_render_win32(), 0);
    EXPECT_STREQ(ostrel_emoji_freetype_name(), "freetype+harfbuzz");
    ostrel_emoji_free(nullptr);
}

TEST(EmojiFlags, SheetCellsLettersAndScaling) {
    vdz_test::TempDir dir;
    // 520 x 390: cells of 20 x 15. US is row U (20), column S (18), filled red.
    write_png(dir / "sheet.png", 520, 390, [](int x, int y) -> std::array<uint8_t, 4> {
        const bool us = x / 20 == 18 && y / 15 == 20;
        return us ? std::array<uint8_t, 4>{255, 0, 0, 255} : std::array<uint8_t, 4>{0, 0, 255, 0};
    });
    write_png(dir / "odd.png", 500, 500, [](int, int) { return std::array<uint8_t, 4>{0, 255, 0, 255}; });
    std::ofstream(dir / "not.png") << "GIF89a";

    ASSERT_EQ(ostrel_emoji_flags_load((dir / "sheet.png").c_str()), 1);
    EXPECT_EQ(ostrel_emoji_flags_available(), 1);
    EXPECT_EQ(ostrel_emoji_flags_has('U', 'S'), 1);
    EXPECT_EQ(ostrel_emoji_flags_has('u', 's'), ostrel_emoji_flags_has('U', 'S'));
    EXPECT_EQ(ostrel_emoji_flags_has('1', 'S'), 0);
    EXPECT_EQ(ostrel_emoji_flags_has('F', 'R'), 0); // all transparent

    EmojiBitmap bmp;
    ASSERT_EQ(ostrel_emoji_flags_render('U', 'S', 24, &bmp), 1);
    EXPECT_EQ(bmp.width, 32);
    EXPECT_EQ(bmp.height, 24);
    EXPECT_EQ(0, std::memcmp(bmp.pixels + (5 * 32 + 7) * 4, "\xFF\x00\x00\xFF", 4));
    ostrel_emoji_free(&bmp);
    // Through the renderer, the sheet answers first.
    ASSERT_EQ(ostrel_emoji_render(kFlagUS, 8, 24, &bmp), 1);
    EXPECT_EQ(bmp.width, 32);
    ostrel_emoji_free(&bmp);
    bmp.width = 9;
    EXPECT_EQ(ostrel_emoji_flags_render('F', 'R', 24, &bmp), 0);
    EXPECT_EQ(bmp.width, 0);
    EXPECT_EQ(ostrel_emoji_flags_render('U', 'S', 0, &bmp), 0);

    // Sides not multiples of 26, or not a PNG, or missing: refused, the sheet stays.
    EXPECT_EQ(ostrel_emoji_flags_load((dir / "odd.png").c_str()), 0);
    EXPECT_EQ(ostrel_emoji_flags_load((dir / "not.png").c_str()), 0);
    EXPECT_EQ(ostrel_emoji_flags_load((dir / "missing.png").c_str()), 0);
    EXPECT_EQ(ostrel_emoji_flags_load(""), 0);
    EXPECT_EQ(ostrel_emoji_flags_has('U', 'S'), 1);
    ostrel_emoji_flags_free();
    EXPECT_EQ(ostrel_emoji_flags_available(), 0);
    EXPECT_EQ(ostrel_emoji_flags_has('U', 'S'), 0);
}

TEST(EmojiFlags, DownscaleWeightsColoursByAlpha) {
    vdz_test::TempDir dir;
    // 52 x 52: cells of 2 x 2. Cell AA holds opaque red, a fully transparent blue, opaque
    // green and a transparent black. One pixel out: R = G = 255 / 2 -> 128 after rounding,
    // B = 0 (the blue pixel weighs nothing), A = 2 / 4 x 255 -> 128.
    write_png(dir / "sheet.png", 52, 52, [](int x, int y) -> std::array<uint8_t, 4> {
        if (x == 0 && y == 0) return {255, 0, 0, 255};
        if (x == 1 && y == 0) return {0, 0, 255, 0};
        if (x == 0 && y == 1) return {0, 255, 0, 255};
        return {0, 0, 0, 0};
    });
    ASSERT_EQ(ostrel_emoji_flags_load((dir / "sheet.png").c_str()), 1);
    EmojiBitmap bmp;
    ASSERT_EQ(ostrel_emoji_flags_render('a', 'a', 1, &bmp), 1);
    ASSERT_EQ(bmp.width, 1);
    EXPECT_EQ(bmp.pixels[0], 128);
    EXPECT_EQ(bmp.pixels[1], 128);
    EXPECT_EQ(bmp.pixels[2], 0);
    EXPECT_EQ(bmp.pixels[3], 128);
    ostrel_emoji_free(&bmp);
    ostrel_emoji_flags_free();
}

TEST(EmojiFlags, CodeIsExactlyOneIndicatorPair) {
    char a = 0, b = 0;
    EXPECT_EQ(ostrel_emoji_flags_code(kFlagUS, 8, &a, &b), 1);
    EXPECT_EQ(a, 'U');
    EXPECT_EQ(b, 'S');
    const std::string longer = std::string(kFlagUS) + "x";
    EXPECT_EQ(ostrel_emoji_flags_code(longer.data(), longer.size(), &a, &b), 0);
    EXPECT_EQ(ostrel_emoji_flags_code(kSmile, 4, &a, &b), 0);
    EXPECT_EQ(ostrel_emoji_flags_code("\xF0\x9F\x87\xA5\xF0\x9F\x87\xB8", 8, &a, &b), 0); // below A
    EXPECT_EQ(ostrel_emoji_flags_code(kFlagUS, 8, nullptr, nullptr), 1);
}

// The font set-up is final per process, so each choice runs in a child of its own.
struct ProbeCase {
    const char* font;
    const char* backend;
    bool smile;
};

TEST(EmojiRender, FontChosenByTheEnvironment) {
    if (!noto_installed()) GTEST_SKIP() << "fonts-noto-color-emoji is not installed";
    vdz_test::TempDir dir;
    write_png(dir / "flags.png", 52, 52, [](int x, int y) -> std::array<uint8_t, 4> {
        return x / 2 == 18 && y / 2 == 20 ? std::array<uint8_t, 4>{0, 0, 255, 255} : std::array<uint8_t, 4>{};
    });
    const std::vector<ProbeCase> cases = {
        {"/nonexistent/emoji.ttf", "freetype+harfbuzz", true},
        {kDejaVu, "none", false},
    };
    for (const ProbeCase& c : cases) {
        if (!fs::exists(c.font) && c.font == kDejaVu) continue; // fonts-dejavu-core not installed
        const auto r = vdz_test::run_child({VDZ_EMOJI_PROBE, (dir / "flags.png").string()},
                                           {std::string("OSTREL_UI_EMOJI_FONT=") + c.font});
        ASSERT_EQ(r.exit_status, 0) << r.err;
        EXPECT_NE(r.out.find(std::string("backend=") + c.backend + "\n"), std::string::npos) << c.font << r.out;
        EXPECT_NE(r.out.find(c.smile ? "smile=1\n" : "smile=0\n"), std::string::npos) << c.font << r.out;
        EXPECT_NE(r.out.find("flag=1 24x24\n"), std::string::npos) << c.font << r.out;
    }
}

} // namespace
