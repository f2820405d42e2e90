/* Plays an ADPCM tone on the SPU the way a game streams sound: the samples go to sound
 * RAM by DMA channel 4, voice 0 plays them at the base rate, and the sound-RAM interrupt
 * on the loop block paces the program. The handler (spu_tone_irq.S) counts interrupts
 * and re-arms the SPU's flag; the main loop polls SPUSTAT until enough have come.
 * Result: the interrupt count. Extra 0: the DMA channel's final CHCR. */
#include "guest_abi.h"

#define REG(a) (*(volatile uint32_t*)(a))
#define SPU(o) (*(volatile uint16_t*)(0x1F801C00u + (o)))
#define MADR4 REG(0x1F8010C0u)
#define BCR4 REG(0x1F8010C4u)
#define CHCR4 REG(0x1F8010C8u)
#define DPCR REG(0x1F8010F0u)
#define I_STAT REG(0x1F801070u)
#define I_MASK REG(0x1F801074u)

#define TONE_ADDR 0x1000u
#define WANTED_IRQS 6u

extern const unsigned char spu_tone[400];
extern volatile uint32_t spu_irq_count;
void spu_tone_install_handler(void);
void spu_tone_interrupts(uint32_t sr);

uint32_t guest_main(void) {
    uint32_t n;
    SPU(0x1AA) = 0x8000; /* on, muted, no interrupt */
    SPU(0x1A6) = TONE_ADDR / 8;
    DPCR |= 0x00080000u;
    MADR4 = (uint32_t)spu_tone;
    BCR4 = (25u << 16) | 4u; /* 25 blocks of 4 words: 400 bytes */
    CHCR4 = 0x01000201u;
    for (n = 0; n < 100000 && (CHCR4 & 0x01000000u); ++n) {
    }
    guest_out(0, CHCR4);

    SPU(0x00) = 0x3FFF;
    SPU(0x02) = 0x3FFF;
    SPU(0x04) = 0x1000;
    SPU(0x06) = TONE_ADDR / 8;
    SPU(0x08) = 0x00FF;
    SPU(0x0A) = 0x1FC0;
    SPU(0x180) = 0x3FFF;
    SPU(0x182) = 0x3FFF;
    SPU(0x1A4) = TONE_ADDR / 8; /* the loop block */

    spu_tone_install_handler();
    I_STAT = ~0x200u;
    I_MASK = 0x200u;
    SPU(0x1AA) = 0xC040;
    spu_tone_interrupts(0x401);
    SPU(0x188) = 1;

    for (n = 0; n < 20000000 && spu_irq_count < WANTED_IRQS; ++n) (void)SPU(0x1AE);

    spu_tone_interrupts(0);
    I_MASK = 0;
    return spu_irq_count;
}
