// The recording backend: while the render thread runs, GL_RT_BACKEND turns every backend
// slot into a ring record (or takes the context, or answers from an emulator-thread mirror),
// and the render thread replays the records through the direct glb_ operations.
#pragma once

#include <cstdint>

#include "gpu/renderer_backend.h"
#include "render_gl/thread/render_ring.h"

namespace psx::gl {

// Operation numbers of the ring records (35 is unassigned).
enum RtOp : int {
    kRtSemi = 1,
    kRtMask = 2,
    kRtTexWindow = 3,
    kRtColorMod = 4,
    kRtPrecise = 5,
    kRtPerspective = 6,
    kRtFillRect = 7,
    kRtCopyRect = 8,
    kRtFlatTri = 9,
    kRtGouraudTri = 10,
    kRtTexTri = 11,
    kRtShadedTexTri = 12,
    kRtFlatRect = 13,
    kRtTexRect = 14,
    kRtTexRectScaled = 15,
    kRtLine = 16,
    kRtShadedLine = 17,
    kRtVramWrite = 18,
    kRtTransferIn = 19,
    kRtDrawArea = 20,
    kRtDrawOffset = 21,
    kRtWideConfigure = 22,
    kRtWideView = 23,
    kRtWideTarget = 24,
    kRtWideTargetOff = 25,
    kRtWideClear = 26,
    kRtWideClearMargins = 27,
    kRtProjected = 28,
    kRtWideRecovery = 29,
    kRtInterpSuspend = 30,
    kRtPresentVram = 31,
    kRtPresentWide = 32,
    kRtComposite = 33,
    kRtFboPeek = 34,
    kRtDynApply = 36,
    kRtCostMark = 37,
    kRtFgSource = 38,
    kRtDepthTri = 39,
    kRtHdNote = 40,
    kRtDither = 41,
    kRtWideFeedback = 42,
};

// The first 88 bytes of a present record; the included overlay images' pixels follow in
// index order, width x height x 4 bytes each.
struct PresentPayloadHeader {
    int32_t osd_needs_present;
    uint32_t image_flags; // bit i: overlay image i follows
    int32_t width[5];
    int32_t height[5];
    float slide;
    int32_t values[8];
    int32_t count;
};
static_assert(sizeof(PresentPayloadHeader) == 88, "present payload header is 88 bytes");

// What the render thread's present and overlay code use for the present being executed.
struct PresentOverlaySet {
    bool held = false;
    int32_t osd_needs_present = 0;
    const uint32_t* pixels[5] = {};
    int32_t width[5] = {};
    int32_t height[5] = {};
    float slide = 0.0f;
};

extern const GpuRendererBackend GL_RT_BACKEND;

// 1 when the caller must record, 0 when it runs the operation directly. A 24-bit display
// takes the context ("depth24"); a changed widescreen composite triple records op 33.
int rth_record_mode();
// Records op with count words as its payload; 0 when the ring refused it.
int rth_rec_ints(int op, int sub, int count, const uint32_t* words);
// Where a recorded present takes its five overlay images, in index order (OSD text, volume
// bar, rewind strip, host menu, recording indicator); null puts back the host's own.
using OverlayImageFn = int (*)(const uint32_t** pixels, int* width, int* height);
void rth_set_overlay_sources(const OverlayImageFn sources[5]);
// Executes a present record on the render thread.
void rth_present_payload(int op, const uint8_t* payload);
// The overlays of a present payload for the swaps that follow, until uninstalled.
void rth_overlays_install(const uint8_t* payload);
void rth_overlays_uninstall();
// Replays one record through the direct operations (ops 35, 37 and 38 and unknown numbers
// do nothing here).
void rth_dispatch(int op, const uint8_t* payload, uint32_t len);

// Emulator-thread mirrors: at start (also forgets the last composite triple) and at every
// hand-back, from the live renderer state.
void rtb_mirrors_start();
void rtb_mirrors_refresh();
// The mirrors as the recording backend sees them (tests and diagnostics).
struct RtbMirrors {
    int scale = 1;
    int area[4] = {0, 0, 1023, 511};
    int wide_width = 0, wide_margin = 0;
    bool wide_active = false;
    int targets[4] = {-1, -1, -1, -1};
    int composite[3] = {-1, -1, -1};
};
RtbMirrors rtb_mirrors();

// The render thread's classification of the record being executed (sub flags) and its
// copies of the three widescreen answers (op 33).
struct RtClassification {
    int classified = 0, tagged = 0, phase = 0;
};
extern RtClassification t_rt_class;
// The widescreen questions the drawing code asks: answered from the render thread's copies
// there, from the widescreen module elsewhere.
int ws_flat_backdrop();
int ws_local_viewport_width();
int ws_full_composite();
int ws_prim_backdrop_phase();
int ws_prim_tagged();

// The render thread's copies of the three widescreen answers, as op 33 last set them.
void rth_composite_get(int32_t out[3]);
void rth_composite_set(const int32_t values[3]);

// The executor's globals go back to their start (the render thread's stop).
void rth_forget_render_side();

} // namespace psx::gl
