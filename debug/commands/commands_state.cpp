// The commands that read or steer the machine as a whole: registers and RAM, save-state
// requests, the turbo flag, the dirty-RAM break, and the removed synchronous run control.
#include <cstdio>
#include <cstring>
#include <string>

#include "debug/commands/command_args.h"
#include "debug/commands/command_table.h"
#include "debug/rings/debug_hooks.h"
#include "debug/server/debug_server.h"
#include "debug/rings/dirty_break.h"
#include "machine/interrupts/interrupt_controller.h"
#include "machine/kernel/interrupt_latches.h"
#include "machine/memory/bus.h"
#include "machine/seams/frontend.h"
#include "machine/seams/mods.h"
#include "machine/seams/netplay.h"
#include "netplay/netplay_session.h"
#include "savestate/slots/savestate_setup.h"
#include "savestate/slots/savestate_slots.h"
#include "savestate/slots/savestate_status.h"

namespace {

// Highest slot number accepted, inclusive, so there are twelve slots from 0 to 11.
constexpr int kLastSlot = 11;
// Off at start. It is written only by handle_turbo; code outside this unit reads it through
// debug_server_turbo_enabled.
int s_turbo_enabled = 0;

// Appends two lowercase digits per byte, high half first: 0x3A adds '3' and then 'a'. Masking to 8
// bits keeps both table indexes within 0 to 15.
void append_hex_bytes(std::string& out, uint32_t addr, uint32_t len) {
    static const char kDigits[] = "0123456789abcdef";
    for (uint32_t i = 0; i < len; ++i) {
        const uint32_t b = psx_read_byte(addr + i) & 0xFFu;
        out += kDigits[b >> 4];
        out += kDigits[b & 15];
    }
}

// Answers a retired command with an error that tells the client what to use instead, so the name
// stays recognised while nothing is run.
void removed(int id, const char* text) { psx::debug::send_error(id, text); }

} // namespace

extern "C" int debug_server_turbo_enabled(void) { return s_turbo_enabled; }

void handle_get_registers(int id, const char*) {
    const CPUState* cpu = psx::debug::bound_cpu();
    // Registers can be shown only once a CPU is bound; before that the command reports an error.
    if (!cpu) return psx::debug::send_error(id, "no cpu");
    char item[32];
    std::string out;
    std::snprintf(item, sizeof item, "%llu", static_cast<unsigned long long>(s_frame_count));
    out = "{\"id\":" + std::to_string(id) + ",\"ok\":true,\"frame\":" + item + ",\"gpr\":[";
    for (int i = 0; i < 32; ++i) {
        // The format itself carries the comma for every register but the first, which keeps the
        // array valid without a separate step.
        std::snprintf(item, sizeof item, i ? ",\"0x%08X\"" : "\"0x%08X\"", cpu->gpr[i]);
        out += item;
    }
    char tail[320];
    std::snprintf(tail, sizeof tail,
                  "],\"hi\":\"0x%08X\",\"lo\":\"0x%08X\",\"cop0_sr\":\"0x%08X\",\"cop0_cause\":\"0x%08X\","
                  "\"cop0_epc\":\"0x%08X\",\"i_stat\":\"0x%08X\",\"i_mask\":\"0x%08X\",\"pc\":\"0x%08X\"}",
                  cpu->hi, cpu->lo, cpu->cop0[12], cpu->cop0[13], cpu->cop0[14], i_stat, i_mask, cpu->pc);
    out += tail;
    debug_server_send_line(out.c_str());
}

void handle_read_ram(int id, const char* line) {
    uint32_t addr = 0;
    if (!psx::debug::json_get_addr(line, "addr", &addr)) return psx::debug::send_error(id, "missing addr");
    long long len = psx::debug::json_get_int(line, "len", 1);
    if (len < 1) len = 1;
    // Caps the length at the RAM size, which also bounds the size of the reply. The start address
    // is not part of this limit.
    if (len > static_cast<long long>(g_psx_ram_size)) len = g_psx_ram_size;
    std::string out;
    out.reserve(static_cast<size_t>(len) * 2 + 256);
    char head[96];
    std::snprintf(head, sizeof head, "{\"id\":%d,\"ok\":true,\"addr\":\"0x%08X\",\"len\":%d,\"hex\":\"", id, addr,
                  static_cast<int>(len));
    out = head;
    // Reads go byte by byte through psx_read_byte, so the address is resolved by the bus rather
    // than used as an offset into RAM.
    append_hex_bytes(out, addr, static_cast<uint32_t>(len));
    out += "\"}";
    debug_server_send_line(out.c_str());
}

void handle_write_ram(int id, const char* line) {
    uint32_t addr = 0, val = 0;
    if (!psx::debug::json_get_addr(line, "addr", &addr)) return psx::debug::send_error(id, "missing addr");
    // Both arguments are parsed before the write, so a request lacking either one changes nothing.
    // Only the low byte of val is used: 0x1234 writes 0x34.
    if (!psx::debug::json_get_addr(line, "val", &val)) return psx::debug::send_error(id, "missing val");
    psx_host_write_byte(addr, val & 0xFFu);
    send_ok(id);
}

