// Whole machine-state files loaded into a running machine through the save-state slots, and
// the first frame run after them. The machine is the runtime as the main build made it
// (BIOS calls answered by the interpreter, RAM, every device, no window) after the gpu_frame
// guest program drew a frame, about to start a frame loop that waits on the VBlank
// interrupt (vblank_wait_120); slot 1 is saved from it at start-up and is the seed. Each input is
// written as slot 2's file and loaded at the poll's safe point, as a player's load is:
//  - a refused load must leave RAM and the CPU exactly as they were;
//  - an accepted load runs from its resume PC for two frames of guest cycles (the frame
//    it lands in and the first it runs whole, the resume guard's window); a halt in that
//    window must be taken back by the guard (the fatal halt hook below is never reached
//    then), and code that runs out must be taken back too, never end the run as accepted.
// Any crash, sanitizer report or broken rule aborts. The runtime itself is not built with
// the fuzzer's instrumentation, so coverage guides only through the outcomes counted in
// the extra counters below (refused or accepted, how the run ended, how long it ran).
#include <setjmp.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "codegen/bios/bios_registry.h"
#include "devices/console_devices.h"
#include "fuzz/fuzz_common.h"
#include "machine/clock/guest_clock.h"
#include "machine/core/fatal_halt.h"
#include "machine/cpu/cpu_state.h"
#include "machine/cpu/dispatch/dirty_ram_dispatch.h"
#include "machine/cpu/interpreter/interpreter.h"
#include "machine/dma/dma.h"
#include "machine/interrupts/root_counters.h"
#include "machine/kernel/interrupt_check.h"
#include "machine/kernel/scheduler.h"
#include "machine/kernel/syscalls.h"
#include "machine/memory/bus.h"
#include "machine/memory/dirty_pages.h"
#include "machine/memory/icache.h"
#include "machine/memory/le_bytes.h"
#include "machine/seams/savestate.h"
#include "savestate/container/boot_state.h"
#include "savestate/slots/resume_guard.h"
#include "savestate/slots/savestate_slots.h"

