/*
 * Fills the render pass GL table with functions that only record calls in one static
 * FakeRenderPassGl. Begins and ends are counted, committed eyes collect in a bit mask, and
 * publishing or reading back a stereo pair works only once both eyes are there. Installing clears
 * the record first.
 */
#include "support/render_pass_gl_fake.h"

namespace vdz_test {
namespace {

FakeRenderPassGl s_fake;

// Returns the running count, so each pass gets a different nonzero handle, starting at 1 after an
// install.
int opened() { return ++s_fake.begins; }
int status(int) { return s_fake.status; }
int pass_begin(int, int, int, int, int, int, int) { return opened(); }
int view_begin(int, int, int, int) { return opened(); }
int eye_begin(int, int, int, int, int) { return opened(); }
void diagnostics(RenderPassGlDiag* out) { *out = RenderPassGlDiag{}; }
int end(int commit) {
    ++s_fake.ends;
    s_fake.last_commit = commit;
    return 1;
}
int pass_end(int32_t, int commit) { return end(commit); }
int stereo_end(int eye, int commit) {
    // Eye 0 sets bit 0 and eye 1 sets bit 1, so a full pair is 3; an uncommitted eye leaves the
    // mask alone.
    if (commit) s_fake.staged |= 1u << eye;
    return end(commit);
}
uint64_t leaks() { return s_fake.leaks; }
int vram_whole() { return 1; }
void counts(uint32_t* prims, uint32_t* tex_prims) { *prims = *tex_prims = 0; }
uint64_t upload_words() { return 0; }
void cost(uint64_t) {}
void nothing() {}
void flip_shown(int) {}
void stage_reset() { s_fake.staged = 0; }
int publish(uint64_t id, uint64_t cycle, const int32_t (*)[3]) {
    // Fails without recording anything unless both eyes are staged. Success keeps the mask, which
    // only stage_reset or a new install clears.
    if (s_fake.staged != 3) return 0;
    ++s_fake.publishes;
    s_fake.published_id = id;
    s_fake.published_cycle = cycle;
    return 1;
}
int readback(int w, int h, uint8_t* out) {
    if (s_fake.staged != 3) return 0;
    ++s_fake.readbacks;
    // Each eye fills w * h * 4 bytes, left first: a 2 x 1 readback is eight 'L' bytes and then
    // eight 'R', so out needs w * h * 8 bytes.
    for (int i = 0; i < w * h * 8; ++i) out[i] = static_cast<uint8_t>(i < w * h * 4 ? 'L' : 'R');
    return 1;
}
int presentation(int mode) {
    s_fake.presentation = mode;
    return 1;
}
int local_presentation(int on) { return presentation(on ? 2 : 0); }

// Positional, in the order of RenderPassGlSide's fields; eye_begin and nothing each fill two
// slots.
const psx::gl::RenderPassGlSide kFake = {status,     pass_begin, view_begin, eye_begin,    eye_begin,
                                         diagnostics, pass_end,  stereo_end, end,          leaks,
                                         vram_whole, counts,     upload_words, cost,       nothing,
                                         nothing,    flip_shown, stage_reset,  publish,    readback,
                                         presentation, local_presentation};

} // namespace

FakeRenderPassGl& fake_render_pass_gl() { return s_fake; }

void install_fake_render_pass_gl() {
    s_fake = FakeRenderPassGl{};
    psx::gl::render_pass_set_gl_side(&kFake);
}

} // namespace vdz_test
