// The program with a BIOS backend for the built-in image whose guest returns from its
// top-level dispatch after a few VBlanks, leaving known registers and stack words for the
// exit trace. Linked into a test build of the program only.
#include <cstdlib>

#include "codegen/bios/bios_registry.h"
#include "codegen/bios/openbios_backend.h"
#include "machine/clock/guest_clock.h"
#include "machine/memory/bus.h"
#include "machine/seams/frontend.h"
#include "returning_bios.h"

namespace {

void run_a_few_frames(CPUState* ctx, uint32_t) {
    const uint32_t base = (returning_bios::kSp & ~3u) - 64u;
    for (uint32_t i = 0; i < returning_bios::kStackWords; ++i) psx_write_word(base + 4u * i, returning_bios::word(i));
    // Guest time passes until the host frame has run; bounded so a broken VBlank path
    // still ends the run. A guest that never returns waits for the host to end the run.
    const bool forever = std::getenv(returning_bios::kNeverReturnEnv) != nullptr;
    for (uint32_t step = 0; forever || (s_frame_count < returning_bios::kFrames && step < 1000000u); ++step) {
        psx_advance_cycles(2048);
        psx_devices_service_to_now();
    }
    ctx->gpr[29] = returning_bios::kSp;
    ctx->gpr[31] = returning_bios::kRa;
    ctx->pc = 0;
}

void run_call(CPUState* ctx, uint32_t pc, uint32_t) { run_a_few_frames(ctx, pc); }

struct Install {
    Install() {
        static const PsxBiosBackend backend = {
            psx_openbios_backend.image,   run_a_few_frames, run_call, nullptr, 0, nullptr, 0,
            psx_openbios_backend.is_entry};
        psx_bios_registry_seeded_count(); // the built-in table first, then ours in its place
        for (int i = 0; i < psx_bios_registry_count; ++i)
            if (psx_bios_registry[i] == &psx_openbios_backend) psx_bios_registry[i] = &backend;
    }
} s_install;

} // namespace
