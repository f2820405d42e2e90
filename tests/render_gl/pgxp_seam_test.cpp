// Seam expansion: a triangle's vertices move outward along their miters so that each edge
// lies d pixels farther out, worked by hand for a right triangle and checked against the
// edge lines themselves.
#include <gtest/gtest.h>

#include <cmath>

#include "render_gl/draw/pgxp_depth.h"

namespace {

namespace g = psx::gl;

constexpr float kRoot2 = 1.41421356f;

// Distance of a point from the line through a and b.
double line_distance(double px, double py, double ax, double ay, double bx, double by) {
    const double ex = bx - ax, ey = by - ay;
    return std::fabs((px - ax) * ey - (py - ay) * ex) / std::sqrt(ex * ex + ey * ey);
}

TEST(PgxpSeam, ARightTrianglesVerticesMoveAlongTheirMiters) {
    // Legs of 10 along x and y; width 0.25 (seam mode 1, PSX_PGXP_SEAM_PX 1, scale 4).
    const float x0[3] = {100, 110, 100}, y0[3] = {100, 100, 110};
    float x[3] = {100, 110, 100}, y[3] = {100, 100, 110}, w[3][3];
    ASSERT_TRUE(g::seam_expand(x, y, w, 0.25f));
    // The right angle moves by (-1, -1); the 45-degree corners by (1 + sqrt 2, -1) and
    // (-1, 1 + sqrt 2), each times 0.25.
    const float want_x[3] = {100 - 0.25f, 110 + 0.25f * (1 + kRoot2), 100 - 0.25f};
    const float want_y[3] = {100 - 0.25f, 100 - 0.25f, 110 + 0.25f * (1 + kRoot2)};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(x[i], want_x[i], 1e-4);
        EXPECT_NEAR(y[i], want_y[i], 1e-4);
        // Each new vertex lies 0.25 from both edges that meet at it.
        const int a = (i + 2) % 3, b = (i + 1) % 3;
        EXPECT_NEAR(line_distance(x[i], y[i], x0[a], y0[a], x0[i], y0[i]), 0.25, 1e-4);
        EXPECT_NEAR(line_distance(x[i], y[i], x0[i], y0[i], x0[b], y0[b]), 0.25, 1e-4);
        // The weights rebuild the new vertex from the old ones and sum to 1.
        EXPECT_NEAR(w[i][0] + w[i][1] + w[i][2], 1.0, 1e-5);
        EXPECT_NEAR(w[i][0] * x0[0] + w[i][1] * x0[1] + w[i][2] * x0[2], x[i], 1e-3);
        EXPECT_NEAR(w[i][0] * y0[0] + w[i][1] * y0[1] + w[i][2] * y0[2], y[i], 1e-3);
    }
}

TEST(PgxpSeam, TheWindingDoesNotTurnTheMitersInward) {
    float x[3] = {100, 100, 110}, y[3] = {100, 110, 100}, w[3][3];
    ASSERT_TRUE(g::seam_expand(x, y, w, 0.5f));
    EXPECT_NEAR(x[0], 99.5, 1e-4);
    EXPECT_NEAR(y[0], 99.5, 1e-4);
}

TEST(PgxpSeam, ASharpCornerMovesTwiceTheWidthAtMost) {
    // The corner at (1000, 0) is about 0.06 degrees.
    float x[3] = {0, 1000, 0}, y[3] = {0, 0, 1}, w[3][3];
    ASSERT_TRUE(g::seam_expand(x, y, w, 0.25f));
    EXPECT_NEAR(std::hypot(x[1] - 1000.0f, y[1] - 0.0f), 0.5, 1e-4);
    EXPECT_GT(x[1], 1000.0f) << "outward, past the tip";
}

TEST(PgxpSeam, DegenerateTrianglesAndNoWidthAreLeftAlone) {
    struct Case {
        const char* what;
        float x[3], y[3], d;
    };
    const Case cases[] = {
        {"no width", {0, 10, 0}, {0, 0, 10}, 0.0f},
        {"negative width", {0, 10, 0}, {0, 0, 10}, -1.0f},
        {"collinear", {0, 10, 20}, {0, 5, 10}, 0.5f},
        {"area below 1e-4", {0, 0.00001f, 0}, {0, 0, 5}, 0.5f},
        {"two vertices at one point", {3, 3, 9}, {4, 4, 1}, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        float x[3] = {c.x[0], c.x[1], c.x[2]}, y[3] = {c.y[0], c.y[1], c.y[2]}, w[3][3];
        EXPECT_FALSE(g::seam_expand(x, y, w, c.d));
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(x[i], c.x[i]);
            EXPECT_EQ(y[i], c.y[i]);
        }
    }
}

TEST(PgxpSeam, AttributesFollowTheWeightsWithOrWithoutPerspective) {
    // Vertex i halfway between old vertices 0 and 1 and so on; two components, stride 3.
    const float w[3][3] = {{0.5f, 0.5f, 0}, {0, 0.5f, 0.5f}, {0.5f, 0, 0.5f}};
    float attr[9] = {0, 10, 99, 4, 20, 99, 8, 30, 99};
    g::seam_attr(w, attr, 3, 2, nullptr);
    EXPECT_FLOAT_EQ(attr[0], 2);
    EXPECT_FLOAT_EQ(attr[1], 15);
    EXPECT_FLOAT_EQ(attr[3], 6);
    EXPECT_FLOAT_EQ(attr[6], 4);
    EXPECT_FLOAT_EQ(attr[7], 20);
    EXPECT_FLOAT_EQ(attr[2], 99) << "components past the count are kept";
    // Perspective weights 1, 3, 1: (0.5*1*0 + 0.5*3*4) / (0.5*1 + 0.5*3) = 3.
    float persp[9] = {0, 0, 0, 4, 0, 0, 8, 0, 0};
    const float p[3] = {1, 3, 1};
    g::seam_attr(w, persp, 3, 1, p);
    EXPECT_FLOAT_EQ(persp[0], 3);
    EXPECT_FLOAT_EQ(persp[3], 5); // (1.5*4 + 0.5*8) / 2
    EXPECT_FLOAT_EQ(persp[6], 4); // (0 + 0.5*8) / 1
}

} // namespace
