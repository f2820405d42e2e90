// Rewind's snapshots, strip and panel. Snapshots are raw containers in the snapshot ring,
// which reuses its buffers, so a capture in steady play allocates nothing; the strip of
// thumbnails is a circle of records beside it; the panel is redrawn only after a change.
#include "savestate/rewind/rewind.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "devices/cdrom/cdrom.h"
#include "devices/cdrom/cdrom_debug.h"
#include "gpu/depth24.h"
#include "gpu/display_state.h"
#include "gpu/seams/devices.h"
#include "machine/clock/guest_clock.h"
#include "machine/kernel/interrupt_check.h"
#include "machine/kernel/interrupt_latches.h"
#include "machine/kernel/scheduler.h"
#include "machine/seams/netplay.h"
#include "machine/seams/savestate.h"
#include "savestate/container/boot_state.h"
#include "savestate/rewind/rewind_panel.h"
#include "savestate/slots/savestate_slots.h"
#include "savestate/seams/frontend.h"
#include "savestate/seams/mods.h"
#include "savestate/rewind/snapshot_ring.h"
#include "savestate/container/state_rollback.h"

namespace psx::savestate {

namespace {

constexpr int kThumbPixels = PSX_SAVESTATE_THUMB_W * PSX_SAVESTATE_THUMB_H;
// A multiple of four, so the pixels of every record stay aligned for uint32_t access.
constexpr size_t kRecordBytes = 4 + kThumbPixels * 4; // the tick, then the pixels
constexpr int kKeymapRewind = 5;
constexpr uint64_t kFirstRepeatMs = 280;
constexpr uint64_t kRepeatMs = 70;
constexpr double kSlideMs = 180.0;
constexpr uint32_t kMovieFrames = 8;

enum Input { kBack, kForward, kAccept, kCancel, kInputs };

// All state of rewind. The ring holds the machine states and the strip their thumbnails; the two
// are matched by tick, never by position.
struct Rewind {
    bool active = false;
    SnapRing* ring = nullptr;
    uint32_t bios_checksum = 0;
    uint32_t entry_token = 0;
    // The strip: depth records, used ones oldest first from `head` round the circle.
    uint8_t* strip = nullptr;
    // The tick of each record by slot, a copy of the record's first four bytes; lookups read this
    // one, so both must be written together.
    uint32_t* ticks = nullptr;
    uint32_t depth = 0;
    uint32_t head = 0;
    uint32_t count = 0;

    // Counts only the frames psx_rewind_note_frame accepts, and names the snapshots. It stands
    // still while the strip is open and goes back on a load.
    uint32_t frame = 0;
    // -1 means no capture yet. The signed 64-bit type holds that beside every 32-bit tick.
    int64_t last_capture = -1;
    // Stays set until a capture succeeds, since the frame that asks for one may not be at a point
    // where the machine can be saved.
    bool due = false;
    bool title_blocked = false;

    bool open = false;
    uint32_t selected = 0;
    bool load_pending = false;
    uint32_t load_tick = 0;
    bool panel_drawn = false;
    float slide = 0.0f;
    int slide_dir = 0;
    uint64_t slide_start = 0;

