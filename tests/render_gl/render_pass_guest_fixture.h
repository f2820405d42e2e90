// The machine that render-transaction tests run their guest program on, with the GL side
// faked. Test code only.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "machine/cpu/cpu_state.h"
#include "machine/cpu/dispatch/dirty_ram_dispatch.h"
#include "render_gl/passes/render_transaction.h"
#include "support/render_pass_gl_fake.h"
#include "support/test_bios_backend.h"

namespace vdz_test {

// Resets the machine, loads the guest program (its entry into *entry), installs the fake
// GL side and makes the checkpoint's buffers (the hash covers them once they exist).
inline void start_render_pass_machine(CPUState* ctx, uint32_t* entry, const char* program = "render_pass_guest.exe") {
    reset_machine(ctx);
    LoadedExe exe;
    ASSERT_EQ(load_psx_exe(std::string(VDZ_GUEST_DIR) + "/" + program, &exe), "");
    *entry = exe.entry;
    install_fake_render_pass_gl();
    render_pass_reset_session();
    ASSERT_EQ(psx::gl::checkpoint_save(ctx, 0), 1);
    psx::gl::checkpoint_restore(ctx);
}

// Runs the guest from entry to its return, as the interpreter a plugin's callback calls:
// plain code, so an escape skips nothing.
inline void run_render_pass_guest(CPUState* ctx, uint32_t entry) {
    const uint32_t ret = kGuestReturnAddress;
    uint32_t pc = entry;
    ctx->gpr[31] = ret;
    for (int guard = 0; guard < 100000 && pc != ret; ++guard) {
        ctx->pc = 0;
        if (!dirty_ram_dispatch(ctx, pc, ret) || ctx->pc == 0) break;
        pc = ctx->pc;
    }
}

} // namespace vdz_test
