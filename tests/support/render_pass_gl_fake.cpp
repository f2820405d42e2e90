#include "support/render_pass_gl_fake.h"

namespace vdz_test {
namespace {

FakeRenderPassGl s_fake;

int opened() { return ++s_fake.begins; }
int status(int) { return 0; }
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
int stereo_end(int, int commit) { return end(commit); }
uint64_t leaks() { return s_fake.leaks; }
int vram_whole() { return 1; }
void counts(uint32_t* prims, uint32_t* tex_prims) { *prims = *tex_prims = 0; }
uint64_t upload_words() { return 0; }
void cost(uint64_t) {}
void nothing() {}
void flip_shown(int) {}

const psx::gl::RenderPassGlSide kFake = {status,     pass_begin, view_begin, eye_begin,    eye_begin,
                                         diagnostics, pass_end,  stereo_end, end,          leaks,
                                         vram_whole, counts,     upload_words, cost,       nothing,
                                         nothing,    flip_shown};

} // namespace

FakeRenderPassGl& fake_render_pass_gl() { return s_fake; }

void install_fake_render_pass_gl() {
    s_fake = FakeRenderPassGl{};
    psx::gl::render_pass_set_gl_side(&kFake);
}

} // namespace vdz_test
