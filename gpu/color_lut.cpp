/*
 * Builds tables with one RGB entry for each of the 32768 pixel values and looks pixels up in them.
 * Creation picks either plain bit expansion or a screen model. The model path decodes the 32
 * channel levels to linear light, converts them from the tube's primaries to the output's with one
 * 3x3 matrix, then lifts black and encodes with the sRGB power. That cost is paid once, as a
 * lookup is a single index. The caller owns the table until it is destroyed, and no table state is
 * shared.
 */
#include "gpu/color_lut.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <new>

namespace {

using Vec3 = std::array<double, 3>;
using Mat3 = std::array<Vec3, 3>;

struct Chromaticity {
    double x, y;
};
struct Primaries {
    Chromaticity r, g, b;
};
constexpr Chromaticity kD65{0.3127, 0.329};
constexpr Primaries kRec709{{0.64, 0.33}, {0.3, 0.6}, {0.15, 0.06}};
constexpr Primaries kDisplayP3{{0.68, 0.32}, {0.265, 0.69}, {0.15, 0.06}};

struct Model {
    Primaries primaries;
    double exponent;
    double peak;
    double black_lift;
};

// Gives the XYZ of a chromaticity at luminance Y = 1; c.y is a divisor and must not be zero.
Vec3 xyz_of(Chromaticity c) { return {c.x / c.y, 1.0, (1.0 - c.x - c.y) / c.y}; }

double det(const Mat3& m) {
    return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
           m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

Mat3 inverse(const Mat3& m) {
    const double d = det(m);
    Mat3 r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            // Rows come from j and columns from i, which gives the transposed cofactors. Taking
            // the indices cyclically already carries the alternating sign.
            const int a = (j + 1) % 3, b = (j + 2) % 3, c = (i + 1) % 3, e = (i + 2) % 3;
            r[i][j] = (m[a][c] * m[b][e] - m[a][e] * m[b][c]) / d;
        }
    return r;
}

Vec3 apply(const Mat3& m, const Vec3& v) {
    return {m[0][0] * v[0] + m[0][1] * v[1] + m[0][2] * v[2], m[1][0] * v[0] + m[1][1] * v[1] + m[1][2] * v[2],
            m[2][0] * v[0] + m[2][1] * v[1] + m[2][2] * v[2]};
}

Mat3 multiply(const Mat3& a, const Mat3& b) {
    Mat3 r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k) r[i][j] += a[i][k] * b[k][j];
    return r;
}

// RGB to XYZ: the primaries' XYZ as columns, scaled so that white (1, 1, 1) has Y = 1.
Mat3 rgb_to_xyz(const Primaries& p) {
    const Vec3 r = xyz_of(p.r), g = xyz_of(p.g), b = xyz_of(p.b);
    const Mat3 columns{{{r[0], g[0], b[0]}, {r[1], g[1], b[1]}, {r[2], g[2], b[2]}}};
    const Vec3 s = apply(inverse(columns), xyz_of(kD65));
    Mat3 m = columns;
    for (auto& row : m)
        for (int j = 0; j < 3; ++j) row[j] *= s[j];
    return m;
}

// The power segment of the sRGB curve throughout: the models' lifted blacks (Trinitron 6) are
// defined by it; the linear toe below 0.0031308 would turn the Trinitron's 0.002 into 7.
uint8_t srgb_byte(double y) {
    // A y of 0 gives -0.055 and ends as 0; the CRT's lifted black of 0.004 gives about 0.0507,
    // which rounds to byte 13.
    const double v = 1.055 * std::pow(y, 1.0 / 2.4) - 0.055;
    if (v < 0) return 0;
    if (v > 1) return 255;
    return static_cast<uint8_t>(v * 255.0 + 0.5);
}