    bool held[kInputs] = {};
    int repeat_dir = 0;
    uint64_t repeat_deadline = 0;
};
Rewind s_rw;
uint32_t s_panel[kPanelWidth * kPanelHeight];
uint64_t s_panel_draws = 0;
void* (*s_allocate)(size_t) = nullptr;

// release() hands this memory to std::free, so a replacement allocator must return blocks that
// free accepts.
void* allocate(size_t bytes) { return s_allocate ? s_allocate(bytes) : std::malloc(bytes); }

bool wanted() { return rewind_settings().enabled; }
bool running() { return wanted() && s_rw.active && s_rw.ring; }

// Turns a position in age order into a place in the circle: with depth 4 and head 3, index 2 is
// slot 1. Depth must not be zero, so callers check the count first.
uint32_t slot_of(uint32_t index) { return (s_rw.head + index) % s_rw.depth; }
uint8_t* record(uint32_t index) { return s_rw.strip + static_cast<size_t>(slot_of(index)) * kRecordBytes; }
uint32_t* record_pixels(uint32_t index) { return reinterpret_cast<uint32_t*>(record(index) + 4); }
uint32_t tick_of(uint32_t index) { return s_rw.ticks[slot_of(index)]; }

void release() {
    rbe_snap_ring_destroy(s_rw.ring);
    std::free(s_rw.strip);
    std::free(s_rw.ticks);
    s_rw.ring = nullptr;
    s_rw.strip = nullptr;
    s_rw.ticks = nullptr;
    s_rw.depth = s_rw.head = s_rw.count = 0;
}

void mark_changed() { s_rw.panel_drawn = false; }

// The start time stays 0 until the next present tick stamps it, because the callers have no clock
// at hand.
void start_slide(int direction) {
    s_rw.slide_dir = direction;
    s_rw.slide_start = 0;
}

// Only starts the slide out: the panel stays visible until it ends. The selection and a pending
// load are kept.
void close_strip() {
    s_rw.open = false;
    start_slide(-1);
    mark_changed();
}

void select(int index) {
    const int last = static_cast<int>(s_rw.count) - 1;
    // With an empty strip last is -1; raising it to 0 keeps the clamp's bounds in order and
    // selects 0.
    s_rw.selected = static_cast<uint32_t>(std::clamp(index, 0, std::max(last, 0)));
    mark_changed();
}

bool movie_output() {
    return gpu_display_is_depth24() || mdec_recently_active(kMovieFrames) || cdrom_xa_stream_active();
}

// Like a save-state thumbnail, but a display that is off gives transparent pixels.
void render_thumb(uint32_t* pixels) {
    GpuDisplayInfo info{};
    gpu_get_display_info(&info);
    if (info.disabled)
        std::memset(pixels, 0, kThumbPixels * 4);
    else
        savestate_render_thumb(pixels);
}

// Files the current picture under the tick. A tick already in the strip has its record rewritten
// in place, so no tick appears twice.
void file_thumb(uint32_t tick) {
    uint32_t index = s_rw.count;
    for (uint32_t i = 0; i < s_rw.count; ++i)
        if (tick_of(i) == tick) index = i;
    if (index == s_rw.count) {
        if (s_rw.count == s_rw.depth) {
            // With depth 4, head 0 and count 4, head becomes 1 and count 3; index 3 then maps to
            // slot 0, the one just given up.
            s_rw.head = (s_rw.head + 1) % s_rw.depth; // the oldest goes
            --s_rw.count;
            index = s_rw.count;
        }
        ++s_rw.count;
    }
    s_rw.ticks[slot_of(index)] = tick;
    std::memcpy(record(index), &tick, 4);
    render_thumb(record_pixels(index));
    s_rw.selected = s_rw.count - 1;
}

// Keeps the records up to the tick, in order.
void truncate_strip(uint32_t tick) {
    uint32_t kept = 0;
    for (uint32_t i = 0; i < s_rw.count; ++i) {
        if (tick_of(i) > tick) continue;
        // kept never runs ahead of i, so a copy can't overwrite a record still to be read. Ticks
        // 10, 20, 30, 40 cut at 30 leave three records and copy none.
        if (kept != i) {
            std::memcpy(record(kept), record(i), kRecordBytes);
            s_rw.ticks[slot_of(kept)] = tick_of(i);
        }
        ++kept;
    }
    s_rw.count = kept;
}

// The resume PC a capture or load may use now; 0 to wait.
uint32_t resume_pc(CPUState* cpu, uint32_t hint) {
    const uint32_t p = savestate_resolve_resume_pc(cpu, hint);
    if (p == 0 || !psx_irq_resume_context_snapshot_safe_at(p)) return 0;
    return p;
}

// Carries out the load chosen in psx_rewind_accept. It waits, still pending, until there is a
// usable resume PC; after that the request is spent, whether or not the load works.
void poll_load(CPUState* cpu, uint32_t hint) {
    if (resume_pc(cpu, hint) == 0) return;
    s_rw.load_pending = false;
    // The strip may have been opened again while the load was waiting.
    if (s_rw.open) close_strip();
    if (!psx_hle_scheduler_enabled()) {
        std::printf("vavadadiz: rewind load needs HLE scheduler\n");
        return;
    }
    size_t size = 0;
    const uint32_t tick = s_rw.load_tick;
    const uint8_t* state = rbe_snap_ring_peek(s_rw.ring, tick, &size);
    if (!state) return;
    const uint32_t bios = s_rw.bios_checksum, entry = s_rw.entry_token;
    // The buffer load is wrapped in a rollback. Unless it reports Applied, the history, frame
    // counter and capture times below stay as they were.
    const RollbackLoad outcome = load_with_rollback(cpu, bios, entry, [&] {
        return boot_state_load_buffer_checked(state, size, bios, entry, cpu, savestate_resume_pc_ok) != 0;
    });
    if (outcome != RollbackLoad::Applied) return;
    // Ring and strip are cut at the same tick, so the strip offers no snapshot from the abandoned
    // future.
    rbe_snap_ring_drop_after(s_rw.ring, tick);
    truncate_strip(tick);
    // The selection may now lie past the end: 5 with three records left becomes 2.
    select(static_cast<int>(s_rw.selected));
    // Counting goes on from the loaded tick: after a load of tick 120 with an interval of 15, the
    // next capture is due at 135.
    s_rw.frame = tick;
    s_rw.last_capture = tick;
    s_rw.due = false;
    psx_cycles_resync_after_restore();
    interrupts_resync_after_restore();
    cdrom_accelerate_after_savestate();
    psx::savestate_frontend_seams.psx_frontend_on_savestate_loaded();
    psx::savestate_frontend_seams.host_osd_push("Rewind loaded", 1200);
    std::fflush(stdout);
    // Comes last, once the clock, interrupts and disc have been brought in line with the restored
    // state, and resumes at the PC that state holds.
    psx_scheduler_resume_at(cpu->pc);
}

void poll_capture(CPUState* cpu, uint32_t hint) {
    const uint32_t p = resume_pc(cpu, hint);
    if (p == 0 || !savestate_resume_pc_ok(p)) return; // stays due
    // The snapshot needs the resolved PC, while the running CPU must keep its own, so a copy is
    // changed.
    CPUState at = *cpu;
    at.pc = p;
    // On failure the capture stays due and the next poll tries again; no thumbnail is filed
    // without its snapshot.
    if (!psx_capture_ring_save(s_rw.ring, s_rw.frame, &at, s_rw.bios_checksum, s_rw.entry_token)) return;
    file_thumb(s_rw.frame);
    mark_changed();
    // Timed from the actual capture, not from when it fell due, so a delay moves the following
    // ones back too.
    s_rw.last_capture = s_rw.frame;
    s_rw.due = false;
}

} // namespace

void rewind_reset() {
    // Must precede the assignment, which would otherwise lose the pointers to the buffers.
    release();
    s_rw = Rewind{};
    s_panel_draws = 0;
    s_allocate = nullptr;
    rewind_settings_reset();
}

void rewind_set_allocator(void* (*a)(size_t)) { s_allocate = a; }
uint64_t rewind_panel_draws() { return s_panel_draws; }
// The counter is raised before a capture can fall due, so ticks start at 1 and 0 can stand for no
// such record.
uint32_t rewind_strip_tick(uint32_t index) { return index < s_rw.count ? tick_of(index) : 0; }
uint32_t rewind_frame_counter() { return s_rw.frame; }
uint32_t rewind_selected() { return s_rw.selected; }
SnapRing* rewind_ring() { return s_rw.ring; }
const uint32_t* rewind_strip_thumb(uint32_t index) { return index < s_rw.count ? record_pixels(index) : nullptr; }

} // namespace psx::savestate

