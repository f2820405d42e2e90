// Theme choice by the first two or three characters of a console id.
#include "runtime_ui/launcher_theme.h"

#include <cctype>

namespace {

// Turns a console id into a complete theme record, returned by value. The leading characters of
// the id go through an ordered chain of tests; four outcomes are expanded from a constant colour
// table by build, and the other five pass a zeroed record to a console-family builder through
// built_by. A null, empty or unmatched id ends at kDefault. No state is kept between calls.
struct Rgb {
    float r, g, b;
};

// The colours that differ between the themes built here (bg to text_dim, in record order).
struct Look {
    // Read by position: entry 7 is the accent and entry 10 the highlight, for instance. A reorder
    // here must be repeated in the tones list of build, or colours land in the wrong fields
    // without a compile error.
    Rgb c[13];
    int32_t scanlines;
};

constexpr Look kPlayStation{{{0.039f, 0.047f, 0.078f},
                             {0.063f, 0.078f, 0.122f},
                             {0.071f, 0.094f, 0.149f},
                             {0.11f, 0.153f, 0.251f},
                             {0.086f, 0.114f, 0.18f},
                             {0.129f, 0.176f, 0.271f},
                             {0.157f, 0.196f, 0.282f},
                             {0.18f, 0.49f, 1.0f},
                             {0.102f, 0.353f, 0.839f},
                             {1.0f, 1.0f, 1.0f},
                             {0.18f, 0.49f, 1.0f},
                             {0.91f, 0.925f, 0.961f},
                             {0.494f, 0.541f, 0.639f}},
                            0};

constexpr Look kGba{{{0.047f, 0.043f, 0.09f},
                     {0.082f, 0.075f, 0.145f},
                     {0.094f, 0.086f, 0.165f},
                     {0.145f, 0.133f, 0.247f},
                     {0.118f, 0.11f, 0.2f},
                     {0.161f, 0.149f, 0.271f},
                     {0.204f, 0.188f, 0.325f},
                     {0.463f, 0.427f, 0.945f},
                     {0.325f, 0.29f, 0.741f},
                     {1.0f, 1.0f, 1.0f},
                     {0.463f, 0.427f, 0.945f},
                     {0.922f, 0.918f, 0.957f},
                     {0.525f, 0.51f, 0.647f}},
                    0};

// The one table here with a dark on_accent (entry 9) and a highlight (entry 10) that differs from
// the accent; the other three use white and repeat the accent.
constexpr Look kNds{{{0.035f, 0.043f, 0.055f},
                     {0.059f, 0.071f, 0.086f},
                     {0.075f, 0.086f, 0.102f},
                     {0.114f, 0.133f, 0.157f},
                     {0.094f, 0.11f, 0.129f},
                     {0.133f, 0.165f, 0.192f},
                     {0.204f, 0.235f, 0.267f},
                     {0.078f, 0.788f, 0.886f},
                     {0.047f, 0.553f, 0.667f},
                     {0.02f, 0.043f, 0.055f},
                     {0.329f, 0.573f, 0.929f},
                     {0.925f, 0.941f, 0.957f},
                     {0.557f, 0.596f, 0.639f}},
                    0};

// The closing 1 turns scanlines on, which the other three tables leave at 0.
constexpr Look kDefault{{{0.039f, 0.051f, 0.086f},
                         {0.071f, 0.09f, 0.145f},
                         {0.078f, 0.102f, 0.157f},
                         {0.125f, 0.165f, 0.243f},
                         {0.106f, 0.137f, 0.208f},
                         {0.145f, 0.188f, 0.278f},
                         {0.169f, 0.208f, 0.314f},
                         {0.604f, 0.361f, 1.0f},
                         {0.431f, 0.247f, 0.812f},
                         {1.0f, 1.0f, 1.0f},
                         {0.604f, 0.361f, 1.0f},
                         {0.925f, 0.933f, 0.965f},
                         {0.529f, 0.565f, 0.659f}},
                        1};

LauncherTheme build(const Look& look) {
    LauncherTheme t{};
    // Pointers into the local record, in the same order as Look::c, so one loop can fill the
    // thirteen named fields.
    LauncherRgba* tones[13] = {
        &t.bg,     &t.bg_raised,   &t.panel,     &t.panel_raised, &t.control, &t.control_hover, &t.border,
        &t.accent, &t.accent_deep, &t.on_accent, &t.highlight,    &t.text,    &t.text_dim};
    // Look stores no alpha; these colours are all opaque.
    for (int i = 0; i < 13; ++i) *tones[i] = LauncherRgba{look.c[i].r, look.c[i].g, look.c[i].b, 1.0f};
    psx::launcher_theme_shared_parts(&t, look.scanlines);
    return t;
}

LauncherTheme built_by(void (*builder)(LauncherTheme*)) {
    LauncherTheme t{};
    builder(&t);
    return t;
}

// Letters compare without case, digits and everything else exactly; the end of the id is '\0'.
bool is(char c, char want) { return std::tolower((unsigned char)c) == want; }

} // namespace

extern "C" LauncherTheme launcher_theme_by_name(const char* name) {
    if (!name || !name[0]) return build(kDefault);
    const char a = name[0];
    const char b = name[1];
    // With a one-character id, name[1] is the terminator, so name[2] must not be read.
    const char c = b ? name[2] : '\0';
    if (is(a, 'p') && is(b, 's')) return build(kPlayStation);
    // The three-letter "gba" and "gbc" tests have to come before the bare "gb" test below, which
    // would accept them too. "GBA" stops here, while "gb" has c as '\0', fails both and reaches
    // launcher_theme_gb.
    if (is(a, 'g') && is(b, 'b') && is(c, 'a')) return build(kGba);
    if (is(a, 'n') && is(b, 'd') && is(c, 's')) return build(kNds);
    if (is(a, 'n') && b == '6' && c == '4') return built_by(launcher_theme_n64);
    if (is(a, 'n') && is(b, 'e') && is(c, 's')) return built_by(launcher_theme_nes);
    if (is(a, 'g') && is(b, 'b') && is(c, 'c')) return built_by(launcher_theme_gbc);
    if (is(a, 'g') && is(b, 'e')) return built_by(launcher_theme_genesis);
    if (is(a, 'g') && is(b, 'b')) return built_by(launcher_theme_gb);
    return build(kDefault);
}
