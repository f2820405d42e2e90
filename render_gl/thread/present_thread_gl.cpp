// The GL side of the present thread. The main context's thread draws into slot framebuffers
// (the redirect of framebuffer 0 lands there) and fences each frame; the present thread,
// on a context sharing the slot textures, waits on that fence in the GPU, blits the slot
// onto the window, swaps and fences the blit for the slot's next use. Framebuffers are not
// shared between contexts: each side keeps its own per slot.
#include "render_gl/thread/present_thread_gl.h"

#include <atomic>
#include <cstdio>

#include "platform/platform_gl.h"
#include "render_gl/context/gl_entry.h"
#include "render_gl/context/gl_objects.h"
#include "render_gl/present/gl_presenter.h"
#include "render_gl/context/gl_procs.h"
#include "render_gl/present/gl_swap.h"
#include "render_gl/context/gl_window.h"
#include "render_gl/thread/present_thread.h"

namespace psx::gl {

namespace {

namespace pf = psx::platform;

constexpr int kSlots = 4;

bool s_wanted = false;
int s_requested_slots = 3;
// True from a successful pt_start until pt_end has joined the thread.
std::atomic<bool> s_active{false};
pf::GlContext* s_present_context = nullptr;
pf::Window* s_window = nullptr;
GLenum s_slot_format = GL_RGBA8;

// The main context's side. A slot's fields change only while it is current; the present
// thread reads them after taking the slot from the queue, under the queue's mutex.
struct RenderSlot {
    GLuint fbo = 0, tex = 0, depth = 0;
    int width = 0, height = 0;
    // Raised each time pt_target_fbo rebuilds the slot, so the present thread can tell that its
    // own framebuffer still holds the previous texture.
    uint32_t generation = 0;
};
RenderSlot s_render[kSlots];

// The present context's side: present thread only.
struct PresentSlot {
    GLuint read_fbo = 0;
    // Generation of the render slot whose texture read_fbo has attached.
    uint32_t generation = 0;
};
PresentSlot s_present[kSlots];
// The interval change count last applied to the present context; -1 matches no count, so the first
// present sets the interval.
int64_t s_applied_interval_changes = -1;

void clear_slots() {
    for (RenderSlot& slot : s_render) slot = RenderSlot{};
    for (PresentSlot& slot : s_present) slot = PresentSlot{};
}

// Needs the main context current, as the framebuffer belongs to it. The generation is kept, so a
// rebuilt slot gets a number the present thread has not seen.
void delete_render_slot(RenderSlot& slot) {
    if (slot.fbo) gl.DeleteFramebuffers(1, &slot.fbo);
    if (slot.depth) gl.DeleteRenderbuffers(1, &slot.depth);
    if (slot.tex) gl.DeleteTextures(1, &slot.tex);
    slot.fbo = slot.depth = slot.tex = 0;
    slot.width = slot.height = 0;
}

// GL_RGB8 when the window's back buffer has no alpha bits; GL_RGBA8 when it has, or when
// the driver cannot tell.
GLenum choose_slot_format() {
    // Framebuffer 0 itself must be bound here, not a slot standing in for it, because the query
    // asks about the window's back buffer. Old errors are drained so that the check below sees
    // only the query's own.
    gl_bind_fb_direct(GL_FRAMEBUFFER, 0);
    drain_gl_errors();
    auto query = reinterpret_cast<PFNGLGETFRAMEBUFFERATTACHMENTPARAMETERIVPROC>(
        pf::gl_proc_address("glGetFramebufferAttachmentParameteriv"));
    if (!query) return GL_RGBA8;
    // Stays -1 if the driver writes nothing, which selects GL_RGBA8 like any other unclear answer.
    GLint alpha = -1;
    query(GL_FRAMEBUFFER, GL_BACK_LEFT, GL_FRAMEBUFFER_ATTACHMENT_ALPHA_SIZE, &alpha);
    if (gl.GetError() != GL_NO_ERROR) return GL_RGBA8;
    return alpha == 0 ? GL_RGB8 : GL_RGBA8;
}

void main_current_again() { pf::gl_make_current(s_window, gl_context_main()); }

} // namespace

// Call it on the main context's thread. Each way out after the shared context was attempted makes
// the main context current again, and on failure s_active stays false.
void pt_gl_start() {
    if (!s_wanted || s_active.load() || !gl_context_window() || !gl_context_main()) return;
    s_window = gl_context_window();
    // Fences order the two contexts: one keeps the blit behind the drawing, the other keeps new
    // drawing behind the blit.
    if (!gl.FenceSync || !gl.WaitSync || !gl.DeleteSync) {
        std::printf("vavadadiz: present thread: no sync objects; swaps stay on the render thread\n");
        return;
    }
    s_slot_format = choose_slot_format();
    s_present_context = pf::gl_context_create_shared(s_window);
    if (!s_present_context) {
        std::printf("vavadadiz: present thread: shared context failed (%s); swaps stay on the render thread\n",
                    pf::gl_last_error());
        main_current_again();
        return;
    }
    // The new context was made current here; the present thread takes it over.
    pf::gl_make_current(nullptr, nullptr);
    // A context can be current on only one thread at a time, so this thread must have let go of
    // the new one before pt_start, whose thread takes it in pt_cb_ctx.
    main_current_again();
    clear_slots();
    const PresentThreadConfig config{s_requested_slots, pt_cb_ctx, pt_cb_present, pt_cb_dispose, nullptr};
    if (pt_start(&config)) {
        s_active.store(true);
        std::printf("vavadadiz: present thread on (%d slots)\n", s_requested_slots);
        return;
    }
    std::printf("vavadadiz: present thread: start failed; swaps stay on the render thread\n");
    // When the context callback failed, pt_start has already joined its thread, so nothing uses
    // the context any more.
    pf::gl_context_destroy(s_present_context);
    s_present_context = nullptr;
    main_current_again();
}

// The order matters: the thread is joined before the slot textures it reads are deleted and before
// its context is destroyed.
void pt_end() {
    if (!s_active.load()) return;
    // A fence still sitting in this context's command buffer might never signal for another
    // context, and the present thread waits on the queued ones while pt_stop drains the queue.
    gl.Flush();
    pt_stop();
    s_active.store(false);
    for (RenderSlot& slot : s_render) delete_render_slot(slot);
    pf::gl_context_destroy(s_present_context);
    s_present_context = nullptr;
    main_current_again();
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
}

// Returns the framebuffer of the slot being drawn, building it on first use and again when the
// window's size changed. Without a running thread it returns 0, the window's own framebuffer. Only
// the current slot is touched; the others may be queued or in use and are rebuilt when their turn
// comes.
GLuint pt_target_fbo() {
    const int32_t current = pt_current();
    if (current < 0 || current >= kSlots) return 0;
    RenderSlot& slot = s_render[current];
    int w = 0, h = 0;
    pf::gl_drawable_size(s_window, &w, &h);
    // A window without area reports 0, and textures of that size cannot be drawn into.
    if (w < 1) w = 1;
    if (h < 1) h = 1;
    if (slot.fbo && slot.width == w && slot.height == h) return slot.fbo;

    // The caller may be in the middle of its own drawing, so the texture and renderbuffer bindings
    // are put back below. The framebuffer binding is not: after a rebuild the new one stays bound.
    GLint texture = 0, renderbuffer = 0;
    gl.GetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
    gl.GetIntegerv(GL_RENDERBUFFER_BINDING, &renderbuffer);
    delete_render_slot(slot);
    gl.GenTextures(1, &slot.tex);
    gl.BindTexture(GL_TEXTURE_2D, slot.tex);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    gl.TexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(s_slot_format), w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    gl.GenRenderbuffers(1, &slot.depth);
    gl.BindRenderbuffer(GL_RENDERBUFFER, slot.depth);
    gl.RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, w, h);
    gl.GenFramebuffers(1, &slot.fbo);
    gl_bind_fb_direct(GL_FRAMEBUFFER, slot.fbo);
    gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, slot.tex, 0);
    gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, slot.depth);
    // Used anyway: the frame may still show, and the message tells why it does not.
    if (gl.CheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        std::printf("vavadadiz: present thread: slot FBO incomplete\n");
    gl.BindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture));
    gl.BindRenderbuffer(GL_RENDERBUFFER, static_cast<GLuint>(renderbuffer));
    slot.width = w;
    slot.height = h;
    // Makes the present thread attach the new texture at its next present of this slot. The first
    // build gives 1.
    ++slot.generation;
    return slot.fbo;
}

