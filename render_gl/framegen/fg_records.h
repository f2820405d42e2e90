// Frame records: what each real frame drew, one record per display buffer, copied op by op
// on the render thread before the executor runs them, and closed into primitive lists when
// the game flips to that buffer. Render thread only.
#pragma once

#include <cstdint>

#include "render_gl/framegen/fg_prims.h"

namespace psx::gl {

inline constexpr int kFgRecords = 4;
inline constexpr int kFgDisplays = 4;
inline constexpr uint32_t kFgSourceBytes = 84;

// The executor's drawing state that the recorded ops set, as a replay starts from it.
struct FgDrawState {
    int32_t semi_enabled, semi_mode;
    int32_t mask_set, mask_check;
    int32_t window[4]; // texture window fields, 5 bits each
    int32_t mod[4];    // r, g, b, raw
    int32_t area[4];
    int32_t offset[2];
    int32_t wide_active, wide_x;
    int32_t wide_view[4];
    int32_t composite[3];
};

struct FgFrameRecord {
    uint8_t* log = nullptr;
    uint64_t used = 0, capacity = 0;
    uint32_t* offsets = nullptr;
    uint32_t ops = 0, offsets_capacity = 0;
    FgPrimList prims{};
    int32_t* map = nullptr; // op -> primitive, -1 none
    uint32_t map_capacity = 0;
    FgDrawState start{};
    uint32_t valid = 0;
    uint32_t wide = 0;
    int32_t display[4] = {}; // x, y, width, height
    int32_t wide_width = 0, wide_margin = 0;
    int32_t scale = 0;
    int32_t linear = 0, fit43 = 0;
};

// One op log entry as read back.
struct FgOp {
    int op, sub;
    uint32_t len;
    const uint8_t* payload;
};
FgOp fg_record_op_at(const FgFrameRecord& r, uint32_t index);

// Display rectangles seen in presents, oldest first.
struct FgDisplayTable {
    int32_t rect[kFgDisplays][4];
    int count;
};

FgFrameRecord* fg_records();
FgDisplayTable& fg_displays();
int fg_newer_index();
int fg_older_index();
int fg_recording_index();
int fg_current_view();
void fg_clear_current_view();
uint64_t fg_src_triangles();

// Whether op is copied into the records.
bool fg_op_recorded(int op);
// The recording hook: op 38 becomes the pending source, recorded ops are appended.
void fg_record(int op, int sub, const uint8_t* payload, uint32_t len);
// Closes the record being recorded and starts the next.
void fg_rotate();
// Every record invalid and the current one emptied; or only the closed ones invalid and the
// one being recorded dropped when it closes (the context went elsewhere while it was open).
void fg_records_reset();
void fg_records_invalidate_closed();
void fg_records_mark_drop();
// Tests: storage freed, counters back to 0.
void fg_records_release();

// The executor's drawing state now, and put back from a record (the wide target as its
// framebuffer); both clear nothing else.
FgDrawState fg_state_capture();
void fg_state_apply(const FgDrawState& state, unsigned wide_fbo);

// Asked of the generated sequence: the pair it shows while one runs (-1 none), and ending
// it when a record is needed.
bool fg_sequence_pair(int* older, int* newer);
void fg_sequence_end();

} // namespace psx::gl
