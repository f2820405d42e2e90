// Boots the bundled OpenBIOS from reset to its shell, with an optional PS-X EXE handed
// to it for the boot; the guest's tty goes to standard error as it is written.
//
//   openbios_boot [program.exe]
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "codegen/bios/bios_registry.h"
#include "codegen/bios/openbios_backend.h"
#include "devices/console_devices.h"
#include "machine/clock/guest_clock.h"
#include "machine/cpu/cpu_state.h"
#include "machine/dma/dma.h"
#include "machine/interrupts/root_counters.h"
#include "machine/kernel/bios_hle.h"
#include "machine/kernel/interrupt_check.h"
#include "machine/kernel/scheduler.h"
#include "machine/memory/bus.h"
#include "machine/memory/dirty_pages.h"
#include "machine/memory/icache.h"

// Sets up the emulated machine, loads the bundled BIOS and an optional program, and runs the guest
// from reset until the scheduler returns. One CPUState is shared: the scheduler runs on it, while
// the interrupt and memory code get pointers to its Cause and SR registers. A program goes in
// after the BIOS is active and before the run, since the kernel looks for it during its own
// start-up. The exit status is 2 for bad usage or an unusable program, 1 without a BIOS.
int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (argc > 2) {
        std::fprintf(stderr, "usage: %s [program.exe]\n", argv[0]);
        return 2;
    }
    std::vector<uint8_t> exe;
    if (argc == 2) {
        std::ifstream in(argv[1], std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "openbios_boot: cannot read %s\n", argv[1]);
            return 2;
        }
        exe.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // Pointers into cop0 are handed out below, so this object must stay in place for the whole
    // run.
    static CPUState cpu;
    psx_ram_reset_size_request();
    psx_ram_apply_size_request();
    psx_memory_reset();
    dirty_ram_reset_for_boot();
    psx_cycles_reset_for_boot();
    psx_cpu_state_init(&cpu);
    psx_icache_attach_ram(memory_get_ram_ptr(), memory_get_ram_bytes());
    psx_icache_reset();
    psx_irq_set_cause_ptr(&cpu.cop0[PSX_COP0_CAUSE]);
    memory_set_sr_ptr(&cpu.cop0[PSX_COP0_SR]);
    interrupts_init();
    timers_init();
    dma_init();
    psx::console_devices_attach();

    const PsxBiosBackend* bios = psx_bios_bundled();
    // The tests run left to right: a null backend stops before anything is loaded, and activation
    // is tried only once the image bytes are in memory.
    if (!bios || !psx::memory_load_bios_bytes(psx::openbios::image(), PSX_BIOS_SIZE) || !psx_bios_activate(bios)) {
        std::fprintf(stderr, "openbios_boot: no bundled BIOS in this build\n");
        return 1;
    }
    // An empty program file counts as none given, and the BIOS boots alone.
    if (!exe.empty()) {
        const std::string why = psx::openbios::sideload_exe(exe.data(), exe.size());
        if (!why.empty()) {
            std::fprintf(stderr, "openbios_boot: %s: %s\n", argv[1], why.c_str());
            return 2;
        }
    }
    std::printf("openbios_boot: %s (%u bytes, CRC-32 %08X)\n", bios->image->image_id, bios->image->size,
                bios->image->crc32);
    cpu.pc = 0xBFC00000u;
    // Bit 22 is BEV: exceptions use the ROM vectors until the kernel has installed its own in RAM.
    cpu.cop0[PSX_COP0_SR] = 0x00400000u;
    psx_scheduler_run(&cpu);
    std::printf("openbios_boot: run ended after %llu guest cycles\n", (unsigned long long)psx_get_cycle_count());
    return 0;
}
