// A build step's program, not a test: runs each PS-X EXE named on its command line through
// the predecoded interpreter, as the benchmarks do, once plain and once with precise
// geometry on (the interpreter's run has a form for each), so that the instrumented copy of
// the interpreter it links records which of its paths real programs take.
#include <cstdio>
#include <string>

#include "machine/cpu/cpu_state.h"
#include "machine/cpu/interpreter/predecode.h"
#include "machine/gte/pgxp_queries.h"
#include "support/test_bios_backend.h"

int main(int argc, char** argv) {
    psx::predecode_set_enabled(true);
    CPUState ctx;
    for (int pgxp = 0; pgxp < 2; ++pgxp) {
        for (int i = 1; i < argc; ++i) {
            vdz_test::reset_machine(&ctx);
            vdz_test::LoadedExe exe;
            const std::string error = vdz_test::load_psx_exe(argv[i], &exe);
            if (!error.empty()) {
                std::fprintf(stderr, "interpreter_training: %s: %s\n", argv[i], error.c_str());
                return 1;
            }
            pgxp_set_enabled(pgxp);
            vdz_test::run_guest(&ctx, exe.entry);
            pgxp_set_enabled(0);
            if (ctx.pc != 0 && ctx.pc != vdz_test::kGuestReturnAddress) {
                std::fprintf(stderr, "interpreter_training: %s stopped at %08x\n", argv[i], ctx.pc);
                return 1;
            }
        }
    }
    return 0;
}
