/*
 * Brings the emulated machine up without a game, enters its run loop once and prints what came
 * back. One static CPU record is initialised first and then bound to the memory and interrupt
 * code, and the devices are attached before the loop starts. The result is 0 whatever was printed.
 */
#include "app/self_test.h"

#include <cstdio>

#include "codegen/bios/bios_registry.h"
#include "codegen/host/codegen_host.h"
#include "devices/console_devices.h"
#include "launcher/launcher_c_api.h"
#include "machine/clock/guest_clock.h"
#include "machine/core/checksums.h"
#include "machine/cpu/cpu_state.h"
#include "machine/dma/dma.h"
#include "machine/interrupts/root_counters.h"
#include "machine/kernel/interrupt_check.h"
#include "machine/kernel/scheduler.h"
#include "machine/memory/bus.h"
#include "machine/memory/icache.h"

namespace psx::app {

int run_machine_self_test() {
    // The launcher window is not built yet; its setup record is still filled so that a
    // checkout without generated sources says so.
    static OstrelLauncherCGameInfo launcher_info{};
    psx_game_codegen_setup_apply(&launcher_info);
    if (launcher_info.setup_required)
        std::printf("vavadadiz: setup required: generate the game's sources from your disc first\n");
    std::printf("vavadadiz: machine core self-test\n");
    // The standard CRC-32 of these nine digits is 0xCBF43926, so the printed value can be compared
    // by eye; the code does not test it.
    std::printf("vavadadiz: crc32(\"123456789\") = 0x%08X\n", crc32_compute("123456789", 9));

    static CPUState cpu;
    psx_cycles_reset_for_boot();
    psx_cpu_state_init(&cpu);
    psx_icache_attach_ram(memory_get_ram_ptr(), memory_get_ram_bytes());
    psx_icache_reset();
    // Interrupt and memory code receive pointers into this record, so it has to stay in place
    // after they are set.
    psx_irq_set_cause_ptr(&cpu.cop0[PSX_COP0_CAUSE]);
    memory_set_sr_ptr(&cpu.cop0[PSX_COP0_SR]);
    interrupts_init();
    timers_init();
    dma_init();
    psx::console_devices_attach();
    std::printf("vavadadiz: BIOS backends registered: %d\n", psx_bios_registry_seeded_count());
    psx_scheduler_run(&cpu);
    std::printf("vavadadiz: run loop returned with escape code %u (no BIOS backend active yet)\n", g_sched_escape.code);
    std::printf("vavadadiz: game sessions need the start-up path, which is not built yet\n");
    return 0;
}

} // namespace psx::app
