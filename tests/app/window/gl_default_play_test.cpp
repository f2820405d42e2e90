// The demo as `scripts/run.sh` plays it on a desktop: no --renderer, the product's game.toml
// without a renderer key, so the title's default, OpenGL, draws it. Its window is read back
// through Xlib and compared with a `--renderer software` run of the same tree at 15-bit
// precision: the flat blocks equal, the Gouraud triangle within two 5-bit steps, the textured
// triangle equal to the software pixel or one of its 4-neighbours. The cube turns with time,
// so the disc that bounds its projections is left out, and so are one-pixel bands along
// triangle edges. Every wait is a bounded poll of the program's output or its picture.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include "demo_desktop.h"

namespace {

using namespace demo_desktop;

struct Shot {
    std::vector<uint8_t> rgb; // the window's picture, top row first
    int w = 0, h = 0;
};

// The window's whole picture once the movie holds its last frame: two grabs in a row agree
// outside the cube.
Shot settled_window(Desktop& desk, vdz_test::RunningChild& child) {
    XWindowAttributes a{};
    XGetWindowAttributes(desk.display(), desk.window(), &a);
    Shot last;
    std::vector<uint8_t> previous_movie;
    for (int i = 0; i < 200; ++i) {
        Shot now{x_image_rgb(desk.display(), desk.window(), 0, 0, a.width, a.height), a.width, a.height};
        // The movie's block: stable from title frame 4 on.
        const auto movie = desk.grab(DEMO_MOVIE_X, DEMO_MOVIE_Y, DEMO_MOVIE_X + 16 * DEMO_MOVIE_MBS, DEMO_MOVIE_Y + 16);
        const bool still = !movie.empty() && movie == previous_movie;
        previous_movie = movie;
        last = std::move(now);
        if (still && i >= 10) break;
        child.wait_for_output("\x01", 1, 50);
    }
    return last;
}

enum Region { kFlat, kGouraud, kTextured, kSkip };

// Distance in guest pixels from the point to the right triangle with its right angle at
// (x0, y0) and legs of length `leg` along +x and +y: negative inside.
double right_triangle_distance(double gx, double gy, int x0, int y0, int leg) {
    const double dx = gx - x0, dy = gy - y0;
    const double hyp = (dx + dy - leg) / 1.41421356;
    double d = -dx;
    if (-dy > d) d = -dy;
    if (hyp > d) d = hyp;
    return d;
}

Region region_of(double gx, double gy) {
    const double cx = gx - DEMO_CUBE_OFX, cy = gy - DEMO_CUBE_OFY;
    if (cx * cx + cy * cy <= 64.0 * 64.0) return kSkip;
    const double g = right_triangle_distance(gx, gy, DEMO_TRI_X0, DEMO_TRI_Y0, DEMO_TRI_X1 - DEMO_TRI_X0);
    if (g > -1.5 && g < 1.5) return kSkip;
    if (g <= -1.5) return kGouraud;
    const double t = right_triangle_distance(gx, gy, DEMO_TEXTRI_X, DEMO_TEXTRI_Y, 32);
    if (t > -1.5 && t < 1.5) return kSkip;
    if (t <= -1.5) return kTextured;
    return kFlat;
}

int five(uint8_t c) { return c >> 3; }

const uint8_t* at(const Shot& s, int x, int y) { return &s.rgb[(static_cast<size_t>(y) * s.w + x) * 3]; }

bool same5(const uint8_t* a, const uint8_t* b, int slack) {
    for (int i = 0; i < 3; ++i)
        if (std::abs(five(a[i]) - five(b[i])) > slack) return false;
    return true;
}

// Every mismatch of the OpenGL picture against the software one, as text (empty: equal).
std::string compare(const Shot& gl, const Shot& sw) {
    if (gl.w != sw.w || gl.h != sw.h || gl.rgb.empty())
        return "sizes " + std::to_string(gl.w) + "x" + std::to_string(gl.h) + " and " + std::to_string(sw.w) + "x" +
               std::to_string(sw.h);
    std::string out;
    int bad = 0, checked[3] = {0, 0, 0};
    for (int y = 0; y < gl.h; ++y)
        for (int x = 0; x < gl.w; ++x) {
            const double gx = (x + 0.5) * DEMO_W / gl.w, gy = (y + 0.5) * DEMO_H / gl.h;
            const Region r = region_of(gx, gy);
            if (r == kSkip) continue;
            const uint8_t* p = at(gl, x, y);
            bool ok = false;
            if (r == kFlat) {
                ok = same5(p, at(sw, x, y), 0);
            } else if (r == kGouraud) {
                // OpenGL interpolates the exact colour; the software rasteriser's spans land up
                // to 1.4 steps higher in red, so two steps is the bound that holds here.
                ok = same5(p, at(sw, x, y), 2);
            } else {
                // A guest pixel's 4-neighbours, in window pixels.
                const int sx = std::max(1, gl.w / DEMO_W), sy = std::max(1, gl.h / DEMO_H);
                const int nx[5] = {0, sx, -sx, 0, 0}, ny[5] = {0, 0, 0, sy, -sy};
                for (int k = 0; k < 5 && !ok; ++k) {
                    const int qx = x + nx[k], qy = y + ny[k];
                    if (qx >= 0 && qy >= 0 && qx < gl.w && qy < gl.h) ok = same5(p, at(sw, qx, qy), 0);
                }
            }
            ++checked[r];
            if (!ok && ++bad <= 8) {
                const uint8_t* q = at(sw, x, y);
                out += "window (" + std::to_string(x) + "," + std::to_string(y) + ") region " + std::to_string(r) +
                       ": opengl " + std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]) +
                       " software " + std::to_string(q[0]) + "," + std::to_string(q[1]) + "," + std::to_string(q[2]) +
                       "\n";
            }
        }
    if (bad) out += std::to_string(bad) + " pixels differ\n";
    if (!checked[kFlat] || !checked[kGouraud] || !checked[kTextured]) out += "a region was never checked\n";
    return out;
}

