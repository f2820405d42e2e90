// The one capture observation's state, shared by its samples (route_observer.cpp) and its
// per-boundary records (route_observer_boundary.cpp). Emulator thread only.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "machine/core/checksums.h"

namespace psx::savestate::route {

// A controller sample as the chains hash it: button word (little-endian), four stick bytes,
// the Analog (mode) button.
struct ControllerSample {
    uint8_t bytes[7];
};

struct Observer {
    bool observing = false;
    bool started_once = false;
    std::string dir;
    uint32_t end = 0;      // E
    uint32_t tail = 0;     // T
    uint32_t every = 300;  // checkpoint interval
    std::vector<uint32_t> watches;
    bool terminal_return = false;
    bool cpu_state = false, video_state = false;
    uint32_t sio_next = 0; // the serial-port trace's next sequence number to write

    uint32_t n = 0;
    bool pending = false;
    uint16_t pending_word = 0;
    bool port2_pending = false;
    uint16_t port2_word = 0;
    bool first_non_neutral_logged = false;
    uint32_t resumed_inputs = 0;
    bool resumed = false;
    uint64_t terminal_frame = 0;

    bool dualshock = false, two_pad = false, full_audit = false;
    bool port2_neutral = false; // PSX_INPUT_ROUTE_PORT2 is "dualshock-neutral"
    ControllerSample expected{};
    uint8_t guest_analog = 0;
    // Full-audit bookkeeping.
    uint32_t noted_source = 0; // 0: none noted
    uint32_t rows = 0;
    uint64_t boot_boundary = 0;
    bool boot_taken = false;
    uint64_t last_row_runtime = 0;
    uint64_t first_delivery_end = 0, last_delivery_end = 0;
    uint32_t full_frames = 0, tail_frames = 0;
    ControllerSample row_p1{}, row_p2{};

    PsxSha256Ctx supplied{}, applied{}, expected_chain{}, full_chain{}, tail_chain{}, rows_chain{};
    PsxSha256Ctx port2_supplied{}, port2_applied{};

    std::FILE* checkpoints = nullptr;
    std::FILE* cpu_file = nullptr;
    std::FILE* video_file = nullptr;
    std::FILE* watch_file = nullptr;
    std::FILE* rows_file = nullptr;
    std::FILE* sio_file = nullptr;
};

Observer& observer();

// Prints "input route observation failed: <what>" and ends the process with status 3.
[[noreturn]] void observation_failed(const char* what);
// The digest of a chain so far; the chain runs on.
std::string chain_hex(const PsxSha256Ctx& chain);
// The closing fields of checkpoint, input-end and completion records.
std::string closing_fields();
// The serial-port trace: where it stands now, the entries since the last boundary, and the
// drive, DMA and device histories written at completion.
uint32_t sio_trace_position();
void write_sio_trace(Observer& o, uint32_t frame);
void dump_histories();

} // namespace psx::savestate::route