// Asks for a save or load and reports whether the request was accepted. An ok reply does not say
// that the state has been written or restored.
void handle_savestate(int id, const char* line) {
    const long long slot = psx::debug::json_get_int(line, "slot", -1);
    if (slot < 0) return psx::debug::send_error(id, "missing slot");
    // Compared while still 64-bit, so a huge number can't wrap into a valid slot in the later cast
    // to int.
    if (slot > kLastSlot) {
        debug_server_send_fmt("{\"id\":%d,\"ok\":false,\"error\":\"slot %d out of range (0..%d)\"}", id,
                              static_cast<int>(slot), kLastSlot);
        return;
    }
    char op[16];
    if (!json_get_str(line, "op", op, sizeof op)) return psx::debug::send_error(id, "missing op");
    const bool save = std::strcmp(op, "save") == 0;
    if (!save && std::strcmp(op, "load") != 0) return psx::debug::send_error(id, "op must be save|load");
    const int n = static_cast<int>(slot);
    int accepted = 0;
    // During netplay the request goes through the session instead of the local save-state code,
    // and a guest is refused outright.
    if (psx_netplay_active()) {
        if (!psx_netplay_is_host()) return psx::debug::send_error(id, "savestate refused (netplay guest; host-only)");
        accepted = save ? psx_netplay_request_save(n) : psx_netplay_request_load(n);
    } else {
        accepted = save ? savestate_request_save(n) : savestate_request_load(n);
    }
    if (!accepted)
        return psx::debug::send_error(
            id, "savestate request refused (LLE run cannot load states; check slot / configuration / netplay host)");
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"op\":\"%s\",\"slot\":%d}", id, op, n);
}

void handle_savestate_status(int id, const char*) {
    char keys[256];
    const int n = savestate_status_json(keys, sizeof keys);
    // Terminates the buffer when no status was written, since its contents would otherwise be
    // uninitialised. The comma in the reply depends on the same test, so an empty status still
    // gives valid JSON.
    if (n <= 0) keys[0] = '\0';
    debug_server_send_fmt("{\"id\":%d,\"ok\":true%s%s}", id, keys[0] ? "," : "", keys);
}

void handle_snapshot_status(int id, const char*) {
    // Read once, so the printed address and the safety check below refer to the same PC.
    const uint32_t pc = psx_irq_resume_context_snapshot_pc();
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"callback_active\":%s,\"host_call_depth\":%u,\"site\":%d,"
        "\"pc\":\"0x%08X\",\"safe\":%s}",
        id, psx::machine_mods_seams.psx_mod_function_entry_active() ? "true" : "false",
        static_cast<unsigned>(psx_snapshot_host_call_depth()), static_cast<int>(psx_irq_resume_context_snapshot_site()),
        pc, psx_irq_resume_context_snapshot_safe_at(pc) ? "true" : "false");
}

void handle_turbo(int id, const char* line) {
    long long v = psx::debug::json_get_int(line, "enabled", -1);
    // "on" is consulted only when "enabled" is missing or negative, so "enabled" wins if both are
    // given. Any positive value is stored as 1.
    if (v < 0) v = psx::debug::json_get_int(line, "on", -1);
    if (v < 0) return psx::debug::send_error(id, "missing enabled");
    s_turbo_enabled = v != 0;
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"enabled\":%d}", id, s_turbo_enabled);
}

void handle_turbo_state(int id, const char*) {
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"enabled\":%d}", id, s_turbo_enabled);
}

void handle_pause(int id, const char*) {
    removed(id,
            "pause is removed; query a ring buffer (fn_entry_tail, wtrace_dump, gpu_frame_dump, etc.) instead of "
            "synthesizing a snapshot");
}
void handle_continue(int id, const char*) { removed(id, "continue is removed (pause is removed; nothing to resume)"); }
void handle_step(int id, const char*) {
    removed(id,
            "step is removed; query a ring buffer over the window of interest instead of advancing N frames "
            "synchronously");
}
void handle_run_to_frame(int id, const char*) {
    removed(id, "run_to_frame is removed; use frame_range / read_frame_ram against the live frame ring buffer instead");
}

void handle_dirty_break_range(int id, const char* line) {
    uint32_t lo = 0, hi = 0;
    if (!psx::debug::json_get_addr(line, "lo", &lo)) return psx::debug::send_error(id, "missing lo");
    if (!psx::debug::json_get_addr(line, "hi", &hi)) return psx::debug::send_error(id, "missing hi");
    // An empty range is refused as well as a reversed one. All checks come before arming, so a bad
    // request leaves the current break as it was.
    if (lo >= hi) return psx::debug::send_error(id, "invalid range");
    psx::debug::dirty_break_arm(lo, hi);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"active\":true,\"lo\":\"0x%08X\",\"hi\":\"0x%08X\"}", id, lo, hi);
}

void handle_dirty_break_clear(int id, const char*) {
    psx::debug::dirty_break_disarm();
    send_ok(id);
}

void handle_dirty_break_state(int id, const char*) {
    const psx::debug::DirtyBreak& b = psx::debug::dirty_break();
    // "paused" is a constant false: a hit is reported through the count and the captured
    // registers, and clients poll this command to see it.
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"active\":%s,\"lo\":\"0x%08X\",\"hi\":\"0x%08X\",\"hits\":%llu,"
        "\"target\":\"0x%08X\",\"ra\":\"0x%08X\",\"a0\":\"0x%08X\",\"a1\":\"0x%08X\","
        "\"a2\":\"0x%08X\",\"a3\":\"0x%08X\",\"sp\":\"0x%08X\",\"frame\":%u,\"paused\":false}",
        id, b.active ? "true" : "false", b.lo, b.hi, static_cast<unsigned long long>(b.hits), b.target, b.ra, b.a0,
        b.a1, b.a2, b.a3, b.sp, b.frame);
}
