/*
 * Runs one guest program interpreted or compiled, records the state it leaves, and lists where two
 * such states disagree. A caller reads the manifest, opens the shard cache, calls run_program
 * twice per entry and hands both results to differences, then closes the cache. The loader, guest
 * RAM and clock are shared by the whole process, so runs must follow one another, and each copies
 * its results out before the next resets the machine. Failures inside a run are carried in
 * EndState::error, so that they are compared and reported like any other outcome.
 */
#include "differential.h"

#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "codegen/loader/overlay_loader.h"
#include "machine/clock/guest_clock.h"
#include "machine/core/fatal_halt.h"
#include "machine/cpu/cpu_state.h"
#include "machine/memory/bus.h"
#include "machine/seams/codegen.h"
#include "support/test_bios_backend.h"

namespace vdz_diff {

namespace fs = std::filesystem;

// On failure the list comes back empty and *error says why. On success *error is left untouched,
// so callers that test it must pass in an empty string.
std::vector<ProgramEntry> read_manifest(const fs::path& path, std::string* error) {
    std::vector<ProgramEntry> out;
    std::ifstream in(path);
    if (!in) {
        *error = "cannot open " + path.string();
        return out;
    }
    std::string line;
    int n = 0;
    while (std::getline(in, line)) {
        // Blank lines are counted before they are skipped, so the number in an error message is
        // the line's true place in the file.
        ++n;
        if (line.empty()) continue;
        std::istringstream ls(line);
        ProgramEntry e;
        std::string entry, regs;
        if (!(ls >> e.name >> entry >> regs)) {
            *error = path.string() + ":" + std::to_string(n) + ": expected a name, an entry and a register table";
            out.clear();
            return out;
        }
        e.entry = static_cast<uint32_t>(std::stoul(entry, nullptr, 16));
        e.regs = static_cast<uint32_t>(std::stoul(regs, nullptr, 16));
        std::string want;
        while (ls >> want) {
            const size_t eq = want.find('=');
            // The shortest well-formed expectation, such as r4=0, has four characters.
            if (want.size() < 4 || want[0] != 'r' || eq == std::string::npos) {
                *error = path.string() + ":" + std::to_string(n) + ": bad expectation " + want;
                out.clear();
                return out;
            }
            // The register number is decimal and the value hexadecimal: r10=1F has its '=' at
            // index 3, giving register 10 and value 31.
            e.expect.emplace_back(std::stoi(want.substr(1, eq - 1)),
                                  static_cast<uint32_t>(std::stoul(want.substr(eq + 1), nullptr, 16)));
        }
        out.push_back(e);
    }
    return out;
}

bool open_cache(const fs::path& cache_root, const std::string& game, std::string* error) {
    // Drops whatever an earlier cache left in the loader, so that shards of one batch cannot serve
    // the next.
    psx::overlay_loader_reset_for_tests();
    if (overlay_loader_init(cache_root.c_str(), game.c_str(), 0) != 1) {
        *error = "the loader did not open " + cache_root.string() + ": " + overlay_loader_last_msg();
        return false;
    }
    return true;
}

void close_cache() { psx::overlay_loader_reset_for_tests(); }

namespace {

// Pads to eight digits, so 31 becomes 0x0000001F; wider values, such as cycle counts, take up to
// sixteen, which still fits the buffer.
std::string hex(uint64_t v) {
    char b[24];
    std::snprintf(b, sizeof b, "0x%08llX", static_cast<unsigned long long>(v));
    return b;
}

// Failures GoogleTest has recorded so far (a run that never came back adds one), in a test or
// outside any.
int recorded_failures() {
    const auto* unit = ::testing::UnitTest::GetInstance();
    // This is null when no test is running, as in a plain main that uses these functions; failures
    // are then found in the ad hoc result.
    const auto* info = unit->current_test_info();
    return (info ? *info->result() : unit->ad_hoc_test_result()).total_part_count();
}

// A halt leaves the run by a jump, not an exception: code built by tcc carries no unwind
// tables for an exception to pass through.
std::jmp_buf* s_halt_jump = nullptr;
// The text is kept outside the run's frames, which the jump abandons.
std::string s_halt_reason;

// Valid only while halt_of_run is active, since s_halt_jump points into its frame. The jump skips
// the frames in between without unwinding them.
[[noreturn]] void jump_out_of_halt(const char* reason) {
    s_halt_reason = reason ? reason : "";
    std::longjmp(*s_halt_jump, 1);
}

// The fatal reason the run raised ("" when it came back).
std::string halt_of_run(CPUState* ctx, uint32_t entry) {
    std::jmp_buf jump;
    s_halt_jump = &jump;
    s_halt_reason.clear();
    const psx::FatalHaltHook previous = psx::fatal_halt_set_hook(jump_out_of_halt);
    // setjmp gives 0 on the direct call and 1 when the hook jumps back. Either way control goes on
    // below, so the previous hook is restored after a halt as well.
    if (setjmp(jump) == 0) vdz_test::run_guest(ctx, entry);
    psx::fatal_halt_set_hook(previous);
    s_halt_jump = nullptr;
    return s_halt_reason;
}

// The loader's counter is a running total, so run_program takes the difference around a run.
uint64_t native_entries() {
    uint64_t n = 0;
    overlay_loader_get_counters(nullptr, nullptr, nullptr, &n, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                nullptr);
    return n;
}

} // namespace

// The steps are ordered: clear leftovers, choose the execution mode, reset the machine, load the
// EXE, then fill the registers from the table inside it. If loading fails, only the error is
// filled in and the rest keeps its defaults.
EndState run_program(const fs::path& exe, const ProgramEntry& program, bool compiled) {
    EndState s;
    CPUState ctx;
    // A run that ended in a fatal halt left compiled code without its return: the cycles its
    // library still holds and the loader's record of the call go before this run starts.
    if (g_overlay_flush_pending_cycles) g_overlay_flush_pending_cycles();
    overlay_loader_escape_reset();
    overlay_loader_set_native_exec(compiled ? 1 : 0);
    vdz_test::reset_machine(&ctx);
    vdz_test::LoadedExe loaded;
    s.error = vdz_test::load_psx_exe(exe, &loaded);
    if (!s.error.empty()) return s;
    // The table has a word for each register, r0 included, so r4 is read from regs + 16. Entry 0
    // is skipped because r0 is always zero on MIPS.
    for (int r = 1; r < 32; ++r) ctx.gpr[r] = psx_read_word(program.regs + 4u * static_cast<uint32_t>(r));
    const uint64_t entries_before = native_entries();
    const int failures_before = recorded_failures();
    const std::string fatal = halt_of_run(&ctx, program.entry);
    // The first cause that applies is reported. The halt is tested first because a halted run does
    // not return normally either, and its reason says more than the pc would.
    if (!fatal.empty()) s.error = "fatal halt: " + fatal;
    else if (recorded_failures() != failures_before) s.error = "the run did not come back to its caller";
    else if (ctx.pc != 0 && ctx.pc != vdz_test::kGuestReturnAddress)
        s.error = "the run stopped at " + hex(ctx.pc);
    s.native_entries = native_entries() - entries_before;
    std::memcpy(s.gpr, ctx.gpr, sizeof s.gpr);
    s.hi = ctx.hi;
    s.lo = ctx.lo;
    s.cop0_sr = ctx.cop0[PSX_COP0_SR];
    s.cop0_cause = ctx.cop0[PSX_COP0_CAUSE];
    s.cop0_epc = ctx.cop0[PSX_COP0_EPC];
    s.load_delay_reg = ctx.load_delay_reg;
    s.load_delay_value = ctx.load_delay_value;
    s.load_delay_stage = ctx.load_delay_stage;
    s.cycles = psx_get_cycle_count();
    s.muldiv_ready = ctx.muldiv_ready_cycle;
    s.gte_ready = ctx.gte_ready_cycle;
    std::memcpy(s.credit, ctx.ld_credit, sizeof s.credit);
    s.credit_sel = ctx.ld_credit_sel;
    s.last_target = ctx.ld_last_target;
    s.timing_target = ctx.ld_timing_target;
    s.timing_credit = ctx.ld_timing_credit;
    // The copy is needed because guest RAM is a single global buffer that the next run overwrites.
    s.ram.assign(g_psx_ram, g_psx_ram + g_psx_ram_size);
    for (uint32_t k = 0; k < 256; ++k) s.scratchpad[k] = psx_read_word(0x1F800000u + 4u * k);
    overlay_loader_set_native_exec(1);
    return s;
}

namespace {

// Narrower fields widen to 64 bits without changing, so one helper serves them all.
void compare(std::vector<std::string>& out, const std::string& what, uint64_t interpreted, uint64_t compiled) {
    if (interpreted != compiled)
        out.push_back(what + ": interpreted " + hex(interpreted) + ", compiled " + hex(compiled));
}

} // namespace

// Both states should come from the same program and EXE. Order matters only for the labels: the
// first is reported as interpreted, the second as compiled.
std::vector<std::string> differences(const EndState& i, const EndState& c) {
    std::vector<std::string> out;
    // A guest fault the runtime halts on (an overflow trap) ends the session: both runs must
    // halt there, and nothing after the halt is the player's.
    if (!i.error.empty() && i.error == c.error && i.error.rfind("fatal halt: ", 0) == 0) return out;
    if (!i.error.empty()) out.push_back("interpreted run: " + i.error);
    if (!c.error.empty()) out.push_back("compiled run: " + c.error);
    // Without this check, a compiled run that fell back entirely to the interpreter would match
    // and prove nothing.
    if (c.native_entries == 0) out.push_back("compiled run: no compiled function ran");
    for (int r = 1; r < 32; ++r) compare(out, "r" + std::to_string(r), i.gpr[r], c.gpr[r]);
    compare(out, "hi", i.hi, c.hi);
    compare(out, "lo", i.lo, c.lo);
    compare(out, "cop0 SR", i.cop0_sr, c.cop0_sr);
    compare(out, "cop0 Cause", i.cop0_cause, c.cop0_cause);
    compare(out, "cop0 EPC", i.cop0_epc, c.cop0_epc);
    compare(out, "pending load register", i.load_delay_reg, c.load_delay_reg);
    // The value means something only while a load is pending in both runs; if it is pending in
    // just one, the line above has already reported that.
    if (i.load_delay_reg && c.load_delay_reg) compare(out, "pending load value", i.load_delay_value, c.load_delay_value);
    compare(out, "cycles", i.cycles, c.cycles);
    compare(out, "multiply/divide ready cycle", i.muldiv_ready, c.muldiv_ready);
    compare(out, "GTE ready cycle", i.gte_ready, c.gte_ready);
    for (int k = 0; k < 33; ++k) compare(out, "load credit " + std::to_string(k), i.credit[k], c.credit[k]);
    compare(out, "selected credit", i.credit_sel, c.credit_sel);
    compare(out, "last load target", i.last_target, c.last_target);
    compare(out, "load timing target", i.timing_target, c.timing_target);
    compare(out, "load timing credit", i.timing_credit, c.timing_credit);
    for (uint32_t k = 0; k < 256; ++k)
        compare(out, "scratchpad word " + hex(0x1F800000u + 4u * k), i.scratchpad[k], c.scratchpad[k]);
    // The word loop indexes both buffers by the first one's size, so it may run only when the
    // sizes agree.
    if (i.ram.size() != c.ram.size()) {
        out.push_back("RAM sizes differ");
    } else {
        int shown = 0;
        for (size_t a = 0; a + 4 <= i.ram.size(); a += 4) {
            if (std::memcmp(&i.ram[a], &c.ram[a], 4) == 0) continue;
            uint32_t wi, wc;
            std::memcpy(&wi, &i.ram[a], 4);
            std::memcpy(&wc, &c.ram[a], 4);
            // Every differing word is counted but only the first eight are listed: with 11 there
            // are eight lines and then "3 more RAM words differ".
            if (shown++ < 8) compare(out, "RAM word " + hex(0x80000000u + a), wi, wc);
        }
        if (shown > 8) out.push_back(std::to_string(shown - 8) + " more RAM words differ");
    }
    return out;
}

} // namespace vdz_diff