struct PlayRun {
    Shot shot;
    std::string out, err;
    int exit_status = -2;
    std::vector<std::string> temporaries;
};

// Files a run leaves behind half written: a temporary name that was never renamed.
std::vector<std::string> temporaries_in(const fs::path& root) {
    std::vector<std::string> found;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.path().filename().string().find(".tmp") != std::string::npos) found.push_back(e.path().string());
    return found;
}

// One run in its own copy of the product: the picture once settled, then SIGTERM.
PlayRun play(const std::vector<std::string>& env, const std::vector<std::string>& args) {
    PlayRun r;
    Desktop desk;
    EXPECT_TRUE(desk.ok()) << "needs an X server with XTest (run under xvfb-run)";
    if (!desk.ok()) return r;
    ProductTree t;
    // Still no renderer key: the picture at the console's own resolution, scaled to the window
    // without smoothing, so that both renderers put whole guest pixels on the screen.
    t.tree.write("vavadadiz.game.toml", demo_product::product_game_toml(t.tree.root()) +
                                            "\n[video]\ninternal_resolution = \"native\"\nantialiasing = false\n"
                                            "texture_filtering = \"nearest\"\n");
    std::vector<std::string> e{"SDL_AUDIODRIVER=dummy", "LP_NUM_THREADS=2"};
    e.insert(e.end(), env.begin(), env.end());
    vdz_test::RunningChild child(t.argv(e, args));
    const ::testing::AssertionResult on = demo_on_screen(desk, child);
    EXPECT_TRUE(on) << child.out() << child.err();
    if (on) {
        // The console's 320 x 240 pixel for pixel: no scaling filter stands between the two.
        XMoveResizeWindow(desk.display(), desk.window(), 0, 0, DEMO_W, DEMO_H);
        XSync(desk.display(), False);
        XWindowAttributes a{};
        for (int i = 0; i < 600; ++i) {
            XGetWindowAttributes(desk.display(), desk.window(), &a);
            if (a.width == DEMO_W && a.height == DEMO_H) break;
            child.wait_for_output("\x01", 1, 20);
        }
        EXPECT_EQ(a.width, DEMO_W);
        EXPECT_EQ(a.height, DEMO_H);
        desk.find_window();
        r.shot = settled_window(desk, child);
    }
    child.send(SIGTERM);
    const vdz_test::ChildResult end = child.finish();
    r.out = end.out;
    r.err = end.err;
    r.exit_status = end.exit_status;
    r.temporaries = temporaries_in(t.tree.root());
    return r;
}

void expect_opengl_start(const PlayRun& r) {
    EXPECT_NE(r.out.find("vavadadiz: renderer = opengl (opengl)\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("vavadadiz: OpenGL context created ("), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("falling back"), std::string::npos) << r.out;
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_TRUE(r.temporaries.empty()) << r.temporaries.front();
}

PlayRun& software_run() {
    static PlayRun sw = play({}, {"--renderer", "software"});
    return sw;
}

TEST(GlDefaultPlay, TheTitlesDefaultDrawsThroughOpenGLLikeTheSoftwareRasteriser) {
    const PlayRun gl = play({}, {});
    expect_opengl_start(gl);
    const PlayRun& sw = software_run();
    ASSERT_EQ(sw.exit_status, 0) << sw.err;
    EXPECT_TRUE(sw.temporaries.empty()) << sw.temporaries.front();
    EXPECT_NE(sw.out.find("vavadadiz: renderer backend requested: software\n"), std::string::npos) << sw.out;
    EXPECT_EQ(sw.out.find("OpenGL context created"), std::string::npos) << sw.out;
    EXPECT_EQ(gl.shot.w, DEMO_W);
    EXPECT_EQ(gl.shot.h, DEMO_H);
    EXPECT_EQ(compare(gl.shot, sw.shot), "");
}

TEST(GlDefaultPlay, TheRenderThreadDrawsTheSamePicture) {
    const PlayRun gl = play({"PSX_RENDER_THREAD=1"}, {});
    expect_opengl_start(gl);
    const PlayRun& sw = software_run();
    ASSERT_EQ(sw.exit_status, 0) << sw.err;
    EXPECT_EQ(compare(gl.shot, sw.shot), "");
}

TEST(GlDefaultPlay, WithoutADisplayTheRunStaysHeadlessInSoftware) {
    ProductTree t;
    // What scripts/run.sh does without DISPLAY or WAYLAND_DISPLAY.
    vdz_test::RunningChild child(t.argv({"SDL_AUDIODRIVER=dummy", "DISPLAY=", "WAYLAND_DISPLAY="}, {"--headless"}));
    ASSERT_TRUE(child.wait_for_error_output("tty: demo: running\n", 2400, 100)) << child.out() << child.err();
    child.send(SIGTERM);
    const vdz_test::ChildResult end = child.finish();
    EXPECT_NE(end.out.find("vavadadiz: renderer backend requested: software (headless)\n"), std::string::npos)
        << end.out;
    EXPECT_EQ(end.out.find("OpenGL context created"), std::string::npos) << end.out;
    EXPECT_EQ(end.exit_status, 0) << end.err;
}

} // namespace