namespace {

constexpr uint32_t kBios = 0x1BADB002u;
constexpr uint32_t kEntry = 0x0000ABCDu;
constexpr uint32_t kReturn = 0x80000F00u; // where the guest program's last jr ra lands
constexpr uint32_t kFrameCycles = 564480;  // one NTSC frame of the 33.8688 MHz clock
constexpr uint32_t kWindowFrames = 2;

CPUState g_cpu{};
std::vector<uint8_t> g_baseline; // raw container of the machine before each load
std::vector<uint8_t> g_ram_before;
std::string g_slot_path;

// Outcome counters libFuzzer reads as coverage.
__attribute__((section("__libfuzzer_extra_counters"))) uint8_t g_outcomes[64];

void run_until(CPUState* ctx, uint32_t pc, uint32_t ret) {
    for (int guard = 0; guard < 10000000; ++guard) {
        if (pc == ret) return;
        ctx->pc = 0;
        if (!dirty_ram_dispatch(ctx, pc, ret)) {
            psx_unknown_dispatch(ctx, pc, pc & 0x1FFFFFFFu);
            if (ctx->pc == 0) return;
        }
        if (ctx->pc == 0) return;
        pc = ctx->pc;
    }
}
void backend_dispatch(CPUState* ctx, uint32_t pc) {
    const bool vector = (pc & 0x1FFFFFFFu) == 0x80u;
    const uint32_t code = (ctx->cop0[PSX_COP0_CAUSE] >> 2) & 31u;
    run_until(ctx, pc, vector ? ctx->cop0[PSX_COP0_EPC] + ((code == 8u || code == 9u) ? 4u : 0u) : kReturn);
}
void backend_dispatch_call(CPUState* ctx, uint32_t pc, uint32_t return_pc) {
    run_until(ctx, pc, return_pc);
    if (ctx->pc == return_pc) ctx->pc = 0;
}
const PsxBiosImageInfo kImage = {0, 0, 0, 0, 0, PSX_BIOS_SIZE, 0, 0, "", "fuzz-interpreter", 1};
const PsxBiosBackend kBackend = {&kImage, backend_dispatch, backend_dispatch_call, nullptr, 0, nullptr, 0, nullptr};

void fresh_machine() {
    psx_ram_reset_size_request();
    psx_ram_apply_size_request();
    psx_memory_reset();
    dirty_ram_reset_for_boot();
    psx_cycles_reset_for_boot();
    psx::dirty_ram_dispatch_reset_for_tests();
    psx::interrupts_set_exception_state(false, 0);
    psx_cpu_state_init(&g_cpu);
    psx_icache_attach_ram(g_psx_ram, g_psx_ram_size);
    psx_icache_reset();
    interrupts_init();
    timers_init();
    dma_init();
    psx::console_devices_attach();
    psx_irq_set_cause_ptr(&g_cpu.cop0[PSX_COP0_CAUSE]);
    g_interp_abort = {};
    psx_bios_register(&kBackend);
    psx_bios_set_plain_call(&kBackend, [](uint32_t) { return 1; });
    psx_bios_activate(&kBackend);
}

uint32_t load_exe(const char* path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (b.size() < 2052 || std::memcmp(b.data(), "PS-X EXE", 8) != 0) {
        std::fprintf(stderr, "fuzz_state_resume: %s is not a PS-X EXE\n", path);
        std::exit(2);
    }
    const uint32_t entry = psx::le::get32(&b[0x10]), addr = psx::le::get32(&b[0x18]), size = psx::le::get32(&b[0x1C]);
    if (size > b.size() - 2048 || (addr & 0x1FFFFFFFu) + size > g_psx_ram_size) std::exit(2);
    std::memcpy(g_psx_ram + (addr & 0x1FFFFFFFu), b.data() + 2048, size);
    dirty_ram_mark_executable_range(addr, size);
    dirty_ram_note_host_block(addr, size);
    g_cpu.gpr[29] = psx::le::get32(&b[0x30]) ? psx::le::get32(&b[0x30]) : 0x801FFF00u;
    return entry;
}

[[noreturn]] void halt_not_taken_back(const char* why) {
    std::fprintf(stderr, "fuzz_state_resume: an accepted load halted in its first frame without the "
                         "rollback: %s\n", why ? why : "?");
    std::abort();
}

jmp_buf g_window_end;
bool g_in_window = false;
uint32_t g_seen = 0;
void count_frames(uint64_t, uint32_t periods) {
    uint32_t& seen = g_seen;
    seen += periods;
    if (g_in_window && seen >= kWindowFrames) {
        seen = 0;
        g_in_window = false;
        longjmp(g_window_end, 1);
    }
}

void restore_baseline() {
    if (!boot_state_load_buffer_quiet(g_baseline.data(), g_baseline.size(), kBios, kEntry, &g_cpu)) std::abort();
    psx_cycles_resync_after_restore();
    interrupts_resync_after_restore();
}

std::vector<uint8_t> cpu_bytes() {
    return std::vector<uint8_t>((const uint8_t*)&g_cpu, (const uint8_t*)&g_cpu + sizeof g_cpu);
}

void bump(int i) {
    if (g_outcomes[i & 63] < 255) ++g_outcomes[i & 63];
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const char* dir = std::getenv("VDZ_FUZZ_GUEST_DIR");
    if (!dir) {
        std::fprintf(stderr, "fuzz_state_resume: set VDZ_FUZZ_GUEST_DIR to the main build's guest/ folder\n");
        std::exit(2);
    }
    std::setvbuf(stdout, nullptr, _IOFBF, 1 << 16);
    fresh_machine();
    // A frame drawn (GPU, VRAM and DMA in use), then a frame loop on the VBlank interrupt
    // waiting at its start: a good state runs on past the window.
    g_cpu.pc = load_exe((std::string(dir) + "/gpu_frame.exe").c_str());
    g_cpu.gpr[31] = kReturn;
    psx_scheduler_run(&g_cpu);
    g_cpu.pc = load_exe((std::string(dir) + "/vblank_wait_120.exe").c_str());
    g_cpu.gpr[31] = kReturn;
    psx::fatal_halt_set_hook(halt_not_taken_back);
    psx_cycle_sample_period = kFrameCycles;
    psx_cycle_sample_hook = count_frames;

    uint8_t* raw = nullptr;
    size_t size = 0;
    if (!boot_state_save_buffer_raw(&g_cpu, kBios, kEntry, &raw, &size)) std::abort();
    g_baseline.assign(raw, raw + size);
    std::free(raw);

    savestate_configure(fuzz::scratch().c_str(), kBios, kEntry, "openbios", 0);
    char path[1024] = "";
    savestate_slot_file_name(2, 0, "pst", path, sizeof path);
    g_slot_path = path;
    // Slot 1 saved through the slot path is the seed the run script stores.
    if (const char* seed_out = std::getenv("VDZ_FUZZ_WRITE_SEED")) {
        if (savestate_request_save(1) != 1) std::abort();
        savestate_poll(&g_cpu, g_cpu.pc);
        uint8_t* data = nullptr;
        size_t n = 0;
        if (!savestate_read_slot(1, &data, &n)) std::abort();
        FILE* f = std::fopen(seed_out, "wb");
        if (!f || std::fwrite(data, 1, n, f) != n) std::abort();
        std::fclose(f);
        std::free(data);
        std::_Exit(0);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    restore_baseline();
    g_ram_before.assign(g_psx_ram, g_psx_ram + g_psx_ram_size);
    const std::vector<uint8_t> cpu_before = cpu_bytes();
    {
        FILE* f = std::fopen(g_slot_path.c_str(), "wb");
        if (!f || (size && std::fwrite(data, 1, size, f) != size)) std::abort();
        std::fclose(f);
    }
    if (savestate_request_load(2) != 1) std::abort();
    g_sched_loop_active = 1;
    if (setjmp(g_scheduler_jmpbuf) == 0) {
        savestate_poll(&g_cpu, g_cpu.pc);
        // Refused: nothing of the machine may have changed.
        g_sched_loop_active = 0;
        bump(1);
        if (std::memcmp(g_ram_before.data(), g_psx_ram, g_psx_ram_size) != 0 || cpu_bytes() != cpu_before) {
            std::fprintf(stderr, "fuzz_state_resume: a refused load changed the machine\n");
            std::abort();
        }
        if (savestate_take_load_completed()) std::abort();
        return 0;
    }
    // Accepted: the poll escaped to the run loop with the state's resume PC.
    g_sched_loop_active = 0;
    psx_scheduler_top_level_resume_clear();
    bump(2);
    if (!psx::savestate::resume_guard_armed()) std::abort();
    g_cpu.pc = g_sched_escape.resume_pc;
    const uint64_t start = psx_get_cycle_count();
    g_seen = 0;
    g_in_window = true;
    if (setjmp(g_window_end) == 0) {
        psx_scheduler_run(&g_cpu);
        g_in_window = false;
        // The code ran out inside the window: only the guard's rollback may have ended it.
        if (psx::savestate::resume_guard_armed() || !savestate_take_load_failed()) {
            std::fprintf(stderr, "fuzz_state_resume: an accepted load ran out of code in its first frame "
                                 "and was not taken back\n");
            std::abort();
        }
        bump(3);
    } else {
        bump(savestate_take_load_failed() ? 5 : 4); // the window's frames ran, after a rollback or not
        g_sched_loop_active = 0;
        psx_scheduler_top_level_resume_clear();
    }
    // How far the loaded state ran before it ended, in powers of two of cycles.
    const uint64_t ran = psx_get_cycle_count() - start;
    bump(8 + (ran ? 64 - __builtin_clzll(ran) : 0));
    psx::savestate::resume_guard_expire(true);
    (void)savestate_take_load_completed();
    (void)savestate_take_load_failed();
    return 0;
}
