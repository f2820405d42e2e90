// The instruction-log freeze and the guest watches: these commands only set and read the
// machine core's exported words, which generated libraries may fill as well.
#include <cstdio>
#include <cstring>
#include <string>

#include "debug/commands/command_args.h"
#include "debug/commands/command_table.h"
#include "debug/server/debug_server.h"
#include "debug/server/reply_text.h"
#include "machine/cpu/trace/insn_log.h"
#include "machine/cpu/interpreter/interpreter_diagnostics.h"

namespace {

using psx::debug::append_fmt;
using psx::debug::json_get_addr;

// The position is the register number, so the order must match the layout of the 32-word arrays
// given to append_regs: slot 4 prints as a0, slot 29 as sp and slot 31 as ra.
constexpr const char* kRegNames[32] = {"zero", "at", "v0", "v1", "a0", "a1", "a2", "a3", "t0", "t1", "t2",
                                       "t3",   "t4", "t5", "t6", "t7", "s0", "s1", "s2", "s3", "s4", "s5",
                                       "s6",   "s7", "t8", "t9", "k0", "k1", "gp", "sp", "fp", "ra"};

// Writes one "regs" member with no comma on either side. The callers' formats therefore end in a
// comma just before this call, and the callers add the closing brace after it. gpr must point at
// 32 readable words.
void append_regs(std::string& out, const uint32_t* gpr) {
    out += "\"regs\":{";
    for (int i = 0; i < 32; ++i) append_fmt(out, "%s\"%s\":\"0x%08X\"", i ? "," : "", kRegNames[i], gpr[i]);
    out += "}";
}

// A missing key means no disarm. The exact text true is matched first, because the integer reading
// that follows handles only numbers; there any nonzero value disarms, and the default of 0 leaves
// the window alone.
bool truthy_disarm(const char* line) {
    char buf[32];
    if (!json_get_str(line, "disarm", buf, sizeof buf)) return false;
    if (std::strcmp(buf, "true") == 0) return true;
    return psx::debug::json_get_int(line, "disarm", 0) != 0;
}

// The reply prints a fixed zero window instead of reading the globals, so call it only after both
// call/return bounds have been cleared. extra is pasted in before the closing brace: it must be
// empty or begin with a comma.
void send_window(int id, const char* extra) {
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"armed\":false,\"lo\":\"0x00000000\",\"hi\":\"0x00000000\"%s}", id,
                          extra);
}

} // namespace

// Each bound is optional and keeps its old value when its key is absent, so a request with neither
// key just reads the gate back. The two are stored as given, with no check that lo lies below hi.
void handle_dirty_insn_gate(int id, const char* line) {
    uint32_t v = 0;
    if (json_get_addr(line, "lo", &v)) g_insn_gate_lo = v;
    if (json_get_addr(line, "hi", &v)) g_insn_gate_hi = v;
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"gate_lo\":\"0x%08X\",\"gate_hi\":\"0x%08X\"}", id, g_insn_gate_lo,
                          g_insn_gate_hi);
}

// Every call restarts the freeze, even one without addr: the hit count goes back to 0, the log is
// thawed and nth returns to 1 unless given. Only the address survives an omitted key. Use
// handle_insn_freeze_status to look without disturbing anything.
void handle_insn_freeze(int id, const char* line) {
    uint32_t addr = 0;
    // The mask drops the top three address bits, so the cached and uncached views of one location
    // give the same value: 0x80010000 and 0xA0010000 both become 0x00010000.
    if (json_get_addr(line, "addr", &addr)) g_insn_freeze_addr = addr & 0x1FFFFFFFu;
    g_insn_freeze_nth = static_cast<uint32_t>(psx::debug::json_get_int(line, "nth", 1));
    g_insn_freeze_count = 0;
    g_insn_log_frozen = 0;
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"freeze_addr\":\"0x%08X\",\"nth\":%u}", id, g_insn_freeze_addr,
                          g_insn_freeze_nth);
}

void handle_insn_freeze_status(int id, const char*) {
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"freeze_addr\":\"0x%08X\",\"nth\":%u,\"count\":%u,\"frozen\":%d,"
        "\"insn_log_seq\":%llu}",
        id, g_insn_freeze_addr, g_insn_freeze_nth, g_insn_freeze_count, g_insn_log_frozen,
        static_cast<unsigned long long>(g_dirty_ram_insn_log_seq));
}

