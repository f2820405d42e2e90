#include "codegen/bios/openbios_backend.h"

#include <cstring>

#include "codegen/bios/bios_module_abi.h"
#include "codegen/bios/openbios_layout.h"
#include "machine/cpu/dispatch/dirty_ram_dispatch.h"
#include "machine/kernel/bios_hle.h"
#include "machine/kernel/scheduler.h"
#include "machine/kernel/syscalls.h"
#include "machine/memory/bus.h"
#include "machine/memory/dirty_pages.h"
#include "machine/memory/guest_tty.h"
#include "machine/memory/le_bytes.h"

namespace psx::openbios {
extern const uint8_t kImage[kImageSize];
} // namespace psx::openbios

namespace {

using namespace psx::openbios;

static_assert(kImageSize == PSX_BIOS_SIZE, "OpenBIOS must fill the ROM exactly");

constexpr uint32_t kRomPhys = 0x1FC00000u;
constexpr uint32_t kSideloadHeader = 0x8000F800u; // kernel.h K_SIDELOAD_HEADER
constexpr uint32_t kHeapEnd = 0x8000F800u;        // kernel.h K_HEAP_END
constexpr uint32_t kExeHeaderSize = 2048;
constexpr uint32_t kSrBev = 0x00400000u;

uint32_t phys(uint32_t a) { return a & 0x1FFFFFFFu; }

// The reset code of the ROM (reset.S), carried out natively: memory control, the low
// kernel words cleared, the kernel copied to RAM, its BSS, boot stack and heap cleared.
void reset(CPUState* ctx) {
    ctx->cop0[PSX_COP0_SR] = kSrBev;
    ctx->cop0[PSX_COP0_CAUSE] = 0;
    static const uint32_t kMemoryControl[][2] = {
        {0x1F801000u, 0x1F000000u}, {0x1F801004u, 0x1F802000u}, {0x1F801008u, 0x0013243Fu}, {0x1F80100Cu, 0x00003022u},
        {0x1F801010u, 0x0013243Fu}, {0x1F801014u, 0x200931E1u}, {0x1F801018u, 0x00020843u}, {0x1F80101Cu, 0x00070777u},
        {0x1F801020u, 0x00031125u}, {0x1F801060u, 0x00000B88u}, {0xFFFE0130u, 0x0001E988u}};
    for (const auto& w : kMemoryControl) ctx->write_word(w[0], w[1]);
    for (uint32_t a = 0x80000000u; a < 0x80000500u; a += 4) psx_host_write_word(a, 0);
    for (uint32_t a = kKernelStart; a < kKernelDataEnd; a += 4)
        psx_host_write_word(a, psx::le::get32(&kImage[kKernelRomOffset + (a - kKernelStart)]));
    for (uint32_t a = kKernelBssStart; a < kHeapEnd; a += 4) psx_host_write_word(a, 0);
    // The kernel's code and the stubs it writes to low RAM run interpreted.
    dirty_ram_mark_executable_range(0x80000000u, 0x100u);
    dirty_ram_mark_executable_range(kKernelStart, kKernelDataEnd - kKernelStart);
    ctx->gpr[29] = kKernelStackTop;
    ctx->pc = kKernelMain;
}

// Runs one entry natively when this backend has native code for it. False: interpret.
bool native_entry(CPUState* ctx, uint32_t pc) {
    const uint32_t p = phys(pc);
    if (p >= kRomPhys && p < kRomPhys + PSX_BIOS_SIZE) {
        if (p != phys(kResetEntry)) return false; // nothing else of the ROM is entered
        reset(ctx);
        return true;
    }
    if (p == phys(kTtyOut)) {
        psx_guest_tty_putchar((int)(ctx->gpr[4] & 0xFFu));
        ctx->pc = ctx->gpr[31];
        return true;
    }
    if (g_psx_bios_hle_hook) {
        const bool table = p == 0xA0u || p == 0xB0u || p == 0xC0u;
        if ((table || p == phys(kShellEntry)) && g_psx_bios_hle_hook(ctx, table ? p : pc)) {
            ctx->pc = ctx->gpr[31];
            return true;
        }
    }
    return false;
}

void run(CPUState* ctx, uint32_t pc, uint32_t ret) {
    for (;;) {
        if (pc == ret) return;
        if (phys(pc) == phys(kHalt)) psx_bios_halt_wait(); // nothing can end the wait there
        ctx->pc = 0;
        if (!native_entry(ctx, pc) && !dirty_ram_dispatch(ctx, pc, ret)) psx_unknown_dispatch(ctx, pc, phys(pc));
        if (ctx->pc == 0) return;
        pc = ctx->pc;
    }
}

// An exception handler entered at the vector runs until it resumes the interrupted code;
// anything else until it returns to the run loop (address 0).
uint32_t return_pc(const CPUState& ctx, uint32_t pc) {
    if (phys(pc) != 0x80u) return 0;
    const uint32_t code = (ctx.cop0[PSX_COP0_CAUSE] >> 2) & 31u;
    return ctx.cop0[PSX_COP0_EPC] + ((code == 8u || code == 9u) ? 4u : 0u);
}

void dispatch(CPUState* ctx, uint32_t pc) { run(ctx, pc, return_pc(*ctx, pc)); }

void dispatch_call(CPUState* ctx, uint32_t pc, uint32_t return_to) {
    run(ctx, pc, return_to);
    if (ctx->pc == return_to) ctx->pc = 0;
}

// Everything run() does of its own before the dirty-RAM dispatch: the halt, the ROM, the
// TTY and the entries the BIOS HLE hook may take.
int plain_call(uint32_t pc) {
    const uint32_t p = phys(pc);
    if (p == phys(kHalt) || (p >= kRomPhys && p < kRomPhys + PSX_BIOS_SIZE) || p == phys(kTtyOut)) return 0;
    if (g_psx_bios_hle_hook && (p == 0xA0u || p == 0xB0u || p == 0xC0u || p == phys(kShellEntry))) return 0;
    return 1;
}

int is_entry(uint32_t pc) { return phys(pc) == phys(kResetEntry) || phys(pc) == phys(kTtyOut); }

const PsxBiosImageInfo kInfo = {
    phys(kKernelStart),
    phys(kKernelDataEnd),
    kKernelRomOffset,
    phys(kShellEntry),
    kDeliverEventRet,
    kImageSize,
    kImageCrc32,
    kImageWordSum,
    kImageSha256,
    "OpenBIOS",
    1,
};

} // namespace

