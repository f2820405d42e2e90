// The demo title booted by OpenBIOS from its disc through the drive, run headless to
// frame N. Every expectation is worked out here from the title's layout constants and
// its published matrices, never from a picture the same code drew before.
#include <gtest/gtest.h>
#include <stb/stb_image_write.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <set>

#include "demo/demo_layout.h"
#include "demo_observer.h"

namespace {

using namespace demo_test;

const Observed& cue() { return observed(Disc::Cue, Code::Native); }

void expect_ran(const Observed& o) {
    ASSERT_TRUE(o.result.failure.empty()) << o.result.failure << "\n" << o.result.tty;
    ASSERT_EQ(o.result.frames, kFrames);
    ASSERT_TRUE(o.result.title_running) << o.result.tty;
    ASSERT_EQ(o.status.size(), size_t(DEMO_W_BUFFERS));
}

void write_png(const vdz_demo::Picture& p, const char* name) {
    const fs::path out = fs::path(VDZ_BINARY_DIR) / name;
    EXPECT_NE(stbi_write_png(out.c_str(), int(p.width), int(p.height), 3, p.rgb.data(), int(p.width) * 3), 0);
}

TEST(DemoBoot, FromTheCueTheBiosBootsTheTitleToFrameN) {
    const Observed& o = cue();
    expect_ran(o);
    EXPECT_NE(o.result.tty.find("demo: running"), std::string::npos) << o.result.tty;
    const uint32_t all =
        DEMO_STAGE_DATA | DEMO_STAGE_CARD | DEMO_STAGE_CDDA | DEMO_STAGE_SPU | DEMO_STAGE_PAD | DEMO_STAGE_MOVIE |
        DEMO_STAGE_OVERLAY;
    EXPECT_EQ(o.status[DEMO_W_STAGES], all);
    EXPECT_EQ(o.last.width, unsigned(DEMO_W));
    EXPECT_EQ(o.last.height, unsigned(DEMO_H));
    write_png(o.last, "demo_frame.png");
}

TEST(DemoBoot, TheCompiledCodeRunsInsideTheExe) {
    const Observed& o = cue();
    expect_ran(o);
    EXPECT_TRUE(o.entry_is_candidate) << "the shard cache serves the EXE's entry";
    EXPECT_GT(o.result.native_entries, 0u);
    const Observed& i = observed(Disc::Cue, Code::Interpreted);
    expect_ran(i);
    EXPECT_EQ(i.result.native_entries, 0u);
}

// The title waits for each VBlank in a counted polling loop of its compiled main function.
// With idle skip on (the title's setting) that loop is skipped to the next VBlank in most
// title frames; the frames it shows are those of the other runs (the test below).
TEST(DemoBoot, TheCompiledVblankWaitIsSkippedToTheNextVblank) {
    const Observed& n = cue();
    expect_ran(n);
    const auto title_frames =
        std::count_if(n.title_frame_at.begin(), n.title_frame_at.end(), [](int shown) { return shown != 0; });
    ASSERT_GE(title_frames, 10);
    EXPECT_GE(n.title_idle_skips * 2, uint64_t(title_frames)) << "the compiled wait loop is hardly ever skipped";
    EXPECT_GE(n.last_idle_skip_pc, 0x80010000u) << std::hex << n.last_idle_skip_pc;
    EXPECT_LT(n.last_idle_skip_pc, 0x80020000u) << std::hex << n.last_idle_skip_pc << ": not the title's code";
}

#ifdef VDZ_OPENBIOS_MODULE
// With the kernel compiled as well, the VBlank handler's return from exception ends the
// handler: the title's compiled wait then sees the next VBlank, is skipped to it, and the
// title draws a frame at every VBlank, as it does over the interpreted kernel.
TEST(DemoBoot, OverTheCompiledBiosTheTitleDrawsAFrameEveryVblank) {
    const Observed& m = observed(Disc::Cue, Code::NativeBiosModule);
    expect_ran(m);
    const int vblanks = 20;
    for (const Observed* o : {&cue(), &m}) {
        SCOPED_TRACE(o == &m ? "the compiled OpenBIOS" : "the interpreted OpenBIOS");
        const std::vector<int>& shown = o->title_frame_at;
        ASSERT_GE(shown.size(), size_t(vblanks + 1));
        const int first = shown[shown.size() - 1 - vblanks], last = shown.back();
        ASSERT_GT(first, 0) << "the title runs through the last " << vblanks << " VBlanks";
        EXPECT_GE(last - first, vblanks - 1) << "title frames shown over " << vblanks << " VBlanks";
    }
    EXPECT_GE(m.title_idle_skips * 2, uint64_t(m.title_frame_at.back())) << "the compiled wait is hardly ever skipped";
}
#endif

// The interpreter skips the same wait: at the same loop, a pass of it taking the same cycles,
// in as many of the title's frames.
TEST(DemoBoot, TheVblankWaitIsSkippedAlikeCompiledAndInterpreted) {
    const Observed& n = cue();
    const Observed& i = observed(Disc::Cue, Code::Interpreted);
    expect_ran(n);
    expect_ran(i);
    ASSERT_GT(i.title_idle_skips, 0u) << "the interpreted wait loop is never skipped";
    EXPECT_EQ(n.last_idle_skip_pc, i.last_idle_skip_pc) << std::hex << n.last_idle_skip_pc << " " << i.last_idle_skip_pc;
    EXPECT_EQ(n.last_idle_skip_quantum, i.last_idle_skip_quantum);
    const auto frames = [](const Observed& o) {
        return std::count_if(o.title_frame_at.begin(), o.title_frame_at.end(), [](int shown) { return shown != 0; });
    };
    // Skips per title frame shown, within one frame either way (the runs reach the title at different VBlanks).
    const int64_t diff = int64_t(n.title_idle_skips) - int64_t(frames(n)) - (int64_t(i.title_idle_skips) - int64_t(frames(i)));
    EXPECT_LE(std::abs(diff), 2) << n.title_idle_skips << " skips over " << frames(n) << " frames compiled, "
                                 << i.title_idle_skips << " over " << frames(i) << " interpreted";
}

// Compiled code charges what the interpreter charges, instruction by instruction: the whole
// run, with the title's settings, writes the same I/O registers on the same guest cycles, the
// title shows the same frame at every VBlank, gets its press at the same VBlank and plays the
// same sound. An idle skip lands where the loop's own passes would have come to the event,
// whichever pass found the loop idle.
TEST(DemoBoot, TheCompiledRunKeepsTheInterpretedRunsTime) {
    const Observed& n = cue();
    const Observed& i = observed(Disc::Cue, Code::Interpreted);
    expect_ran(n);
    expect_ran(i);
    ASSERT_GT(i.io_writes, 100000u);
    EXPECT_EQ(n.io_writes, i.io_writes);
    EXPECT_EQ(n.io_write_digest, i.io_write_digest) << "an I/O write came on another cycle";
    EXPECT_EQ(n.boot_frames, i.boot_frames);
    EXPECT_EQ(n.boot_cycles, i.boot_cycles);
    EXPECT_EQ(n.title_frame_at, i.title_frame_at);
    EXPECT_EQ(n.press_frame, i.press_frame);
    EXPECT_EQ(n.status, i.status);
    EXPECT_TRUE(n.result.spu == i.result.spu) << "the SPU's output differs";
}

// The BIOS sleeps through its waits for the drive, so with idle skip on most of the boot's
// guest time is skipped (its polling waits let the skip take under 2 %), and the title's
// boot runs an order of magnitude fewer interpreted instructions. With idle skip off the
// same boot reads the same bytes, saves the same card and shows the same title frames.
TEST(DemoBoot, TheBiosDriveWaitsAreSkippedAndTheBootIsTheSameWithoutTheSkip) {
    const Observed& on = cue();
    const Observed& off = observed(Disc::Cue, Code::NativeNoIdleSkip);
    expect_ran(on);
    expect_ran(off);
    ASSERT_GT(on.boot_frames, 0);
    ASSERT_GT(off.boot_frames, 0);
    EXPECT_GE(on.boot_skipped_cycles * 2, on.boot_cycles)
        << on.boot_skipped_cycles << " of " << on.boot_cycles << " boot cycles skipped";
    EXPECT_EQ(off.boot_skipped_cycles, 0u);
    EXPECT_GE(off.boot_interpreted, 10 * on.boot_interpreted)
        << off.boot_interpreted << " interpreted instructions without the skip, " << on.boot_interpreted << " with";
    // Skipped time is guest time: the title starts at the same VBlank, after the same device
    // accesses but for the few passes of the title's own polling loops a skip's landing
    // within a pass may add or save.
    EXPECT_EQ(on.boot_frames, off.boot_frames);
    EXPECT_NEAR(double(on.boot_io), double(off.boot_io), double(off.boot_io) / 10000);
    for (uint32_t w : {DEMO_W_STAGES, DEMO_W_DATA_CRC, DEMO_W_DATA_SIZE, DEMO_W_SAVE_RUNS})
        EXPECT_EQ(on.status[w], off.status[w]) << "status word " << w;
    EXPECT_TRUE(on.card == off.card) << "the card the boot saved";
    EXPECT_EQ(on.result.tty, off.result.tty);
    int compared = 0;
    for (const auto& [frame, rgb] : on.by_title_frame) {
        const auto it = off.by_title_frame.find(frame);
        if (it == off.by_title_frame.end() || frame >= on.status[DEMO_W_PRESS_FRAME]) continue;
        EXPECT_TRUE(rgb == it->second) << "title frame " << frame;
        ++compared;
    }
    EXPECT_GE(compared, 10);
}

// The cue and the CHD, natively, and the cue interpreted show the same picture for every
// title frame they all showed.
TEST(DemoBoot, CueChdAndInterpretedRunsShowTheSameFrames) {
    const Observed& a = cue();
    const Observed& b = observed(Disc::Chd, Code::Native);
    const Observed& c = observed(Disc::Cue, Code::Interpreted);
    expect_ran(a);
    expect_ran(b);
    expect_ran(c);
    // The press comes at the same VBlank in each run, which need not be the same title frame.
    const uint32_t pressed =
        std::min({a.status[DEMO_W_PRESS_FRAME], b.status[DEMO_W_PRESS_FRAME], c.status[DEMO_W_PRESS_FRAME]});
    int compared = 0;
    for (const auto& [frame, rgb] : a.by_title_frame) {
        const auto ib = b.by_title_frame.find(frame), ic = c.by_title_frame.find(frame);
        if (ib == b.by_title_frame.end() || ic == c.by_title_frame.end() || frame >= pressed) continue;
        EXPECT_TRUE(rgb == ib->second) << "CHD, title frame " << frame;
        EXPECT_TRUE(rgb == ic->second) << "interpreted, title frame " << frame;
        ++compared;
    }
    EXPECT_GE(compared, 10);
}

TEST(DemoPicture, FlatRectangleHasItsExactColour) {
    const Observed& o = cue();
    expect_ran(o);
    const Rgb5 want = rgb5(DEMO_RECT_COLOUR), bg = rgb5(o.record[DEMO_B_BACKGROUND]);
    for (int y = 0; y < DEMO_RECT_H; ++y)
        for (int x = 0; x < DEMO_RECT_W; ++x)
            ASSERT_EQ(pixel(o.last, DEMO_RECT_X + x, DEMO_RECT_Y + y), want) << x << "," << y;
    EXPECT_EQ(pixel(o.last, DEMO_RECT_X + DEMO_RECT_W, DEMO_RECT_Y), bg);
    EXPECT_EQ(pixel(o.last, DEMO_RECT_X, DEMO_RECT_Y + DEMO_RECT_H), bg);
}

TEST(DemoPicture, GouraudTriangleBlendsItsVertexColours) {
    const Observed& o = cue();
    expect_ran(o);
    // Within 8 of an 8-bit level: the 5-bit step drawn covers 8c..8c+7.
    auto within = [](int c, double level) { return level >= 8 * c - 8 && level <= 8 * c + 7 + 8; };
    auto near = [&](const Rgb5& got, double r, double g, double b) {
        return within(got.r, r) && within(got.g, g) && within(got.b, b);
    };
    struct Corner {
        int x, y;
        uint32_t c;
    } corners[] = {// The pixels nearest each vertex that the fill rules draw.
                   {DEMO_TRI_X0, DEMO_TRI_Y0, DEMO_TRI_C0},
                   {DEMO_TRI_X1 - 1, DEMO_TRI_Y1, DEMO_TRI_C1},
                   {DEMO_TRI_X2, DEMO_TRI_Y2 - 1, DEMO_TRI_C2}};
    for (const Corner& k : corners) {
        const Rgb5 got = pixel(o.last, k.x, k.y);
        EXPECT_TRUE(near(got, k.c & 0xFF, (k.c >> 8) & 0xFF, (k.c >> 16) & 0xFF))
            << k.x << "," << k.y << ": " << got.r << " " << got.g << " " << got.b;
    }
    auto mean = [](int shift) {
        return ((DEMO_TRI_C0 >> shift & 0xFF) + (DEMO_TRI_C1 >> shift & 0xFF) + (DEMO_TRI_C2 >> shift & 0xFF)) / 3.0;
    };
    const int cx = (DEMO_TRI_X0 + DEMO_TRI_X1 + DEMO_TRI_X2) / 3, cy = (DEMO_TRI_Y0 + DEMO_TRI_Y1 + DEMO_TRI_Y2) / 3;
    const Rgb5 got = pixel(o.last, cx, cy);
    EXPECT_TRUE(near(got, mean(0), mean(8), mean(16))) << got.r << " " << got.g << " " << got.b;
}

TEST(DemoPicture, SpriteShowsTheCheckerCells) {
    const Observed& o = cue();
    expect_ran(o);
    auto entry = [](uint16_t c) { return Rgb5{c & 31, (c >> 5) & 31, (c >> 10) & 31}; };
    for (int v = 0; v < DEMO_TEX_SIZE; ++v)
        for (int u = 0; u < DEMO_TEX_SIZE; ++u) {
            const Rgb5 want = entry(DEMO_TEXEL(u, v) == 1 ? DEMO_CLUT_A : DEMO_CLUT_B);
            ASSERT_EQ(pixel(o.last, DEMO_SPRITE_X + u, DEMO_SPRITE_Y + v), want) << u << "," << v;
        }
}

using Colours = std::set<std::tuple<int, int, int>>;

// Chebyshev distance from the integer screen point the GTE hands the GPU for (sx, sy) (it
// drops the fraction) to the nearest drawn edge next to a cube pixel. The GPU draws the
// pixels whose integer positions lie inside a polygon, so an edge between two neighbours
// lies at the coordinate of the right or lower one.
double distance_to_edge(const vdz_demo::Picture& p, const Colours& cube, double sx, double sy) {
    const int cx = int(std::floor(sx)), cy = int(std::floor(sy));
    auto key = [&](int x, int y) {
        const Rgb5 c = pixel(p, x, y);
        return std::make_tuple(c.r, c.g, c.b);
    };
    double best = 1e9;
    for (int y = cy - 3; y <= cy + 3; ++y)
        for (int x = cx - 3; x <= cx + 3; ++x) {
            const auto here = key(x, y);
            for (const auto& [nx, ny] : {std::pair{x + 1, y}, std::pair{x, y + 1}}) {
                const auto there = key(nx, ny);
                if (here == there || (!cube.count(here) && !cube.count(there))) continue;
                best = std::min(best, double(std::max(std::abs(nx - cx), std::abs(ny - cy))));
            }
        }
    return best;
}

// The cube's corners projected in double precision from the matrix and translation the
// title published for the shown buffer; each face the camera sees is checked at its centre
// and each of its corners lies on an edge between colours.
TEST(DemoPicture, CubeCornersProjectOntoDrawnEdges) {
    const Observed& o = cue();
    expect_ran(o);
    double m[9], t[3];
    for (int i = 0; i < 9; ++i) m[i] = int32_t(o.record[DEMO_B_ROT + i]) / 4096.0;
    for (int i = 0; i < 3; ++i) t[i] = int32_t(o.record[DEMO_B_TRANS + i]);
    std::array<std::array<double, 3>, 8> view;
    std::array<std::array<double, 2>, 8> screen;
    for (int i = 0; i < 8; ++i) {
        const double half = DEMO_CUBE_HALF;
        const double v[3] = {(i & 1) ? half : -half, (i & 2) ? half : -half, (i & 4) ? half : -half};
        for (int r = 0; r < 3; ++r) view[i][r] = m[3 * r] * v[0] + m[3 * r + 1] * v[1] + m[3 * r + 2] * v[2] + t[r];
        screen[i] = {DEMO_CUBE_OFX + DEMO_CUBE_H * view[i][0] / view[i][2],
                     DEMO_CUBE_OFY + DEMO_CUBE_H * view[i][1] / view[i][2]};
    }
    const uint32_t colours[6] = DEMO_FACE_COLOURS;
    Colours cube_colours;
    for (uint32_t c : colours) {
        const Rgb5 k = rgb5(c);
        cube_colours.insert({k.r, k.g, k.b});
    }
    int visible = 0;
    for (int f = 0; f < 6; ++f) {
        const int axis = f / 2, bit = 1 << axis, side = (f & 1) ? bit : 0;
        std::vector<int> corners;
        for (int i = 0; i < 8; ++i)
            if ((i & bit) == side) corners.push_back(i);
        // Seen when the outward normal points back at the camera at the origin.
        double centre[3] = {0, 0, 0}, normal[3];
        for (int i : corners)
            for (int r = 0; r < 3; ++r) centre[r] += view[i][r] / 4;
        const double sign = (f & 1) ? 1 : -1;
        for (int r = 0; r < 3; ++r) normal[r] = sign * m[3 * r + axis];
        const double facing = normal[0] * centre[0] + normal[1] * centre[1] + normal[2] * centre[2];
        if (facing > -1e-3 * DEMO_CUBE_Z) continue; // away, or edge on
        ++visible;
        double sx = 0, sy = 0;
        for (int i : corners) {
            sx += screen[i][0] / 4;
            sy += screen[i][1] / 4;
        }
        EXPECT_EQ(pixel(o.last, int(std::lround(sx)), int(std::lround(sy))), rgb5(colours[f])) << "face " << f;
        for (int i : corners) {
            const double d = distance_to_edge(o.last, cube_colours, screen[i][0], screen[i][1]);
            EXPECT_LE(d, 1.0) << "face " << f << " corner " << i << " at " << screen[i][0] << "," << screen[i][1];
        }
    }
    EXPECT_GE(visible, 1);
}

TEST(DemoPicture, DisplayOriginAlternatesBetweenTheBuffers) {
    const Observed& o = cue();
    expect_ran(o);
    int checked = 0;
    for (size_t i = 1; i < o.origin_y.size(); ++i) {
        if (!o.title_frame_at[i - 1] || !o.title_frame_at[i]) continue;
        EXPECT_TRUE(o.origin_y[i] == 0 || o.origin_y[i] == unsigned(DEMO_BUF_Y(1))) << i;
        EXPECT_NE(o.origin_y[i], o.origin_y[i - 1]) << "VBlank " << i + 1;
        EXPECT_EQ(o.title_frame_at[i], o.title_frame_at[i - 1] + 1) << "VBlank " << i + 1;
        ++checked;
    }
    EXPECT_GE(checked, 10);
}

// Each macroblock of the movie flat in the colour it was made from, within the rounding of
// its YCbCr terms and of 15-bit pixels; the last frame stays once the movie has ended.
void expect_movie_colours(const Observed& o) {
    const uint32_t colours[] = DEMO_MOVIE_COLOURS;
    int frames_seen = 0;
    for (uint32_t t = 1; t <= DEMO_MOVIE_FRAMES + 2; ++t) {
        const auto it = o.by_title_frame.find(t);
        if (it == o.by_title_frame.end()) continue;
        ++frames_seen;
        vdz_demo::Picture p = o.last;
        p.rgb = it->second;
        const uint32_t shown = std::min<uint32_t>(t, DEMO_MOVIE_FRAMES) - 1;
        for (uint32_t m = 0; m < DEMO_MOVIE_MBS; ++m) {
            const Rgb5 want = rgb5(colours[shown * DEMO_MOVIE_MBS + m]);
            for (int y = 0; y < 16; ++y)
                for (int x = 0; x < 16; ++x) {
                    const Rgb5 got = pixel(p, DEMO_MOVIE_X + 16 * int(m) + x, DEMO_MOVIE_Y + y);
                    ASSERT_TRUE(std::abs(got.r - want.r) <= 1 && std::abs(got.g - want.g) <= 1 &&
                                std::abs(got.b - want.b) <= 1)
                        << "title frame " << t << " macroblock " << m << " at " << x << "," << y << ": " << got.r << " "
                        << got.g << " " << got.b << " for " << want.r << " " << want.g << " " << want.b;
                }
        }
    }
    EXPECT_GE(frames_seen, DEMO_MOVIE_FRAMES);
}

TEST(DemoMovie, ShowsItsSourceColoursFrameByFrame) {
    const Observed& o = cue();
    expect_ran(o);
    expect_movie_colours(o);
}

// The MDEC's reference timing model delivers each macroblock as four 8x8 blocks that the DMA
// places as 16 rows: the movie's pictures are those of the default model, pixel for pixel,
// title frame by title frame.
TEST(DemoMovie, TheReferenceMdecModelShowsTheSamePictures) {
    const Observed& o = observed(Disc::Cue, Code::NativeMdecReference);
    expect_ran(o);
    expect_movie_colours(o);
    const Observed& d = cue();
    int compared = 0;
    for (uint32_t t = 1; t <= DEMO_MOVIE_FRAMES + 1; ++t) {
        const auto a = o.by_title_frame.find(t), b = d.by_title_frame.find(t);
        if (a == o.by_title_frame.end() || b == d.by_title_frame.end()) continue;
        vdz_demo::Picture pa = o.last, pb = d.last;
        pa.rgb = a->second;
        pb.rgb = b->second;
        for (uint32_t m = 0; m < DEMO_MOVIE_MBS; ++m)
            for (int y = 0; y < 16; ++y)
                for (int x = 0; x < 16; ++x) {
                    const int px = DEMO_MOVIE_X + 16 * int(m) + x, py = DEMO_MOVIE_Y + y;
                    ASSERT_EQ(pixel(pa, px, py), pixel(pb, px, py)) << "title frame " << t << " at " << px << "," << py;
                }
        ++compared;
    }
    EXPECT_GE(compared, DEMO_MOVIE_FRAMES);
}

// The title's phases, from main.c and movie.c: the movie plays for its first
// DEMO_MOVIE_PLAY_FRAMES title frames and the MDEC then rests; from the next frame on the
// phase word game.toml's gameplay gate watches says gameplay (the still of the movie's last
// frame is checked with the movie's colours above).
TEST(DemoPhases, TheMovieEndsAndTheGameplaySceneFollows) {
    static_assert(DEMO_PHASE_ADDR == 0x801F0094u && DEMO_PHASE_GAMEPLAY == 0x454D4147u,
                  "game.toml.in's [widescreen] gameplay gate names this word and value");
    const Observed& o = cue();
    expect_ran(o);
    ASSERT_EQ(o.phase_at.size(), o.frame_at.size());
    int movie = 0, gameplay = 0, decoding = 0;
    for (size_t i = 0; i < o.frame_at.size(); ++i) {
        const uint32_t f = o.frame_at[i];
        if (f == 0) continue;
        if (f < DEMO_MOVIE_PLAY_FRAMES) {
            EXPECT_EQ(o.phase_at[i], DEMO_PHASE_MOVIE) << "VBlank " << i << ", title frame " << f;
            ++movie;
            decoding += o.mdec_at[i] ? 1 : 0;
        } else if (f > DEMO_MOVIE_PLAY_FRAMES) {
            EXPECT_EQ(o.phase_at[i], DEMO_PHASE_GAMEPLAY) << "VBlank " << i << ", title frame " << f;
            ++gameplay;
            if (f > DEMO_MOVIE_PLAY_FRAMES + 1) EXPECT_FALSE(o.mdec_at[i]) << "VBlank " << i << ", title frame " << f;
        }
    }
    EXPECT_GT(movie, 0);
    EXPECT_GT(decoding, 0) << "the movie decodes while it plays";
    EXPECT_GT(gameplay, 10);
}

TEST(DemoInput, PressAtFrameKChangesTheBackgroundByFrameKPlus2) {
    const Observed& o = cue();
    expect_ran(o);
    auto background = [&](int frame) {
        const size_t i = size_t(frame - 1) * 3;
        return Rgb5{o.background_at[i], o.background_at[i + 1], o.background_at[i + 2]};
    };
    const int k = o.press_frame;
    ASSERT_GT(k, 0) << "the title ran long enough for the press";
    ASSERT_LE(k + 2, kFrames);
    EXPECT_EQ(background(k), rgb5(DEMO_BG_COLOUR));
    EXPECT_EQ(background(k + 2), rgb5(DEMO_BG_PRESSED));
    EXPECT_NE(o.status[DEMO_W_PRESS_FRAME], 0u);
    EXPECT_EQ(o.status[DEMO_W_PAD] & DEMO_PRESS_BUTTON, unsigned(DEMO_PRESS_BUTTON));
}

// Rising zero crossings of one channel, at sub-sample positions: the tone's frequency.
double tone_hz(const std::vector<int16_t>& frames, size_t first, int channel) {
    double first_cross = -1, last_cross = -1;
    int crossings = 0;
    for (size_t i = first + 1; i < frames.size() / 2; ++i) {
        const double a = frames[2 * (i - 1) + channel], b = frames[2 * i + channel];
        if (a < 0 && b >= 0) {
            const double at = double(i - 1) + (-a) / (b - a);
            if (first_cross < 0) first_cross = at;
            last_cross = at;
            ++crossings;
        }
    }
    if (crossings < 2) return 0;
    return (crossings - 1) * 44100.0 / (last_cross - first_cross);
}

// The voice sounds loud and at its pitch in both channels once the title has started.
void expect_voice_tone(const Observed& o) {
    expect_ran(o);
    const auto& spu = o.result.spu;
    const size_t from = o.result.spu_frames_before_title;
    ASSERT_GT(spu.size() / 2, from + 8192) << "enough output after the key on";
    int16_t peak = 0;
    for (size_t i = 2 * from; i < spu.size(); ++i) peak = std::max<int16_t>(peak, int16_t(std::abs(spu[i])));
    EXPECT_GT(peak, 2000);
    for (int ch = 0; ch < 2; ++ch) EXPECT_NEAR(tone_hz(spu, from, ch), DEMO_VOICE_HZ, DEMO_VOICE_HZ * 0.01) << ch;
}

TEST(DemoSound, SpuOutputCarriesTheVoiceTone) { expect_voice_tone(cue()); }

// Under the SPU's source voice model the demo's voice still sounds at its pitch.
TEST(DemoSound, TheSourceVoiceModelPlaysTheSameTone) {
    expect_voice_tone(observed(Disc::Cue, Code::NativeBoundedModel));
}

TEST(DemoSound, CdInputReceivesTrackTwo) {
    const Observed& o = cue();
    expect_ran(o);
    const std::vector<uint8_t> raw = read_file(fs::path(VDZ_DEMO_ASSETS_DIR) / "track2.raw");
    const auto& in = o.result.cd_input;
    ASSERT_GE(in.size(), 2u * 588u) << "at least one sector";
    ASSERT_LE(in.size() * 2, raw.size());
    std::vector<int16_t> want(in.size());
    std::memcpy(want.data(), raw.data(), in.size() * 2);
    EXPECT_TRUE(in == want);
    EXPECT_NEAR(tone_hz(in, 0, 0), DEMO_CDDA_LEFT_HZ, DEMO_CDDA_LEFT_HZ * 0.01);
    EXPECT_NEAR(tone_hz(in, 0, 1), DEMO_CDDA_RIGHT_HZ, DEMO_CDDA_RIGHT_HZ * 0.01);
}

TEST(DemoData, TitleReadsTheDataFileWithTheHostsCrc) {
    const Observed& o = cue();
    expect_ran(o);
    const std::vector<uint8_t> data = read_file(fs::path(VDZ_DEMO_ASSETS_DIR) / "DATA.BIN");
    ASSERT_FALSE(data.empty());
    EXPECT_EQ(o.status[DEMO_W_DATA_SIZE], data.size());
    EXPECT_EQ(o.status[DEMO_W_DATA_CRC], uint32_t(crc32(0, data.data(), uInt(data.size()))));
}

TEST(DemoCard, SaveLeavesADirectoryEntryAndItsBlock) {
    const Observed& o = cue();
    expect_ran(o);
    ASSERT_EQ(o.card.size(), 131072u);
    const uint8_t* dir = &o.card[128 * DEMO_CARD_DIR_FRAME];
    EXPECT_EQ(dir[0], 0x51) << "in use, first block";
    EXPECT_EQ(dir[4] | dir[5] << 8 | dir[6] << 16, 8192);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(dir + 10)), DEMO_SAVE_NAME);
    uint8_t sum = 0;
    for (int i = 0; i < 128; ++i) sum ^= dir[i];
    EXPECT_EQ(sum, 0) << "the entry's checksum";
    const uint8_t* block = &o.card[128 * DEMO_CARD_BLOCK_FRAME];
    EXPECT_EQ(block[0], 'S');
    EXPECT_EQ(block[1], 'C');
    const std::vector<uint8_t> data = read_file(fs::path(VDZ_DEMO_ASSETS_DIR) / "DATA.BIN");
    const uint8_t* saved = &o.card[128 * (DEMO_CARD_BLOCK_FRAME + 1)];
    const uint32_t crc = uint32_t(crc32(0, data.data(), uInt(data.size())));
    EXPECT_EQ(uint32_t(saved[0] | saved[1] << 8 | saved[2] << 16 | uint32_t(saved[3]) << 24), crc);
    EXPECT_EQ(std::memcmp(saved + 4, data.data(), 124), 0);
    EXPECT_EQ(o.card_dir_files, std::vector<std::string>{"card1.mcd"}) << "no temporary file left";
}

} // namespace
