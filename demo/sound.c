/* Voice 0 plays the looping ADPCM sample: the sample goes to sound RAM by DMA channel 4,
 * then the voice is set up and keyed on. CD audio is let into the SPU but kept out of
 * the mix, so the voice is what the output carries. */
#include "demo.h"

#define SPU(off) REG16(0x1F801C00u + (off))
#define SPUCNT SPU(0x1AA)
#define SPUSTAT SPU(0x1AE)

static int wait_stat(uint16_t mask, uint16_t want) {
    for (uint32_t i = 0; i < 200000u; ++i)
        if ((SPUSTAT & mask) == want) return 1;
    return 0;
}

int sound_start_voice(void) {
    int ok = 1;
    SPUCNT = 0xC000; /* on, unmuted, transfers stopped */
    ok &= wait_stat(0x3F, 0x00);
    SPU(0x180) = 0x3FFF; /* main volume */
    SPU(0x182) = 0x3FFF;
    SPU(0x1B0) = 0; /* CD audio volume: out of the mix */
    SPU(0x1B2) = 0;
    SPU(0x1AC) = 0x0004; /* transfer control: normal */
    SPU(0x1A6) = (uint16_t)(DEMO_SPU_ADDR / 8);
    SPUCNT = 0xC000 | (2u << 4); /* DMA write */
    ok &= wait_stat(0x30, 0x20);
    DPCR |= 0x80000u; /* channel 4 on */
    MADR(4) = (uint32_t)demo_voice_sample;
    BCR(4) = ((demo_voice_sample_bytes / 16u) << 16) | 4u; /* 16-byte blocks */
    CHCR(4) = 0x01000201u;
    for (uint32_t i = 0; i < 200000u && (CHCR(4) & 0x01000000u); ++i) {}
    ok &= !(CHCR(4) & 0x01000000u);
    SPUCNT = 0xC000 | 0x0001; /* transfers stopped, CD audio in */

    SPU(0x00) = 0x3FFF; /* voice 0 volume */
    SPU(0x02) = 0x3FFF;
    SPU(0x04) = 0x1000; /* 44100 Hz */
    SPU(0x06) = (uint16_t)(DEMO_SPU_ADDR / 8);
    SPU(0x08) = 0x000F; /* fastest attack, sustain level at the top */
    SPU(0x0A) = 0x1FC0; /* sustain holds */
    SPU(0x188) = 1;     /* key on */
    SPU(0x18A) = 0;
    return ok;
}
