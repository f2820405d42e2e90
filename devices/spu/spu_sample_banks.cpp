// Mod sample banks: owned copies of ADPCM data that a hardware voice plays instead of
// sound RAM for one key on, and that private voices play from. A bank is never
// replaced while registered, so a voice never reads freed memory mid-block.
#include <cstring>
#include <memory>
#include <new>

#include "devices/spu/spu_internal.h"

namespace psx::spu {
namespace {

struct Banks {
    std::unique_ptr<uint8_t[]> data[kBanks];
    uint32_t epoch = 0;
};
Banks s_banks;

} // namespace

void banks_reset() {
    for (uint32_t b = 0; b < kBanks; ++b) {
        s_banks.data[b].reset();
        g_spu.bank_data[b] = nullptr;
        g_spu.bank_len[b] = 0;
    }
    // Never 0, so a mod that remembers 0 as "not registered yet" always registers.
    if (++s_banks.epoch == 0) s_banks.epoch = 1;
}

} // namespace psx::spu

using psx::spu::g_spu;
namespace spu = psx::spu;

extern "C" {

int spu_register_sample_bank(uint32_t bank, const void* data, uint32_t length) {
    if (bank == 0 || bank >= spu::kBanks || !data) return 0;
    if (length == 0 || length > spu::kRamBytes || length % 16 != 0) return 0;
    if (g_spu.bank_data[bank])
        return g_spu.bank_len[bank] == length && std::memcmp(g_spu.bank_data[bank], data, length) == 0 ? 1 : 0;
    std::unique_ptr<uint8_t[]> copy(new (std::nothrow) uint8_t[length]);
    if (!copy) return 0;
    std::memcpy(copy.get(), data, length);
    g_spu.bank_data[bank] = copy.get();
    g_spu.bank_len[bank] = length;
    spu::s_banks.data[bank] = std::move(copy);
    return 1;
}

int spu_bind_next_voice_bank(uint32_t voice, uint32_t bank) {
    if (voice >= (uint32_t)spu::kHwVoices || bank >= spu::kBanks) return 0;
    if (bank != 0 && !g_spu.bank_data[bank]) return 0;
    g_spu.voice[voice].next_bank = bank;
    return 1;
}

uint32_t spu_sample_bank_epoch(void) { return spu::s_banks.epoch; }

} // extern "C"
