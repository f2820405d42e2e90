// The replay host services: the pin, the recording check, identity, anchor requests and
// loads, the power-on mark, RAM, digests, slot folders and memory cards.
#include "savestate/replay/replay_host.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "codegen/loader/overlay_loader.h"
#include "devices/memcard/memcard.h"
#include "devices/sio/sio.h"
#include "gpu/video_timing.h"
#include "machine/clock/guest_clock.h"
#include "machine/kernel/bios_hle.h"
#include "machine/memory/bus.h"
#include "machine/seams/debug.h"
#include "machine/seams/netplay.h"
#include "savestate/routes/input_route_session.h"
#include "savestate/replay/replay_host_state.h"
#include "savestate/replay/replay_identity.h"
#include "savestate/rewind/rewind.h"
#include "savestate/slots/savestate_paths.h"
#include "savestate/slots/savestate_slots.h"
#include "savestate/slots/savestate_switches.h"
#include "savestate/seams/frontend.h"
#include "savestate/selfcheck/selfcheck.h"
#include "savestate/selfcheck/state_digests.h"

namespace {

constexpr int kReplayHold = 0;

struct HostState {
    // True exactly while this code owns the loader's hold, so that each hold taken is released
    // once.
    bool pinned = false;
    int64_t frame = -1;
    std::string title;
    // Backs the pointer that replay_host_ram returns, so it has to outlive that call.
    std::vector<uint8_t> ram_view; // RAM with the game-entry low bytes, when that view is on
    char export_dir[1024] = "";
};
HostState s_host;

// Takes the hold unless it is held or pinning is off; true when this call took it.
bool pin(bool& took) {
    // The result says whether the caller may go on; took says whether it has something to undo. A
    // hold that already exists, or pinning switched off, gives true with took false. False comes
    // back just when the loader refuses.
    took = false;
    if (s_host.pinned || psx::switches::kReplayNoOverlayPin.get()) return true;
    if (!overlay_loader_tier_hold(kReplayHold)) return false;
    s_host.pinned = took = true;
    return true;
}

void unpin() {
    if (!s_host.pinned) return;
    overlay_loader_tier_release(kReplayHold);
    s_host.pinned = false;
}

int64_t micros_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0).count();
}

} // namespace

namespace psx::savestate {
// For "/saves/state_ABC_slot00.sav" the file name is "state_ABC_slot00.sav" and "_slot" is found
// at 9, so the three characters from 6 give "replay_ABC" and the folder is "/saves". The last
// "_slot" counts, so an id may contain one itself. In "state_slot00" it is found at 5, which is
// refused because 5 - 6 would wrap around.
bool replay_slot_base_of(const std::string& slot0, std::string& dir, std::string& base) {
    const size_t sep = slot0.find_last_of("/\\");
    const std::string file = sep == std::string::npos ? slot0 : slot0.substr(sep + 1);
    const size_t slot = file.rfind("_slot");
    if (file.compare(0, 6, "state_") != 0 || slot == std::string::npos || slot < 6) return false;
    dir = sep == std::string::npos ? "." : slot0.substr(0, sep);
    base = "replay_" + file.substr(6, slot - 6);
    return true;
}

void replay_host_reset() {
    // The hold is given back before the flag is cleared; the other way round it would stay taken
    // with nothing left to release it.
    if (s_host.pinned) overlay_loader_tier_release(kReplayHold);
    s_host.pinned = false;
    s_host.frame = -1;
    s_host.title.clear();
    s_host.ram_view.clear();
    s_host.export_dir[0] = '\0';
    psx::switches::kReplayNoOverlayPin.reset();
    psx::switches::kReplayNoDigests.reset();
    psx::switches::kReplayDigestParts.reset();
    psx::switches::kReplayLoadSlotSet.reset();
    replay_host_state_reset();
}
} // namespace psx::savestate

