// The machine-state container's checks that run before anything is applied: the header
// check, the section walk (framing, inflation, the comparison profile, size and presence
// rules), the raster record rules and the PC peek, on mutations of a real state (the seed
// seeds/boot_state_gpu_frame.pst is a compressed save of the machine after the gpu_frame
// guest program ran). The run described below is the one that saved the seed, so
// mutations reach past the size rules. An accepted walk must hand out only payloads that
// lie wholly inside the input or inside a block it inflated.
#include <cstdint>
#include <cstdlib>

#include "savestate/container/boot_state.h"
#include "savestate/container/boot_state_walk.h"

namespace {

using namespace psx::boot_state;

int sio_size_ok(uint32_t n) { return n == 553 || n == 549; }
int no_mod_providers(uint32_t cookie) { return cookie == 0; }

RunProfile seed_run() {
    RunProfile r;
    r.ram_bytes = 2u << 20;
    r.gpu_bytes = 296;
    r.spu_ram_bytes = 512u << 10;
    r.cdrom_bytes = 23770;
    r.dma_bytes = 271;
    r.memory_control_bytes = 72;
    r.sio_shape_ok = sio_size_ok;
    return r;
}

HeaderExpectation seed_header() {
    HeaderExpectation e;
    e.bios_checksum = 0x1BADB002u;
    e.entry_token = 0x80010000u ^ 0x5EED;
    e.codegen_hash = 0x976CEF21u;
    e.cookie_without_mods = kBuildIdentityWord;
    e.mod_cookie_matches = no_mod_providers;
    return e;
}

volatile uint8_t g_sink;

void touch(const uint8_t* p, uint64_t n) {
    uint8_t x = 0;
    for (uint64_t i = 0; i < n; ++i) x ^= p[i];
    g_sink = x;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const HeaderExpectation header = seed_header();
    char message[256], small[8];
    const bool header_ok = check_header(data, size, header, message, sizeof message);
    if (check_header(data, size, header, small, sizeof small) != header_ok) std::abort();
    if (check_header(data, size, header, nullptr, 0) != header_ok) std::abort();

    for (int variant = 0; variant < 2; ++variant) {
        RunProfile run = seed_run();
        run.raster = variant == 1; // a run with the raster model takes the mutated raster sections
        WalkedState st;
        if (!walk_sections(data, size, run, st)) continue;
        for (uint32_t id = 1; id <= kLastKnownId; ++id) {
            const Section& s = st.sections[id];
            if (!s.present) continue;
            if (s.size && !s.data) std::abort();
            touch(s.data, s.size);
        }
        if (st.sections[kRaster].present)
            (void)raster_records_ok(st.sections[kRaster].data, st.sections[kRaster].size, false);
    }
    uint32_t pc = 0;
    (void)boot_state_peek_cpu_pc_buffer(data, size, &pc);
    return 0;
}
