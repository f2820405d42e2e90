// Diagnostic records of the host frame that the debug server and the presenters read: the
// present shot (a PNG the next present writes), the present ring, the load-transition ring
// and the stack-profile samples.
#pragma once

#include <cstddef>
#include <cstdint>

#include "machine/exported.h"
#include "render_gl/seams/host_frontend.h"

PSX_BEGIN_DECLS

/* One present, 28 bytes. */
typedef struct PresentRecord {
    uint32_t frame; /* host frame counter, low 32 bits */
    uint16_t display_width;
    uint16_t lines;           /* height of the picture presented */
    uint16_t picture_width;   /* output width; 0 for a blank present */
    uint16_t nw_extra;        /* native-wide extra width */
    uint8_t kind;             /* 0 blank, 1 native 4:3, 2 wide, 3 canonical */
    uint8_t fallback;         /* a wide picture fell back to the display width */
    uint8_t game_mode;        /* the widescreen game mode */
    uint8_t native_43;        /* the widescreen held the picture at 4:3 */
    int32_t frames_since_tag; /* 0x7FFFFFFF when it does not fit */
    uint16_t gte_verts;       /* saturated */
    uint16_t ovh_prims;       /* saturated */
    uint8_t backdrop_veto;
} PresentRecord;

/* One change of the disc-loading state. */
typedef struct LoadTransitionRecord {
    uint32_t frame;
    uint32_t ticks_ms;
    uint16_t window_reads; /* capped at 65535 */
    uint8_t cd_data_read_active;
    uint8_t loading;
    uint8_t load_acceleration;
} LoadTransitionRecord;

PSX_EXPORT int present_shot_request(const char* path);
PSX_EXPORT int psx_video_telemetry_capture(const char* path, int unused);
PSX_EXPORT int present_shot_take(char* buffer, int size);
PSX_EXPORT void present_shot_done(int ok);
PSX_EXPORT uint32_t present_shot_seq(void);
PSX_EXPORT int present_shot_ok(void);

/* Writes the next present record and returns it for the caller to complete. */
PSX_EXPORT PresentRecord* present_ring_commit(int kind, int display_width, int lines, int picture_width);
PSX_EXPORT uint64_t present_ring_total(void);
PSX_EXPORT int present_ring_get(uint64_t index, PresentRecord* out);
/* The record as the debug server prints it (debug/seams/frontend.h). */
PSX_EXPORT int psx_debug_present_ring_words(uint64_t index, int32_t out[14]);

PSX_EXPORT void load_transition_push(const LoadTransitionRecord* record);
PSX_EXPORT uint64_t load_transition_total(void);
PSX_EXPORT int load_transition_get(uint64_t index, LoadTransitionRecord* out);

PSX_EXPORT int stack_profile_json(char* buffer, size_t size);

PSX_END_DECLS

namespace psx::frontend {

inline constexpr uint64_t kPresentRingSize = 4096;
inline constexpr uint64_t kLoadTransitionRingSize = 512;
inline constexpr uint32_t kStackProfileSize = 512;
inline constexpr uint64_t kStackProfileStride = 128;

// What a present record copies of the widescreen's debug view.
struct PresentWsView {
    uint64_t cur_frame = 0;
    uint64_t last_tag_frame = 0;
    int game_mode = 0;
    int present_native_43 = 0;
    int nw_extra = 0;
    uint32_t gte_verts = 0;
    uint32_t ovh_prims = 0;
    bool backdrop_veto = false;
};
// The view present_ring_commit reads; starts as the real one (tests stand in).
using PresentWsViewSource = void (*)(PresentWsView* out);
void set_present_ws_view_source(PresentWsViewSource source);

// Host frame: remembers the frame and samples every 128th.
void stack_profile_note_frame(uint64_t frame);
void present_records_reset(); // tests

} // namespace psx::frontend