extern "C" {

void replay_host_osd(const char* text, int ms) {
    std::printf("replay_osd: %s\n", text ? text : "");
    std::fflush(stdout);
    psx::savestate_frontend_seams.host_osd_push(text ? text : "", ms);
}

// Checks run in order and the first that applies supplies the text. On success the reason is left
// as an empty string; a null or zero-sized buffer is allowed.
int replay_host_can_record(char* reason, size_t size) {
    auto refuse = [&](const char* why) {
        if (reason && size) std::snprintf(reason, size, "%s", why);
        return 0;
    };
    if (reason && size) reason[0] = '\0';
    if (psx_netplay_active()) return refuse("netplay is active");
    if (input_route_session_recording()) return refuse("a route is recording");
    // An input route that owns the ports normally blocks recording, but in a run started to record
    // a replay it is let through, so a route can supply the input being recorded.
    if (input_route_session_owns_ports() && !psx::savestate::replay_host_record_run())
        return refuse("an input route is playing");
    if (sio_get_multitap()) return refuse("a multitap is attached");
    if (psx_selfcheck_input_locked()) return refuse("a deterministic self-check owns input");
    if (!memcard_replay_supported()) return refuse("extended memory cards are not supported by this replay format");
    char slot[600];
    if (!savestate_slot_path(0, slot, sizeof slot) || !slot[0])
        return refuse("save states are not available for this game");
    if (psx_rewind_is_open()) return refuse("rewind is open");
    for (int port = 0; port < 2; ++port) {
        // Ports are numbered from 0 here and from 1 in the message. A device value other than 0
        // refuses the recording.
        if (sio_get_port_device(port) != 0) {
            char why[64];
            std::snprintf(why, sizeof why, "port %d needs a pad or the keyboard", port + 1);
            return refuse(why);
        }
    }
    return 1;
}

int replay_host_identity(InputRouteMeta* record, char* reason, size_t size) {
    // Held for the whole build, because the prefetch thread shares the data the identity is made
    // from.
    std::lock_guard<std::mutex> lock(psx::savestate::replay_identity_lock());
    return replay_identity_identity(record, psx_bios_hle_enabled(), psx_bios_hle_boot_skip_enabled(), reason, size);
}

// The pointer goes into the stored title, so it stays good until the title is next set or reset.
const char* replay_host_game_title(void) { return s_host.title.empty() ? "VAVAdadiz" : s_host.title.c_str(); }

int replay_host_frame_rate(void) { return psx_video_timing_is_pal() ? 50 : 60; }

const char* replay_host_disc_serial(void) {
    const char* serial = replay_identity_mounted_serial();
    return serial && *serial ? serial : "replay";
}

// The hold comes first, so compiled code is already pinned when the anchor is requested. If the
// request is refused, the hold is dropped just when this call took it; one taken earlier, for
// instance by a running replay, stays.
int replay_host_request_anchor(void) {
    bool took = false;
    if (!pin(took)) return 0;
    if (savestate_request_anchor()) return 1;
    if (took) unpin();
    return 0;
}

int replay_host_take_anchor(uint8_t** out, size_t* size) { return savestate_take_anchor(out, size); }

// The pin is taken the moment the state is in place, as when the anchor was saved: with
// native code switched off from boot, an interpreted run may never reach a point where the
// state can be put in place.
int replay_host_load_anchor(const uint8_t* data, size_t size) {
    // A result of 1 means the request was accepted, not that the state is loaded; the outcome is
    // polled through replay_host_take_load_result.
    return savestate_request_load_blob_quiet_then(data, size, [] {
        bool took = false;
        (void)pin(took);
    }) ? 1 : 0;
}

int replay_host_take_load_result(void) {
    if (savestate_take_load_completed()) return 1;
    if (savestate_take_load_failed()) return -1;
    return 0;
}

// True during frame 0 alone, and not when the switch for loading a slot is set, since such a run
// does not go on from the power-on state.
int replay_host_at_power_on(void) { return s_host.frame == 0 && !psx::switches::kReplayLoadSlotSet.get(); }

// A refused hold does not stop the power-on start; replay_host_pinned shows whether it was taken.
void replay_host_power_on_begin(void) {
    bool took = false;
    (void)pin(took);
}

int replay_host_pinned(void) { return s_host.pinned; }

void replay_overlay_unpin_if_idle(void) {
    // A session that is not idle keeps its hold, so this may be called at any time.
    if (replay_session_state() == 0) unpin();
}

// Usually the live RAM pointer. When the low view lies elsewhere, the result is a full copy of RAM
// with its first 16 bytes taken from that view. That copy is a snapshot: it does not follow later
// writes, and the next call overwrites it.
const uint8_t* replay_host_ram(void) {
    uint8_t* ram = memory_get_ram_ptr();
    const uint8_t* view = memory_low_ram_view();
    if (!ram || !view || view == ram) return ram;
    // The game-entry copy of the low bytes stands in for the live ones.
    s_host.ram_view.assign(ram, ram + memory_get_ram_bytes());
    std::memcpy(s_host.ram_view.data(), view, 16);
    return s_host.ram_view.data();
}

uint64_t replay_host_cycle(void) { return psx_get_cycle_count(); }

// Fills the four digests of the current machine state, or returns 0 with out untouched when there
// is no CPU state or digests are switched off. Each digest is timed separately on the steady
// clock, which changes of the system time do not affect.
int replay_host_state_digest(ReplayStateDigest* out) {
    const CPUState* cpu = debug_cpu_ptr;
    if (!out || !cpu || psx::switches::kReplayNoDigests.get()) return 0;
    using clock = std::chrono::steady_clock;
    auto t = clock::now();
    out->core = netplay_core_digest(cpu);
    const int64_t core_us = micros_since(t);
    t = clock::now();
    out->av = netplay_av_digest();
    const int64_t av_us = micros_since(t);
    t = clock::now();
    out->aux = netplay_aux_digest();
    const int64_t aux_us = micros_since(t);
    t = clock::now();
    out->ext = netplay_baseline_ext_digest();
    const int64_t ext_us = micros_since(t);
    // Printing and the breakdown of the core digest come after all four timings, so they do not
    // add to the figures shown.
    if (psx::switches::kReplayDigestParts.get()) {
        CoreDigestParts p{};
        netplay_core_digest_parts(cpu, &p);
        std::printf("replay_digest_parts: cpu=%08x clock_irq=%08x timers=%08x ram=%08x dirty=%08x pc=%08x\n", p.cpu,
                    p.clock, p.timers, p.ram, p.dirty, cpu->pc);
        std::printf("replay_digest_us: core=%lld av=%lld aux=%lld ext=%lld\n", (long long)core_us, (long long)av_us,
                    (long long)aux_us, (long long)ext_us);
    }
    return 1;
}

int replay_host_thumb(uint32_t* pixels) {
    savestate_render_thumb(pixels);
    return 1;
}

// Either output may be left out with null or size 0. Text too long for its buffer is cut and still
// ends in a zero byte, with 1 returned all the same.
int replay_host_slot_base(char* dir, size_t dir_size, char* base, size_t base_size) {
    char path[600];
    std::string folder, name;
    if (!savestate_slot_path(0, path, sizeof path) || !psx::savestate::replay_slot_base_of(path, folder, name))
        return 0;
    if (dir && dir_size) std::snprintf(dir, dir_size, "%s", folder.c_str());
    if (base && base_size) std::snprintf(base, base_size, "%s", name.c_str());
    return 1;
}

const char* replay_host_export_dir(void) {
    const char* root = savestate_root_dir();
    // The root folder wins, and the save state folder stands in when the root is null or empty.
    // The result lives in one shared buffer that each call rewrites.
    const char* folder = root && *root ? root : savestate_dir();
    std::snprintf(s_host.export_dir, sizeof s_host.export_dir, "%s/replays", folder ? folder : "");
    return s_host.export_dir;
}

// Each card has its fixed place in the buffer, so the second lies at REPLAY_CARD_BYTES even when
// the first is absent. A card that cannot be exported just leaves its bit clear; with neither
// present the mask is 0 and the result still 1.
int replay_host_cards_capture(uint8_t* buffer, uint32_t* mask) {
    uint32_t m = 0;
    for (int card = 0; card < 2; ++card)
        if (memcard_export_raw(card, buffer + card * REPLAY_CARD_BYTES) == 0) m |= 1u << card;
    if (mask) *mask = m;
    return 1;
}

int replay_host_cards_install(const uint8_t* buffer, uint32_t mask) {
    // Turns the card code's 0 for success into the 1 that these services return.
    return memcard_replay_begin(buffer, mask) == 0 ? 1 : 0;
}

void replay_host_cards_restore(void) { memcard_replay_end(); }

void replay_host_set_game_title(const char* title) { s_host.title = title ? title : ""; }

void replay_host_note_frame(int64_t frame) { s_host.frame = frame; }

} // extern "C"