GLuint pt_slot_fbo(int slot) { return slot >= 0 && slot < kSlots ? s_render[slot].fbo : 0; }

// Runs on the present thread as its context callback: first to take the shared context, last to
// give it back.
int pt_cb_ctx(void*, int current) {
    if (current) {
        if (!pf::gl_make_current(s_window, s_present_context)) return 0;
        s_applied_interval_changes = -1;
        return 1;
    }
    // Framebuffers belong to the context that made them, so they go while it is still current.
    for (PresentSlot& slot : s_present) {
        if (slot.read_fbo) gl.DeleteFramebuffers(1, &slot.read_fbo);
        slot = PresentSlot{};
    }
    // Lets the GPU finish the last blits before pt_end deletes the textures they read.
    gl.Finish();
    pf::gl_make_current(nullptr, nullptr);
    return 1;
}

// Runs on the present thread with the queue's mutex released, so a swap that waits for vsync does
// not block pt_submit while another slot is free. It takes over the fence it is given and returns
// a new one for the slot's next user.
uint64_t pt_cb_present(void*, int32_t slot_index, uint64_t fence) {
    // The swap interval belongs to the context that swaps.
    const int64_t changes = static_cast<int64_t>(gl_swap_interval_change_count());
    if (changes != s_applied_interval_changes) {
        s_applied_interval_changes = changes;
        const int interval = gl_swap_interval_stored();
        // A negative interval asks for adaptive vsync, which a driver may refuse; plain vsync then
        // takes its place.
        if (!pf::gl_set_swap_interval(interval) && interval < 0) pf::gl_set_swap_interval(1);
    }
    if (fence) {
        GLsync sync = reinterpret_cast<GLsync>(static_cast<uintptr_t>(fence));
        // Makes the GPU wait, not this thread. The fence can be deleted right away, since GL keeps
        // it until pending waits are over.
        gl.WaitSync(sync, 0, GL_TIMEOUT_IGNORED);
        gl.DeleteSync(sync);
    }
    const RenderSlot& source = s_render[slot_index];
    PresentSlot& mine = s_present[slot_index];
    bool created = false;
    if (!mine.read_fbo) {
        gl.GenFramebuffers(1, &mine.read_fbo);
        created = true;
    }
    // A changed generation means the main thread replaced the slot's texture after a resize.
    if (created || mine.generation != source.generation) {
        gl_bind_fb_direct(GL_READ_FRAMEBUFFER, mine.read_fbo);
        gl.FramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, source.tex, 0);
        mine.generation = source.generation;
    }
    int w = 0, h = 0;
    pf::gl_drawable_size(s_window, &w, &h);
    gl_bind_fb_direct(GL_READ_FRAMEBUFFER, mine.read_fbo);
    gl_bind_fb_direct(GL_DRAW_FRAMEBUFFER, 0);
    // Both the clear and the blit obey the scissor test.
    gl.Disable(GL_SCISSOR_TEST);
    // The window may have been resized after the frame was drawn. A 640x480 slot is copied pixel
    // for pixel to a 640x480 window, but stretched with filtering to an 800x600 one.
    if (w == source.width && h == source.height) {
        gl.BlitFramebuffer(0, 0, source.width, source.height, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    } else {
        gl.Viewport(0, 0, w, h);
        gl.ClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        gl.Clear(GL_COLOR_BUFFER_BIT);
        gl.BlitFramebuffer(0, 0, source.width, source.height, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_LINEAR);
    }
    // Placed behind the blit, so whoever draws into this slot next can wait until the GPU has
    // finished reading it.
    GLsync done = gl.FenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    gl_window_swap();
    return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(done));
}