using namespace psx::savestate;

extern "C" {

// Allocates ring, strip and ticks for a fresh history, dropping the old one. Returns 0 without
// touching anything when the setting is off. The checksum and token are kept for every later save
// and load.
int psx_rewind_configure(uint32_t bios_checksum, uint32_t entry_token) {
    if (!wanted()) return 0;
    release();
    const RewindSettings& set = rewind_settings();
    s_rw.bios_checksum = bios_checksum;
    s_rw.entry_token = entry_token;
    s_rw.ring = rbe_snap_ring_create(set.depth);
    s_rw.strip = static_cast<uint8_t*>(allocate(static_cast<size_t>(set.depth) * kRecordBytes));
    s_rw.ticks = static_cast<uint32_t*>(allocate(static_cast<size_t>(set.depth) * sizeof(uint32_t)));
    // Any one failure gives back the others and turns the setting off, so running() stays false.
    if (!s_rw.ring || !s_rw.strip || !s_rw.ticks) {
        release();
        s_rw.active = false;
        std::printf("vavadadiz: rewind alloc failed \u2014 disabled\n");
        std::fflush(stdout);
        rewind_settings_disable();
        return 0;
    }
    // Set only now that all buffers exist; release() left it at 0.
    s_rw.depth = set.depth;
    s_rw.active = true;
    s_rw.frame = 0;
    s_rw.last_capture = -1;
    s_rw.due = false;
    s_rw.load_pending = false;
    s_rw.selected = 0;
    mark_changed();
    // The length assumes 60 frames a second: depth 60 at interval 30 prints ~30.0s.
    std::printf("vavadadiz: rewind on (interval=%u fmv=%u depth=%u ~%.1fs) \u2014 F8 / View / L3\n", set.interval,
                set.fmv_interval, set.depth, set.depth * set.interval / 60.0);
    std::fflush(stdout);
    return 1;
}

// Clears the slide as well, so the strip vanishes at once instead of sliding out. The setting
// itself is left alone.
void psx_rewind_shutdown(void) {
    release();
    s_rw.active = false;
    s_rw.open = false;
    s_rw.load_pending = false;
    s_rw.due = false;
    s_rw.slide = 0.0f;
    s_rw.slide_dir = 0;
    s_rw.slide_start = 0;
    mark_changed();
}

// Empties ring and strip but keeps the buffers and the frame counter.
int psx_rewind_discard_history(void) {
    if (!s_rw.active || !s_rw.ring) return 0;
    const int dropped = static_cast<int>(rbe_snap_ring_count(s_rw.ring));
    rbe_snap_ring_clear(s_rw.ring);
    s_rw.head = s_rw.count = 0;
    s_rw.selected = 0;
    // The snapshot this load names has just been dropped.
    s_rw.load_pending = false;
    // Makes the next counted frame due at once, whatever the interval.
    s_rw.last_capture = -1;
    mark_changed();
    return dropped;
}

// Blocking stops captures and closes the strip but keeps the snapshots; lifting the block only
// clears the flag.
void psx_rewind_set_title_blocked(int blocked) {
    s_rw.title_blocked = blocked != 0;
    if (!blocked) return;
    s_rw.due = false;
    if (s_rw.open) close_strip();
}

int psx_rewind_title_blocked(void) { return s_rw.title_blocked ? 1 : 0; }

int psx_rewind_enabled(void) { return running() ? 1 : 0; }
int psx_rewind_is_open(void) { return s_rw.open ? 1 : 0; }
uint32_t psx_rewind_snap_count(void) { return s_rw.count; }
// The direction is tested too because right after opening or closing the slide may still be to run
// while its value is near 0.
int psx_rewind_needs_present(void) { return (s_rw.slide > 0.01f || s_rw.slide_dir != 0 || s_rw.open) ? 1 : 0; }
float psx_rewind_slide(void) { return s_rw.slide; }

// Runs once a frame and only marks a capture as due; psx_rewind_poll takes it at a point where the
// CPU can be saved.
void psx_rewind_note_frame(void) {
    if (!running() || s_rw.open || s_rw.title_blocked || psx_netplay_active()) return;
    ++s_rw.frame;
    const RewindSettings& set = rewind_settings();
    // Movies can shorten the interval but never lengthen it: 15 and 60 give 15, 30 and 10 give 10.
    const uint32_t interval = movie_output() ? std::min(set.interval, set.fmv_interval) : set.interval;
    if (s_rw.last_capture < 0 || static_cast<int64_t>(s_rw.frame) - s_rw.last_capture >= interval) s_rw.due = true;
}

void psx_rewind_poll(CPUState* cpu, uint32_t hint) {
    if (!cpu || !running() || !psx::savestate_mods_seams.psx_mod_snapshot_ready()) return;
    // A pending load goes first and holds back captures, so the ring doesn't change under the
    // chosen tick.
    if (s_rw.load_pending) {
        poll_load(cpu, hint);
        return;
    }
    if (s_rw.due && !s_rw.open && !s_rw.title_blocked && !psx_netplay_active()) poll_capture(cpu, hint);
}

int psx_rewind_toggle(void) {
    if (!running()) {
        psx::savestate_frontend_seams.host_osd_push("Rewind is off \u2014 enable it in Settings", 1800);
        return 0;
    }
    if (psx_netplay_active()) {
        psx::savestate_frontend_seams.host_osd_push("Rewind off during netplay", 1500);
        return 0;
    }
    if (s_rw.title_blocked && !s_rw.open) {
        psx::savestate_frontend_seams.host_osd_push("Rewind is off in this mode", 1500);
        return 0;
    }
    if (s_rw.open) {
        close_strip();
        return 1;
    }
    s_rw.open = true;
    start_slide(+1);
    // A button still down from before must be let go before it acts.
    std::fill(std::begin(s_rw.held), std::end(s_rw.held), true);
    s_rw.repeat_dir = 0;
    if (s_rw.count > 0) {
        s_rw.selected = s_rw.count - 1;
        psx::savestate_frontend_seams.host_osd_push("Rewind", 1200);
    } else {
        psx::savestate_frontend_seams.host_osd_push("Rewind (no snaps yet)", 1200);
    }
    mark_changed();
    return 1;
}

void psx_rewind_move(int delta) {
    if (!s_rw.open || s_rw.count == 0) return;
    select(static_cast<int>(s_rw.selected) + delta);
}

// Notes the tick and closes the strip; the load itself waits for psx_rewind_poll, which has the
// CPU.
int psx_rewind_accept(void) {
    if (!s_rw.open || s_rw.count == 0) return 0;
    s_rw.load_pending = true;
    s_rw.load_tick = tick_of(std::min(s_rw.selected, s_rw.count - 1));
    close_strip();
    return 1;
}

int psx_rewind_cancel(void) {
    if (!s_rw.open) return 0;
    close_strip();
    return 1;
}

// Turns held states into single actions. Cancel beats accept, accept beats a direction, and back
// beats forward when several go down on the same tick.
void psx_rewind_nav_held(int back, int forward, int accept, int cancel, uint64_t now_ms) {
    if (!s_rw.open) return;
    const bool now[kInputs] = {back != 0, forward != 0, accept != 0, cancel != 0};
    bool edge[kInputs];
    for (int i = 0; i < kInputs; ++i) {
        edge[i] = now[i] && !s_rw.held[i];
        s_rw.held[i] = now[i];
    }
    if (edge[kCancel]) {
        psx_rewind_cancel();
    } else if (edge[kAccept]) {
        psx_rewind_accept();
    } else if (edge[kBack] || edge[kForward]) {
        s_rw.repeat_dir = edge[kBack] ? -1 : +1;
        psx_rewind_move(s_rw.repeat_dir);
        // A direction pressed at 1000 ms moves at once, then at 1280, 1350, 1420 and so on while
        // it is held.
        s_rw.repeat_deadline = now_ms + kFirstRepeatMs;
    } else if (!now[kBack] && !now[kForward]) {
        s_rw.repeat_dir = 0;
    } else if (((now[kBack] && s_rw.repeat_dir < 0) || (now[kForward] && s_rw.repeat_dir > 0)) &&
               now_ms >= s_rw.repeat_deadline) {
        psx_rewind_move(s_rw.repeat_dir);
        // Counted from now, not from the old deadline, so a late tick gives one step and no burst.
        s_rw.repeat_deadline = now_ms + kRepeatMs;
    }
}

void psx_rewind_present_tick(uint64_t now_ms) {
    if (s_rw.slide_dir == 0) return;
    // The first tick after start_slide sets the start. At least 1, because 0 means not started.
    if (s_rw.slide_start == 0) s_rw.slide_start = std::max<uint64_t>(now_ms, 1);
    const double elapsed = now_ms > s_rw.slide_start ? static_cast<double>(now_ms - s_rw.slide_start) : 0.0;
    const double x = std::min(elapsed / kSlideMs, 1.0);
    if (s_rw.slide_dir > 0) {
        // Fast at first, then slowing: halfway, at 90 ms, the slide in stands at 0.75 and the
        // slide out at 0.25.
        s_rw.slide = static_cast<float>(1.0 - (1.0 - x) * (1.0 - x));
        // Near the end the value snaps to exactly 1 and the direction clears, which ends the
        // animation.
        if (s_rw.slide >= 0.999f) {
            s_rw.slide = 1.0f;
            s_rw.slide_dir = 0;
        }
    } else {
        s_rw.slide = static_cast<float>((1.0 - x) * (1.0 - x));
        if (s_rw.slide <= 0.001f) {
            s_rw.slide = 0.0f;
            s_rw.slide_dir = 0;
        }
    }
}

// Each output may be null. The pixels point at the shared panel buffer, which a later call may
// redraw.
int psx_rewind_overlay_image(const uint32_t** pixels, int* width, int* height) {
    const bool shown = s_rw.slide > 0.01f;
    if (pixels) *pixels = shown ? s_panel : nullptr;
    if (width) *width = shown ? kPanelWidth : 0;
    if (height) *height = shown ? kPanelHeight : 0;
    if (!shown) return 0;
    // Drawn only when visible and changed, so any change to the strip or selection must go through
    // mark_changed() to be seen.
    if (!s_rw.panel_drawn) {
        char key[32];
        psx::savestate_frontend_seams.host_keymap_label(kKeymapRewind, key, sizeof key);
        PanelContent c;
        c.count = s_rw.count;
        c.selected = std::min(s_rw.selected, s_rw.count ? s_rw.count - 1 : 0);
        c.selected_tick = s_rw.count ? tick_of(c.selected) : 0;
        c.menu_key = key[0] ? key : "F8";
        // record_pixels doesn't check its index, so the panel may ask only for those below
        // c.count.
        c.thumb = [](uint32_t index, const void*) -> const uint32_t* { return record_pixels(index); };
        panel_draw(s_panel, c);
        s_rw.panel_drawn = true;
        ++s_panel_draws;
    }
    return 1;
}

} // extern "C"
