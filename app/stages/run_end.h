// The guest run and the end of the process: a netplay match's start barrier, the run
// until the top-level dispatch returns, then the normal end (exit trace, the runtime's
// orderly shutdown, renderers and windows) or the keep-lobby end of a match that goes
// back to its lobby. Both end with status 0.
#pragma once

#include <cstdint>
#include <cstdio>

#include "machine/cpu/cpu_state.h"
#include "machine/cpu/trace/fntrace.h"

namespace psx::app {

// Steps E1 to E4; the exit status.
int run_and_end(CPUState& cpu);

// The runtime's orderly shutdown: replays, netplay, rewind, memory cards, the code
// captures, audio, player 1's devices and the debug server. Also the soft exit's.
void shutdown_runtime();

// The presentation's own end, installed by the window stage: the renderers whose contexts
// it made and its windows (normal end), and the same with the menu overlay detached and
// the staging buffers freed (keep-lobby end). Null does nothing.
struct PresentationTeardown {
    void (*shutdown)() = nullptr;
    void (*teardown_keep_lobby)() = nullptr;
};
void set_presentation_teardown(const PresentationTeardown& teardown);

// The exit trace of a run as "psx_zad_exit_trace.json" holds it: the context's final
// registers, the last min(seq, 128) function-trace entries oldest first (ring index =
// sequence number & 0x3FFFFF) and 40 stack words from (sp & ~3) - 64, read through the
// context's word-read callback.
void write_exit_trace(std::FILE* out, const CPUState& cpu, uint64_t seq, const PsxFntraceEntry* ring);

// Installs the runtime shutdown for the front end's soft exit and the netplay soft exit.
void install_runtime_shutdown();
// What the last-run report reads from start-up and the front end (set once, early).
void register_run_report_sources(const char* build);

} // namespace psx::app