extern "C" {
const PsxBiosBackend psx_openbios_backend = {&kInfo, dispatch, dispatch_call, nullptr, 0, nullptr, 0, is_entry};
const uint32_t psx_openbios_version = 1;
}

namespace {
const bool s_plain_call_told = [] {
    psx_bios_set_plain_call(&psx_openbios_backend, plain_call);
    return true;
}();
} // namespace

namespace psx::openbios {

const uint8_t* image() { return kImage; }

std::string sideload_exe(const uint8_t* file, size_t size) {
    if (!file || size < kExeHeaderSize + 4) return "file too small for a PS-X EXE";
    if (std::memcmp(file, "PS-X EXE", 8) != 0) return "not a PS-X EXE";
    const uint32_t load = psx::le::get32(file + 0x18);
    const uint32_t len = psx::le::get32(file + 0x1C);
    if (len > size - kExeHeaderSize) return "image larger than the file";
    if ((load & 3u) || phys(load) < 0x10000u || phys(load) >= g_psx_ram_size || len > g_psx_ram_size - phys(load))
        return "image outside user RAM";
    std::memcpy(g_psx_ram + phys(kSideloadHeader), file, kExeHeaderSize);
    std::memcpy(g_psx_ram + phys(load), file + kExeHeaderSize, len);
    dirty_ram_mark_executable_range(load, len);
    // Compiled code checked against what was there before is checked again.
    dirty_ram_note_host_block(kSideloadHeader, kExeHeaderSize);
    dirty_ram_note_host_block(load, len);
    return "";
}

} // namespace psx::openbios
