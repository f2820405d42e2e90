/*
 * Checks the launcher's colour themes in three ways: the byte layout of the struct, the themes
 * made by the builder functions, and the lookup by name. Builders fill a caller's struct, while
 * the lookup returns one by value, so the helpers below bring both into a form that can be
 * compared whole or colour by colour. Float values are compared exactly, apart from one channel.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>

#include "runtime_ui/launcher_theme.h"

// Declared by hand with C linkage, because these functions are defined on the C side. They report
// how a C compiler sees the same struct.
extern "C" size_t c_interface_theme_size(void);
extern "C" int c_interface_null_menu_answers(void);

namespace {

// Positions follow the struct's order: 0 is the background, 7 the accent, 9 the colour on the
// accent, 10 the highlight and 16 the shadow. The index must be 0 to 16, and the reference lives
// only as long as the theme passed in.
const LauncherRgba& colour(const LauncherTheme& t, int index) {
    const LauncherRgba* all[17] = {
        &t.bg,       &t.bg_raised, &t.panel,       &t.panel_raised, &t.control,   &t.control_hover,
        &t.border,   &t.accent,    &t.accent_deep, &t.on_accent,    &t.highlight, &t.text,
        &t.text_dim, &t.good,      &t.warn,        &t.focus,        &t.shadow};
    return *all[index];
}

bool same(const LauncherRgba& a, const LauncherRgba& b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }

// A byte comparison works because the struct has no padding: 17 colours of 16 bytes, 11 floats and
// one 4-byte flag make 272 + 44 + 4 = 320.
bool same(const LauncherTheme& a, const LauncherTheme& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

LauncherTheme built(void (*builder)(LauncherTheme*)) {
    LauncherTheme t;
    // Filled with a pattern first, so a field that a builder leaves out shows up as a wrong value
    // and not as a plausible zero.
    std::memset(&t, 0xCD, sizeof t);
    builder(&t);
    return t;
}

TEST(LauncherTheme, LayoutIsReadByPosition) {
    // C and C++ code share this struct by position. Adding, removing or moving a field shifts the
    // offsets and must be done on both sides.
    EXPECT_EQ(sizeof(LauncherTheme), 320u);
    EXPECT_EQ(offsetof(LauncherTheme, highlight), 10u * 16);
    EXPECT_EQ(offsetof(LauncherTheme, shadow), 16u * 16);
    EXPECT_EQ(offsetof(LauncherTheme, space_xs), 17u * 16);
    EXPECT_EQ(offsetof(LauncherTheme, line_width), 17u * 16 + 10 * 4);
    // The flag comes last, after the colours and floats: 272 + 44 = 316.
    EXPECT_EQ(offsetof(LauncherTheme, scanlines), 316u);
    EXPECT_EQ(c_interface_theme_size(), 320u) << "the same layout seen from C";
    EXPECT_EQ(c_interface_null_menu_answers(), 0);
}

TEST(ConsoleThemes, AccentAndHighlight) {
    const LauncherTheme nes = built(launcher_theme_nes), genesis = built(launcher_theme_genesis),
                        n64 = built(launcher_theme_n64), gb = built(launcher_theme_gb);
    // Two themes use one colour for accent and highlight; the n64 theme has a separate one for
    // each.
    EXPECT_TRUE(same(colour(nes, 7), colour(nes, 10)));
    EXPECT_TRUE(same(colour(genesis, 7), colour(genesis, 10)));
    EXPECT_FALSE(same(colour(n64, 7), colour(n64, 10)));
    EXPECT_GT(colour(n64, 10).b, colour(n64, 10).r) << "blue highlight";
    EXPECT_GT(colour(n64, 7).r, colour(n64, 7).b) << "red accent";
    // Text on the accent reuses the background colour in this theme.
    EXPECT_TRUE(same(colour(gb, 9), colour(gb, 0)));
    EXPECT_FLOAT_EQ(colour(gb, 7).g, 0.675f);
}

TEST(ConsoleThemes, SharedPartsAndFlags) {
    struct Case {
        const char* name;
        void (*builder)(LauncherTheme*);
        int32_t flag;
    };
    for (const Case& c :
         {Case{"n64", launcher_theme_n64, 0}, Case{"nes", launcher_theme_nes, 1}, Case{"gbc", launcher_theme_gbc, 0},
          Case{"gb", launcher_theme_gb, 0}, Case{"genesis", launcher_theme_genesis, 1}}) {
        const LauncherTheme t = built(c.builder);
        SCOPED_TRACE(c.name);
        EXPECT_EQ(t.scanlines, c.flag);
        const float metrics[11] = {t.space_xs,       t.space_s,        t.space_m,    t.space_l,
                                   t.frame_rounding, t.panel_rounding, t.row_height, t.font_size,
                                   t.title_size,     t.small_size,     t.line_width};
        const float want[11] = {4, 8, 16, 24, 6, 14, 44, 18, 34, 13, 2.5f};
        for (int i = 0; i < 11; ++i) EXPECT_EQ(metrics[i], want[i]) << i;
        EXPECT_TRUE(same(t.good, LauncherRgba{0.275f, 0.89f, 0.608f, 1}));
        EXPECT_TRUE(same(t.warn, LauncherRgba{0.961f, 0.698f, 0.235f, 1}));
        EXPECT_TRUE(same(t.focus, LauncherRgba{0.22f, 0.882f, 0.902f, 1}));
        EXPECT_TRUE(same(t.shadow, LauncherRgba{0, 0, 0, 0.18f}));
        // Stops before index 16, because the shadow is the one translucent colour, with alpha
        // 0.18.
        for (int i = 0; i < 16; ++i) EXPECT_EQ(colour(t, i).a, 1.0f) << i;
        EXPECT_TRUE(same(t, launcher_theme_by_name(c.name))) << "the lookup hands it on unchanged";
    }
    // There is nothing to compare: the builder must simply return when given null.
    launcher_theme_n64(nullptr);
}

enum class Look { PlayStation, Gba, Nds, N64, Nes, Gbc, Gb, Genesis, Default };

// Covers just the looks that have a builder of their own. The others fall through to a zeroed
// theme, so callers must check those by accent instead, as the name test does.
LauncherTheme expected(Look look) {
    switch (look) {
        case Look::N64: return built(launcher_theme_n64);
        case Look::Nes: return built(launcher_theme_nes);
        case Look::Gbc: return built(launcher_theme_gbc);
        case Look::Gb: return built(launcher_theme_gb);
        case Look::Genesis: return built(launcher_theme_genesis);
        default: break;
    }
    return LauncherTheme{};
}

// Accent of the themes the lookup builds itself.
LauncherRgba accent_of(Look look) {
    switch (look) {
        case Look::PlayStation: return {0.18f, 0.49f, 1.0f, 1.0f};
        case Look::Gba: return {0.463f, 0.427f, 0.945f, 1.0f};
        case Look::Nds: return {0.078f, 0.788f, 0.886f, 1.0f};
        default: return {0.604f, 0.361f, 1.0f, 1.0f};
    }
}

TEST(ThemeByName, FirstCharactersChoose) {
    struct Case {
        const char* name;
        Look look;
    };
    // Matching starts at the first character, ignores case and disregards what follows. "ps" and
    // "ge" are enough by themselves, while nds, nes and n64 need three characters, so "n6" gets
    // the default. After "gb" the third character picks gba or gbc, and anything else, or nothing,
    // means gb. "snes" and "sp" show that a match further in does not count.
    const Case cases[] = {
        {"psx", Look::PlayStation}, {"PSX", Look::PlayStation}, {"ps2", Look::PlayStation}, {"Ps", Look::PlayStation},
        {"gba", Look::Gba},         {"GBA", Look::Gba},         {"gbax", Look::Gba},        {"nds", Look::Nds},
        {"NDS", Look::Nds},         {"n64", Look::N64},         {"N64", Look::N64},         {"nes", Look::Nes},
        {"NESx", Look::Nes},        {"gbc", Look::Gbc},         {"GbC", Look::Gbc},         {"gb", Look::Gb},
        {"gbx", Look::Gb},          {"GB", Look::Gb},           {"gb1", Look::Gb},          {"genesis", Look::Genesis},
        {"ge", Look::Genesis},      {"GEx", Look::Genesis},     {"snes", Look::Default},    {nullptr, Look::Default},
        {"", Look::Default},        {"g", Look::Default},       {"gz", Look::Default},      {"n", Look::Default},
        {"n6", Look::Default},      {"nd", Look::Default},      {"p", Look::Default},       {"sp", Look::Default},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name ? c.name : "(null)");
        const LauncherTheme t = launcher_theme_by_name(c.name);
        switch (c.look) {
            case Look::PlayStation:
            case Look::Gba:
            case Look::Nds:
            case Look::Default:
                EXPECT_TRUE(same(t.accent, accent_of(c.look)));
                // Among the themes the lookup builds itself, the default is the one with scanlines
                // on.
                EXPECT_EQ(t.scanlines, c.look == Look::Default ? 1 : 0);
                EXPECT_EQ(t.row_height, 44.0f);
                EXPECT_TRUE(same(t.shadow, LauncherRgba{0, 0, 0, 0.18f}));
                break;
            // These names lead to a theme with its own builder, so the whole struct can be
            // compared.
            default: EXPECT_TRUE(same(t, expected(c.look))); break;
        }
    }
}

TEST(ThemeByName, PlayStationColours) {
    const LauncherTheme t = launcher_theme_by_name("psx");
    EXPECT_TRUE(same(t.bg, LauncherRgba{0.039f, 0.047f, 0.078f, 1}));
    EXPECT_TRUE(same(t.panel, LauncherRgba{0.071f, 0.094f, 0.149f, 1}));
    // The same values as this theme's accent. The nds theme checked below has a highlight that
    // differs from its accent.
    EXPECT_TRUE(same(t.highlight, LauncherRgba{0.18f, 0.49f, 1.0f, 1}));
    EXPECT_TRUE(same(t.text_dim, LauncherRgba{0.494f, 0.541f, 0.639f, 1}));
    const LauncherTheme nds = launcher_theme_by_name("nds");
    EXPECT_TRUE(same(nds.on_accent, LauncherRgba{0.02f, 0.043f, 0.055f, 1}));
    EXPECT_TRUE(same(nds.highlight, LauncherRgba{0.329f, 0.573f, 0.929f, 1}));
}

} // namespace
