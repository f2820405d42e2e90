// The container's checks that need nothing of the live machine but a description of it:
// the header check and the section walk. The loader fills the description from the run;
// the fuzz target fills it by hand.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "savestate/container/boot_state_format.h"

namespace psx::boot_state {

// What the running machine expects of a state's header.
struct HeaderExpectation {
    uint32_t bios_checksum = 0;
    uint32_t entry_token = 0;
    uint32_t codegen_hash = 0;
    uint32_t cookie_without_mods = 0; // the profile cookie less its mod-provider part
    uint32_t mod_cookie = 0;          // the active mod providers' part
    bool ram_8mib = false;
    int (*mod_cookie_matches)(uint32_t cookie) = nullptr;
};

// The header check; message (when given) receives the comma list, emptied first.
bool check_header(const uint8_t* data, size_t size, const HeaderExpectation& expect, char* message,
                  size_t message_size);

// What the running machine expects of the sections.
struct RunProfile {
    uint32_t ram_bytes = 0;
    uint32_t gpu_bytes = 0;
    uint32_t spu_ram_bytes = 0;
    uint32_t cdrom_bytes = 0;
    uint32_t dma_bytes = 0;
    uint32_t memory_control_bytes = 0;
    uint64_t mod_memory_bytes = 0; // 0: section 17 neither required nor expected
    uint32_t dma_source_bytes = 0;
    int (*sio_shape_ok)(uint32_t length) = nullptr;
    bool cycle_scaled = false;    // section 19 required
    bool mod_records_required = false;
    bool raster = false, gpu_service = false, timer_source = false, dma_source = false;
};

struct Section {
    const uint8_t* data = nullptr;
    uint64_t size = 0;
    bool present = false;
};

// Every known section of a walked state; payloads point into the container or into an
// inflated block owned here.
struct WalkedState {
    Header header{};
    Section sections[kLastKnownId + 1];
    std::unique_ptr<uint8_t[]> inflated[kLastKnownId + 1];
    double inflate_ms = 0;
};

// Whether a payload of this size can be section id in this run.
bool section_shape_ok(uint32_t id, uint64_t size, const RunProfile& run);

// Size bounds, the section walk, the presence rules and the comparison profile. Prints the
// profile line where it fails there; the caller prints the generic refusal.
bool walk_sections(const uint8_t* data, size_t size, const RunProfile& run, WalkedState& out);

// The raster records' field rules (section 27); prints the fraction line on that fault.
// The GPU model's two records mean something only while that model runs: without it they
// are its idle (zero) records and neither checked nor applied.
bool raster_records_ok(const uint8_t* data, uint64_t size, bool gpu_model_records);

} // namespace psx::boot_state
