// Looks of the other console families: dark tones, the console's colour and its shade, and
// a highlight; the status colours, shadow and metrics are shared.
#include "runtime_ui/launcher_theme.h"

namespace {

// Channels run from 0 to 1, so 0.878 is about 224 of 255. Alpha is left out here and set to 1 by
// opaque().
struct Rgb {
    float r, g, b;
};

// Colours 0 to 12 of one family.
struct Family {
    // The position gives a colour its role: entry i goes to pointer i in fill(), so inserting or
    // moving a colour shifts the roles of those behind it.
    Rgb c[13];
    // Handed on unchanged as the theme's scanlines value; the tables here use 0 and 1.
    int32_t flags;
};

LauncherRgba opaque(Rgb c) { return LauncherRgba{c.r, c.g, c.b, 1.0f}; }

// The null test also covers launcher_theme_shared_parts, which writes through t without one of its
// own.
void fill(LauncherTheme* t, const Family& f) {
    if (!t) return;
    // The order must match the tables: index 7 is the accent, 8 its deeper shade, 9 the text on it
    // and 10 the highlight.
    LauncherRgba* tones[13] = {
        &t->bg,     &t->bg_raised,   &t->panel,     &t->panel_raised, &t->control, &t->control_hover, &t->border,
        &t->accent, &t->accent_deep, &t->on_accent, &t->highlight,    &t->text,    &t->text_dim};
    for (int i = 0; i < 13; ++i) *tones[i] = opaque(f.c[i]);
    psx::launcher_theme_shared_parts(t, f.flags);
}

// Serves as entry 9, the text on the accent, in four of the five families.
constexpr Rgb kWhite{1.0f, 1.0f, 1.0f};

// Red accent with a blue highlight, so entries 7 and 10 differ. Entry 8 is the accent's darker
// shade, 0.686 against 0.878 in the red channel.
constexpr Family kN64{{{0.075f, 0.078f, 0.086f},
                       {0.106f, 0.11f, 0.122f},
                       {0.098f, 0.102f, 0.114f},
                       {0.145f, 0.153f, 0.169f},
                       {0.125f, 0.129f, 0.145f},
                       {0.176f, 0.184f, 0.204f},
                       {0.204f, 0.212f, 0.235f},
                       {0.878f, 0.227f, 0.184f},
                       {0.686f, 0.145f, 0.114f},
                       kWhite,
                       {0.204f, 0.451f, 0.878f},
                       {0.929f, 0.933f, 0.945f},
                       {0.541f, 0.557f, 0.596f}},
                      0};

// Highlight and accent are the same red, so a change to entry 7 has to be repeated in entry 10 to
// keep them alike. The closing 1 ends up in scanlines.
constexpr Family kNes{{{0.051f, 0.055f, 0.063f},
                       {0.086f, 0.094f, 0.106f},
                       {0.098f, 0.106f, 0.118f},
                       {0.149f, 0.161f, 0.18f},
                       {0.125f, 0.137f, 0.153f},
                       {0.173f, 0.188f, 0.212f},
                       {0.2f, 0.216f, 0.239f},
                       {0.898f, 0.196f, 0.153f},
                       {0.659f, 0.118f, 0.09f},
                       kWhite,
                       {0.898f, 0.196f, 0.153f},
                       {0.925f, 0.925f, 0.933f},
                       {0.541f, 0.557f, 0.588f}},
                      1};

// Pink accent with a violet highlight. Green is the lowest channel in all seven dark tones,
// entries 0 to 6, which tints them purple.
constexpr Family kGbc{{{0.055f, 0.039f, 0.063f},
                       {0.09f, 0.063f, 0.102f},
                       {0.102f, 0.071f, 0.114f},
                       {0.157f, 0.106f, 0.176f},
                       {0.129f, 0.09f, 0.145f},
                       {0.18f, 0.125f, 0.204f},
                       {0.235f, 0.161f, 0.263f},
                       {0.859f, 0.239f, 0.616f},
                       {0.643f, 0.157f, 0.451f},
                       kWhite,
                       {0.604f, 0.361f, 1.0f},
                       {0.937f, 0.918f, 0.945f},
                       {0.596f, 0.541f, 0.62f}},
                      0};

// Text on the accent is the background tone: the screen's pea green takes dark ink.
constexpr Family kGb{{{0.043f, 0.055f, 0.031f},
                      {0.071f, 0.09f, 0.051f},
                      {0.082f, 0.102f, 0.059f},
                      {0.122f, 0.153f, 0.086f},
                      {0.098f, 0.125f, 0.071f},
                      {0.141f, 0.176f, 0.098f},
                      {0.18f, 0.22f, 0.125f},
                      {0.545f, 0.675f, 0.059f},
                      {0.376f, 0.51f, 0.098f},
                      {0.043f, 0.055f, 0.031f},
                      {0.604f, 0.361f, 1.0f},
                      {0.914f, 0.929f, 0.878f},
                      {0.545f, 0.573f, 0.475f}},
                     0};

// The dark tones, entries 0 to 6, rise from red through green to blue, which gives them a navy
// cast. Entries 7 and 10 hold the same blue and change together.
constexpr Family kGenesis{{{0.035f, 0.047f, 0.075f},
                           {0.059f, 0.082f, 0.129f},
                           {0.067f, 0.094f, 0.149f},
                           {0.106f, 0.153f, 0.235f},
                           {0.082f, 0.114f, 0.176f},
                           {0.122f, 0.173f, 0.263f},
                           {0.149f, 0.204f, 0.298f},
                           {0.09f, 0.635f, 0.902f},
                           {0.055f, 0.451f, 0.702f},
                           kWhite,
                           {0.09f, 0.635f, 0.902f},
                           {0.914f, 0.929f, 0.961f},
                           {0.498f, 0.545f, 0.643f}},
                          1};

} // namespace

namespace psx {

// t must not be null. None of the thirteen family tones is touched, so this may run before or
// after they are written. The shadow is the one colour here with an alpha below 1.
void launcher_theme_shared_parts(LauncherTheme* t, int32_t scanlines) {
    t->good = LauncherRgba{0.275f, 0.89f, 0.608f, 1.0f};
    t->warn = LauncherRgba{0.961f, 0.698f, 0.235f, 1.0f};
    t->focus = LauncherRgba{0.22f, 0.882f, 0.902f, 1.0f};
    t->shadow = LauncherRgba{0.0f, 0.0f, 0.0f, 0.18f};
    t->space_xs = 4.0f;
    t->space_s = 8.0f;
    t->space_m = 16.0f;
    t->space_l = 24.0f;
    t->frame_rounding = 6.0f;
    t->panel_rounding = 14.0f;
    t->row_height = 44.0f;
    t->font_size = 18.0f;
    t->title_size = 34.0f;
    t->small_size = 13.0f;
    t->line_width = 2.5f;
    t->scanlines = scanlines;
}

} // namespace psx

extern "C" {

// Each of these entry points copies from a constant table into the caller's struct, so nothing is
// kept between calls, and a null `out` leaves the call without effect.
void launcher_theme_n64(LauncherTheme* out) { fill(out, kN64); }
void launcher_theme_nes(LauncherTheme* out) { fill(out, kNes); }
void launcher_theme_gbc(LauncherTheme* out) { fill(out, kGbc); }
void launcher_theme_gb(LauncherTheme* out) { fill(out, kGb); }
void launcher_theme_genesis(LauncherTheme* out) { fill(out, kGenesis); }

} // extern "C"