// Thaws the log and invalidates the register snapshot on every call, with or without target. Read
// the snapshot through handle_insn_freeze_snapshot before sending this again. Unlike the address
// in handle_insn_freeze, the target is stored unmasked, and the hit count and nth are left as they
// were.
void handle_insn_freeze_target(int id, const char* line) {
    uint32_t target = 0;
    if (json_get_addr(line, "target", &target)) g_insn_freeze_on_target = target;
    g_insn_log_frozen = 0;
    g_freeze_snap_valid = 0;
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"freeze_on_target\":\"0x%08X\"}", id, g_insn_freeze_on_target);
}

// Changes nothing, so it can be polled. The pc, insn, tcb and registers are printed whatever valid
// says; a client has to check valid before using them.
void handle_insn_freeze_snapshot(int id, const char*) {
    std::string out;
    out.reserve(2048);
    append_fmt(out,
               "{\"id\":%d,\"ok\":true,\"valid\":%u,\"pc\":\"0x%08X\",\"insn\":\"0x%08X\",\"tcb\":\"0x%08X\","
               "\"target\":\"0x%08X\",",
               id, g_freeze_snap_valid, g_freeze_snap_pc, g_freeze_snap_insn, g_freeze_snap_tcb,
               g_insn_freeze_on_target);
    append_regs(out, g_freeze_snap_gpr);
    out += "}";
    debug_server_send_line(out.c_str());
}

// The presence of lo decides between arming and reading. Without it the stored window and the last
// capture are reported untouched, and hi or excl sent alone are ignored.
void handle_s3_smear_watch(int id, const char* line) {
    uint32_t lo = 0;
    if (json_get_addr(line, "lo", &lo)) {
        // Omitted keys become 0 instead of keeping their former values. Sending lo alone therefore
        // gives hi = 0, which is never above lo, and the reply says armed false.
        uint32_t hi = 0, excl = 0;
        json_get_addr(line, "hi", &hi);
        json_get_addr(line, "excl", &excl);
        g_s3_smear_lo = lo;
        g_s3_smear_hi = hi;
        g_s3_smear_excl = excl;
        // A capture made under the former window must not pass for one from the new window. Only
        // the flag is cleared, so the old pc and register values are still printed beside valid 0.
        g_s3_smear_valid = 0;
    }
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"armed\":%s,\"lo\":\"0x%08X\",\"hi\":\"0x%08X\",\"excl\":\"0x%08X\","
        "\"valid\":%u,\"pc\":\"0x%08X\",\"insn\":\"0x%08X\",\"s3_old\":\"0x%08X\","
        "\"s3_new\":\"0x%08X\",\"call_target\":\"0x%08X\",\"frame\":%u}",
        id, g_s3_smear_lo < g_s3_smear_hi ? "true" : "false", g_s3_smear_lo, g_s3_smear_hi, g_s3_smear_excl,
        g_s3_smear_valid, g_s3_smear_pc, g_s3_smear_insn, g_s3_smear_old, g_s3_smear_new, g_s3_smear_tgt,
        g_s3_smear_frame);
}

// With value, stores the new watch and drops the earlier capture's valid flag; without it, only
// reports. Zero is stored like any other value, so the key's presence, not its value, separates
// setting from reading.
void handle_ra_load_watch(int id, const char* line) {
    uint32_t value = 0;
    if (json_get_addr(line, "value", &value)) {
        g_ra_load_watch = value;
        g_ra_load_snap_valid = 0;
    }
    std::string out;
    out.reserve(2048);
    append_fmt(out,
               "{\"id\":%d,\"ok\":true,\"watch\":\"0x%08X\",\"valid\":%u,\"load_pc\":\"0x%08X\","
               "\"insn\":\"0x%08X\",\"before_ra\":\"0x%08X\",\"src_addr\":\"0x%08X\",",
               id, g_ra_load_watch, g_ra_load_snap_valid, g_ra_load_snap_pc, g_ra_load_snap_insn,
               g_ra_load_snap_before_ra, g_ra_load_snap_srcaddr);
    append_regs(out, g_ra_load_snap_gpr);
    out += "}";
    debug_server_send_line(out.c_str());
}