Model model_of(int kind, double strength) {
    constexpr Primaries kCrtPrimaries{{0.63, 0.34}, {0.31, 0.595}, {0.155, 0.07}};
    // A negative strength takes the fallback and values above 1 are capped, so the exponent runs
    // from 2.4 to 2.8; composite's default of 0.25 gives 2.5. The default case below ignores
    // strength.
    auto exponent = [&](double fallback) { return 2.4 + 0.4 * std::min(strength < 0 ? fallback : strength, 1.0); };
    switch (kind) {
        case SCREEN_KIND_CRT: return {kCrtPrimaries, exponent(0.0), 0.92, 0.004};
        case SCREEN_KIND_COMPOSITE: return {kCrtPrimaries, exponent(0.25), 0.9, 0.012};
        default: return {{{0.625, 0.34}, {0.28, 0.595}, {0.155, 0.07}}, 2.35, 0.95, 0.002};
    }
}

void fill_raw(ColorLut* t) {
    for (uint32_t p = 0; p < 32768; ++p)
        for (int ch = 0; ch < 3; ++ch) {
            // Copying the top three bits into the low ones spreads 0-31 over the full 0-255: 16
            // becomes 132 and 31 becomes 255.
            const uint32_t c = (p >> (5 * ch)) & 31u;
            t->rgb[3 * p + ch] = static_cast<uint8_t>((c << 3) | (c >> 2));
        }
    t->passthrough = 1;
}

void fill_model(ColorLut* t, const ColorLutRequest& req) {
    const Model m = model_of(req.kind, req.strength);
    // Read right to left: tube RGB to XYZ, then XYZ to output RGB. Both sides use the same white
    // point, so greys stay neutral.
    const Mat3 convert =
        multiply(inverse(rgb_to_xyz(req.output_gamut == 1 ? kDisplayP3 : kRec709)), rgb_to_xyz(m.primaries));
    double decoded[32];
    for (int v = 0; v < 32; ++v) decoded[v] = std::min(m.peak * std::pow(v / 31.0, m.exponent), 1.0);
    for (uint32_t p = 0; p < 32768; ++p) {
        const Vec3 out = apply(convert, {decoded[p & 31u], decoded[(p >> 5) & 31u], decoded[(p >> 10) & 31u]});
        // The clamp handles colours outside the output gamut and must precede the lift, which maps
        // 0 to black_lift and keeps 1 at 1.
        for (int ch = 0; ch < 3; ++ch)
            t->rgb[3 * p + ch] = srgb_byte(m.black_lift + (1.0 - m.black_lift) * std::clamp(out[ch], 0.0, 1.0));
    }
    t->passthrough = 0;
}

} // namespace

extern "C" {

int screen_kind_from_name(const char* name, int* kind) {
    if (!name || !kind) return 0;
    // The index found is returned as the kind, so this order must match the SCREEN_KIND values.
    static const char* const kNames[] = {"raw", "crt", "composite", "trinitron"};
    for (int k = 0; k < 4; ++k)
        if (std::strcmp(name, kNames[k]) == 0) {
            *kind = k;
            return 1;
        }
    return 0;
}

ColorLut* color_lut_create(const ColorLutRequest* request) {
    // The memory starts uninitialised; both fill functions write every colour byte and the flag.
    auto* t = new (std::nothrow) ColorLut;
    if (!t) return nullptr;
    if (request && request->kind >= SCREEN_KIND_CRT && request->kind <= SCREEN_KIND_TRINITRON)
        fill_model(t, *request);
    else
        fill_raw(t);
    return t;
}

void color_lut_destroy(ColorLut* table) { delete table; }

int color_lut_is_passthrough(const ColorLut* table) { return table ? table->passthrough : 0; }

void color_lut_map555(const ColorLut* table, uint16_t pixel, uint8_t* r, uint8_t* g, uint8_t* b) {
    if (!table) return;
    // Masking bit 15 keeps the index inside the table, so 0x8000 reads the same entry as 0.
    const uint8_t* e = table->rgb + 3u * (pixel & 0x7FFFu);
    if (r) *r = e[0];
    if (g) *g = e[1];
    if (b) *b = e[2];
}

} // extern "C"
