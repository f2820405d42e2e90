/*
 * Runs guest code for tests by dispatching one PC after another until control reaches a return
 * address. The registered backend's two dispatch functions both lead into run_until, and run_guest
 * gets there through the scheduler. reset_machine must come before load_psx_exe, since it clears
 * the RAM that the image is copied into.
 */
#include "support/test_bios_backend.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "codegen/bios/bios_registry.h"
#include "devices/console_devices.h"
#include "machine/cpu/dispatch/dirty_ram_dispatch.h"
#include "machine/memory/icache.h"
#include "machine/cpu/interpreter/interpreter.h"
#include "machine/dma/dma.h"
#include "machine/kernel/interrupt_check.h"
#include "machine/interrupts/root_counters.h"
#include "machine/clock/guest_clock.h"
#include "machine/kernel/scheduler.h"
#include "machine/kernel/syscalls.h"
#include "machine/memory/bus.h"
#include "machine/memory/dirty_pages.h"
#include "machine/memory/le_bytes.h"

namespace vdz_test {

namespace {

void backend_dispatch(CPUState* ctx, uint32_t pc) { run_until(ctx, pc, handler_return_pc(*ctx, pc)); }

void backend_dispatch_call(CPUState* ctx, uint32_t pc, uint32_t return_pc) {
    run_until(ctx, pc, return_pc);
    // After a redirect to return_pc, ctx->pc still holds that address. It becomes 0, the value
    // run_until also treats as a finished function; any other PC is left for the caller.
    if (ctx->pc == return_pc) ctx->pc = 0;
}

const PsxBiosImageInfo kImage = {0, 0, 0, 0, 0, PSX_BIOS_SIZE, 0, 0, "", "test-backend", 1};
const PsxBiosBackend kBackend = {&kImage, backend_dispatch, backend_dispatch_call, nullptr, 0, nullptr, 0, nullptr};

// The cause register lives in a test's own CPU context: forget it when the test ends.
class ForgetCpuAfterEachTest : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo&) override { psx_irq_set_cause_ptr(nullptr); }
};
// The initializer runs before main, so the listener is in place for the first test. The listener
// list takes ownership of the object.
const bool s_listener_installed = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new ForgetCpuAfterEachTest);
    return true;
}();

} // namespace

void run_until(CPUState* ctx, uint32_t pc, uint32_t ret, const NativeStep& native) {
    for (int guard = 0; guard < kRunUntilGuard; ++guard) {
        if (pc == ret) return;
        // Cleared before each step, so a step that sets no new PC reads as a return.
        ctx->pc = 0;
        if (!(native && native(ctx, pc)) && !dirty_ram_dispatch(ctx, pc, ret)) {
            // Reached when neither native nor the dirty-RAM dispatch took the PC. The mask strips
            // the segment bits: 0x80010000 becomes 0x00010000. The handler may set a PC to go on
            // from.
            psx_unknown_dispatch(ctx, pc, pc & 0x1FFFFFFFu);
            if (ctx->pc == 0) return;
            pc = ctx->pc;
            continue;
        }
        if (ctx->pc == 0) return;
        pc = ctx->pc;
    }
    // A non-fatal failure, so the caller carries on after kRunUntilGuard rounds with the guest
    // unfinished.
    ADD_FAILURE() << "guest code did not come back to " << std::hex << ret;
}

uint32_t handler_return_pc(const CPUState& ctx, uint32_t pc) {
    // Masking makes 0x80000080 and 0xA0000080 both count as the exception vector.
    if ((pc & 0x1FFFFFFFu) != 0x80u) return kGuestReturnAddress;
    // Bits 2 to 6 of the cause hold the exception code. A cause of 0x20 gives 8, SYSCALL, so an
    // EPC of 0x80010010 resumes at 0x80010014; without the 4 the same SYSCALL would run again.
    const uint32_t code = (ctx.cop0[PSX_COP0_CAUSE] >> 2) & 31u;
    return ctx.cop0[PSX_COP0_EPC] + ((code == 8u || code == 9u) ? 4u : 0u);
}

void activate_test_bios_backend() {
    psx_bios_register(&kBackend);
    // Its calls go straight to the dirty-RAM dispatch, whatever the pc.
    psx_bios_set_plain_call(&kBackend, [](uint32_t) { return 1; });
    psx_bios_activate(&kBackend);
}

std::string load_psx_exe(const std::filesystem::path& path, LoadedExe* out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return "cannot open " + path.string();
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // 2052 is the 2048-byte header plus one word, which also keeps the subtraction of 2048 below
    // from wrapping.
    if (bytes.size() < 2052 || std::memcmp(bytes.data(), "PS-X EXE", 8) != 0) return "not a PS-X EXE";
    LoadedExe exe{psx::le::get32(&bytes[0x10]), psx::le::get32(&bytes[0x18]), psx::le::get32(&bytes[0x1C]),
                  psx::le::get32(&bytes[0x30])};
    // A header with no stack address gets a default near the top of 2 MB of RAM.
    exe.stack_base = psx::le::get32(&bytes[0x30]) ? psx::le::get32(&bytes[0x30]) : 0x801FFF00u;
    if (exe.size > bytes.size() - 2048) return "truncated image";
    const uint32_t phys = exe.load_address & 0x1FFFFFFFu;
    if (phys + exe.size > g_psx_ram_size) return "image outside RAM";
    std::memcpy(g_psx_ram + phys, bytes.data() + 2048, exe.size);
    // Loaded from disc, as far as dispatch is concerned: no compiled code covers it.
    dirty_ram_mark_executable_range(exe.load_address, exe.size);
    // The host wrote RAM: compiled code checked against earlier bytes is checked again.
    dirty_ram_note_host_block(exe.load_address, exe.size);
    // Written only on success, and out may be null.
    if (out) *out = exe;
    return "";
}

void reset_machine(CPUState* ctx) {
    psx_ram_reset_size_request();
    psx_ram_apply_size_request();
    psx_memory_reset();
    dirty_ram_reset_for_boot();
    restart_keeping_ram(ctx);
}

void restart_keeping_ram(CPUState* ctx) {
    psx_cycles_reset_for_boot();
    psx::dirty_ram_dispatch_reset_for_tests();
    psx::interrupts_set_exception_state(false, 0);
    psx_cpu_state_init(ctx);
    psx_icache_attach_ram(g_psx_ram, g_psx_ram_size);
    psx_icache_reset();
    interrupts_init();
    timers_init();
    dma_init();
    psx::console_devices_attach();
    // The interrupt code now points into *ctx, so ctx must stay alive until the test ends, when
    // the listener clears the pointer.
    psx_irq_set_cause_ptr(&ctx->cop0[PSX_COP0_CAUSE]);
    g_interp_abort = {};
    activate_test_bios_backend();
}

void run_guest(CPUState* ctx, uint32_t entry) {
    ctx->pc = entry;
    // Register 31 is the return address. The guest's final jr goes to the address
    // handler_return_pc gives for ordinary entries, which is where run_until stops.
    ctx->gpr[31] = kGuestReturnAddress;
    psx_scheduler_run(ctx);
}

} // namespace vdz_test
