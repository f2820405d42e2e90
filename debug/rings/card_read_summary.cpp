#include <cstring>

#include "debug/rings/card_probes.h"
#include "machine/clock/guest_clock.h"

namespace {

constexpr int kEntries = PSX_CARD_READ_SUMMARY_ENTRIES;
PsxCardReadSummary s_entries[kEntries];
int s_count = 0;
uint64_t s_seq = 0;

} // namespace

extern "C" {

void card_read_summary_record(uint32_t slot, uint8_t command, uint16_t sector, uint8_t checksum, uint8_t data_idx,
                              const uint8_t* data) {
    // The first reads are the ones that tell where the game looks; later ones wait for a reset.
    if (s_count >= kEntries) return;
    PsxCardReadSummary& e = s_entries[s_count++];
    e = PsxCardReadSummary{};
    e.seq = s_seq++;
    e.cyc = psx_get_cycle_count();
    e.current_func = g_debug_current_func_addr;
    e.last_store_pc = g_debug_last_store_pc;
    e.sector = sector;
    e.slot = static_cast<uint8_t>(slot);
    e.cmd = command;
    e.checksum = checksum;
    e.data_idx = data_idx;
    if (data) std::memcpy(e.data_peek, data, sizeof e.data_peek);
}

void card_read_summary_set_dest(uint32_t guest_addr) {
    if (s_count > 0) s_entries[s_count - 1].dest_ram = guest_addr;
}

int card_read_summary_get(const PsxCardReadSummary** entries) {
    if (entries) *entries = s_entries;
    return s_count;
}

void card_read_summary_reset(void) {
    std::memset(s_entries, 0, sizeof s_entries);
    s_count = 0;
    s_seq = 0;
}

} // extern "C"