// Gets the fences that no later user of a slot collected, as when the present thread ends.
void pt_cb_dispose(void*, uint64_t fence) {
    if (fence) gl.DeleteSync(reinterpret_cast<GLsync>(static_cast<uintptr_t>(fence)));
}

} // namespace psx::gl

using namespace psx::gl;

extern "C" {

// Only stores the wish, which pt_gl_start reads; a running thread keeps its slots. Counts are
// clamped to 2..4: 0 gives 2, 3 stays 3 and 9 gives 4.
void gl_renderer_set_present_thread(int requested, int slots) {
    s_wanted = requested != 0;
    if (slots > 4) slots = 4;
    s_requested_slots = slots < 3 ? 2 : slots;
}

int gl_renderer_present_thread_active(void) { return s_active.load() ? 1 : 0; }

// Writes one member without outer braces, for a larger JSON object. The return value is the full
// length needed, even if the text was cut; a null buffer only measures.
int gl_renderer_present_thread_json(char* buffer, size_t size) {
    PresentThreadStats st{};
    pt_get_stats(&st);
    // Nanoseconds per millisecond: 30000000 ns over 10 presents gives an average of 3.000. The
    // swap times cover the whole present callback, including the blit, while wait_ms is a total.
    const double ms = 1e6;
    return std::snprintf(buffer, buffer ? size : 0,
                         "\"present_thread\":{\"active\":%d,\"slots\":%d,\"submits\":%llu,\"presents\":%llu,"
                         "\"waits\":%llu,\"wait_ms\":%.3f,\"swap_ms_avg\":%.3f,\"swap_ms_max\":%.3f,\"queued_high\":%d}",
                         gl_renderer_present_thread_active(), st.slots, static_cast<unsigned long long>(st.submits),
                         static_cast<unsigned long long>(st.presents), static_cast<unsigned long long>(st.submit_waits),
                         static_cast<double>(st.submit_wait_ns) / ms,
                         st.presents ? static_cast<double>(st.present_ns) / static_cast<double>(st.presents) / ms : 0.0,
                         static_cast<double>(st.present_ns_max) / ms, st.queued_high);
}

} // extern "C"