// The keys are tried in a fixed order: disarm wins over everything, then lo with hi sets a window,
// then lo alone is handled, and anything else, including hi alone, dumps the ring.
void handle_callret_watch(int id, const char* line) {
    if (truthy_disarm(line)) {
        g_callret_lo = g_callret_hi = 0;
        // Zeroing the sequence also empties the dump, since the listing walks only the records
        // counted by it. Read the ring before disarming or setting a new window.
        g_callret_seq = 0;
        return send_window(id, "");
    }
    uint32_t lo = 0, hi = 0;
    const bool has_lo = json_get_addr(line, "lo", &lo);
    const bool has_hi = json_get_addr(line, "hi", &hi);
    // Both bounds are stored even when they form an empty window, so this replaces a working
    // window too. For lo = hi = 0x1000 the reply is still ok, but with armed false and a note.
    if (has_lo && has_hi) {
        g_callret_lo = lo;
        g_callret_hi = hi;
        g_callret_seq = 0;
        const bool armed = lo < hi;
        return debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"lo\":\"0x%08X\",\"hi\":\"0x%08X\",\"armed\":%s%s}", id,
                                     lo, hi, armed ? "true" : "false",
                                     armed ? "" : ",\"note\":\"empty window (hi <= lo) - NOT recording\"");
    }
    if (has_lo) {
        // Zero disarms only when hi is absent. With hi present the branch above has already
        // returned, so lo = 0 and hi = 0x200000 is an ordinary armed window.
        if (lo == 0) {
            g_callret_lo = g_callret_hi = 0;
            g_callret_seq = 0;
            return send_window(id, ",\"note\":\"disarmed (legacy lo=0 spelling; prefer disarm=true)\"");
        }
        return debug_server_send_fmt(
            "{\"id\":%d,\"ok\":false,\"error\":\"lo without hi\",\"armed\":%s,\"lo\":\"0x%08X\",\"hi\":\"0x%08X\","
            "\"note\":\"pass BOTH lo and hi (hi > lo) to arm, or disarm=true to stop; window left unchanged\"}",
            id, g_callret_lo < g_callret_hi ? "true" : "false", g_callret_lo, g_callret_hi);
    }
    // The sequence is read once, so the count, the loop bounds and the reported total agree with
    // each other even if the global moves on.
    const uint64_t total = g_callret_seq;
    const uint64_t count = total < PSX_CALLRET_RING_SIZE ? total : PSX_CALLRET_RING_SIZE;
    const size_t cap = 512 * count + 512;
    std::string out;
    out.reserve(cap);
    append_fmt(out,
               "{\"id\":%d,\"ok\":true,\"armed\":%s,\"lo\":\"0x%08X\",\"hi\":\"0x%08X\",\"total\":%llu,\"entries\":[",
               id, g_callret_lo < g_callret_hi ? "true" : "false", g_callret_lo, g_callret_hi,
               static_cast<unsigned long long>(total));
    // Walks from the oldest retained record to the newest. With a ring of N slots and N + 3 calls
    // recorded, count is N and s runs from 3 to N + 2, starting in slot 3, the oldest one not yet
    // overwritten.
    for (uint64_t s = total - count; s < total; ++s) {
        // count is at least 1 inside the loop, so the unsigned subtraction cannot wrap; for one
        // record the limit is 424 bytes. Reaching it ends the list early, while total still gives
        // the full number.
        if (out.size() >= 512 * count - 88) break;
        const PsxCallRetRecord& r = g_callret_ring[s % PSX_CALLRET_RING_SIZE];
        append_fmt(
            out,
            "%s{\"cyc\":%llu,\"f\":%u,\"pc\":\"0x%08X\",\"tgt\":\"0x%08X\",\"path\":%u,\"sp_b\":\"0x%08X\","
            "\"ra_b\":\"0x%08X\",\"s0_b\":\"0x%08X\",\"s3_b\":\"0x%08X\",\"pc_a\":\"0x%08X\",\"ra_a\":\"0x%08X\","
            "\"sp_a\":\"0x%08X\",\"s0_a\":\"0x%08X\",\"s3_a\":\"0x%08X\",\"v0_a\":\"0x%08X\",\"bail\":%u,"
            "\"rfe\":%u,\"esc\":%u,\"in_exc\":%u,\"dstatic\":%llu,\"dblocks\":%llu,\"dexc\":%llu,"
            "\"last_func\":\"0x%08X\"}",
            s == total - count ? "" : ",", static_cast<unsigned long long>(r.cycle), r.frame, r.caller_pc, r.target,
            r.outcome, r.sp, r.ra, r.s0, r.s3, r.pc_after, r.ra_after, r.sp_after, r.s0_after, r.s3_after, r.v0_after,
            r.bail, r.rfe_escape_pending, r.escape_reason, r.in_exception,
            static_cast<unsigned long long>(r.native_handoffs_delta),
            static_cast<unsigned long long>(r.blocks_run_delta), static_cast<unsigned long long>(r.freeze_count_delta),
            r.function);
    }
    out += "]}";
    debug_server_send_line(out.c_str());
}
