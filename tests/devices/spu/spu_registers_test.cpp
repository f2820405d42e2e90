// Register reads and writes, transfers, the sound-RAM interrupt and the event ring.
#include <cstring>

#include "spu_fixture.h"

namespace spu_test {
namespace {

using psx::spu::g_spu;
// Bit 9 of I_STAT is the SPU's interrupt line.
constexpr uint32_t kIrq9 = 1u << 9;

// The SPU's own flag, seen in SPUSTAT bit 6, is separate from i_stat. Clearing i_stat does not
// re-arm it; a SPUCNT write with bit 6 clear does. Addresses are in units of 8 bytes, so 0x0200 is
// byte 0x1000.
TEST_F(SpuTest, TransferAddressMatchFiresTheInterruptOncePerAcknowledge) {
    w(0x1A4, 0x0200);
    // The transfer address has to be off the match before the interrupt is enabled, because the
    // SPUCNT write makes the check too.
    w(0x1A6, 0x0100);
    w(0x1AA, kCtrlIrq);
    EXPECT_EQ(i_stat & kIrq9, 0u);

    w(0x1A6, 0x0200);
    EXPECT_EQ(i_stat & kIrq9, kIrq9);
    EXPECT_EQ(r(0x1AE) & 0x40, 0x40) << "SPUSTAT shows the flag";
    i_stat = 0;
    w(0x1A6, 0x0200);
    EXPECT_EQ(i_stat & kIrq9, 0u) << "the flag holds until acknowledged";

    w(0x1AA, kCtrlOn); // bit 6 clear: acknowledge
    EXPECT_EQ(r(0x1AE) & 0x40, 0);
    w(0x1A6, 0x0100);
    w(0x1AA, kCtrlIrq);
    w(0x1A6, 0x0200);
    EXPECT_EQ(i_stat & kIrq9, kIrq9);

    const std::vector<SpuEvent> ev = events();
    ASSERT_EQ(count_kind(SPU_EVENT_IRQ), 2u);
    EXPECT_EQ(ev.back().kind, SPU_EVENT_IRQ);
    // 255 lies outside the voice numbers: a transfer address made this match, not a voice.
    EXPECT_EQ(ev.back().v, 255);
    EXPECT_EQ(ev.back().addr, 0x1000u);
    EXPECT_EQ(ev.back().pitch, 0);
}

// The set-up fills unit 0x1FF with four halfwords, at 0xFF8 to 0xFFE. That leaves the transfer
// address on 0x1000, the interrupt unit, without having fired. The one access in touch then has to
// raise the interrupt.
TEST_F(SpuTest, EveryKindOfSoundRamAccessMakesTheInterruptCheck) {
    struct Case {
        const char* name;
        void (*touch)();
    };
    const Case cases[] = {
        {"FIFO write", [] { w(0x1A8, 0x1234); }},        {"DMA write", [] { spu_dma_write(0x12345678); }},
        {"DMA read", [] { (void)spu_dma_read(); }},      {"SPUCNT write", [] { w(0x1AA, kCtrlIrq); }},
        {"IRQ address write", [] { w(0x1A4, 0x0200); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The flag raised by the previous case would block the next interrupt, so the SPU is
        // initialised again and i_stat cleared.
        spu_init();
        i_stat = 0;
        w(0x1A4, 0x0200);
        w(0x1A6, 0x01FF); // 8 bytes below: a halfword there does not reach the unit
        w(0x1AA, kCtrlIrq);
        w(0x1A8, 0);
        w(0x1A8, 0);
        w(0x1A8, 0);
        EXPECT_EQ(i_stat & kIrq9, 0u);
        w(0x1A8, 0); // the last halfword of unit 0x1FF
        EXPECT_EQ(i_stat & kIrq9, 0u);
        // The SPUCNT and address cases write back the values already set, so writing alone
        // triggers the check, not a change of value.
        c.touch();
        EXPECT_EQ(i_stat & kIrq9, kIrq9);
    }
}

TEST_F(SpuTest, AVoiceFetchingTheIrqBlockFiresTheInterrupt) {
    upload(0x1000, cat({block(0, 0, {}), block(0, 0, {})}));
    w(0x1A4, 0x1010 / 8);
    w(0x1A6, 0);
    // Moves the transfer address away from the uploaded blocks, so that only the voice's fetch can
    // match.
    w(0x1AA, kCtrlIrq);
    // Pitch 0x4000 advances four samples a frame. The first block's 28 samples last 7 frames, and
    // the eighth frame needs the block at 0x1010.
    voice(0, 0x1000, 0x4000);
    key_on(1);
    frames(7);
    EXPECT_EQ(i_stat & kIrq9, 0u);
    frames(1);
    EXPECT_EQ(i_stat & kIrq9, kIrq9);
}

TEST_F(SpuTest, DmaWordsLandLittleEndianAndStopAtTheEnd) {
    w(0x1A6, 0x0040);
    spu_dma_write(0x44332211);
    EXPECT_EQ(std::memcmp(spu_get_ram() + 0x200, "\x11\x22\x33\x44", 4), 0);
    // The write moved the transfer address on by 4, so it is set again before reading back.
    w(0x1A6, 0x0040);
    EXPECT_EQ(spu_dma_read(), 0x44332211u);

    w(0x1A6, 0xFFFF); // 0x7FFF8: two words fit, the third wraps to 0
    spu_dma_write(0xAAAAAAAA);
    spu_dma_write(0xBBBBBBBB);
    spu_dma_write(0xCCCCCCCC);
    EXPECT_EQ(ram16(0x7FFFE), (int16_t)0xBBBB);
    EXPECT_EQ(ram16(0), (int16_t)0xCCCC);
    uint8_t buf[8];
    // A read that crosses the end is cut short: 0x80000 - 0x7FFFC leaves 4 bytes. A start outside
    // sound RAM or a null buffer copies nothing.
    EXPECT_EQ(spu_ram_peek(0x7FFFC, buf, 8), 4u);
    EXPECT_EQ(spu_ram_peek(0x80000, buf, 8), 0u);
    EXPECT_EQ(spu_ram_peek(0, nullptr, 8), 0u);
}

TEST_F(SpuTest, ReadsComputeWhatTheRegisterFileDoesNotHold) {
    w(0x1AA, 0x803F);
    frames(1); // the status slot follows SPUCNT at the next block
    EXPECT_EQ(r(0x1AE) & 0x3F, 0x3F);
    EXPECT_EQ(r(0x1AE) & 0x80, 0x80) << "bit 7 mirrors bit 5";
    w(0x180, 0x1234);
    EXPECT_EQ(r(0x180), 0x1234);
    EXPECT_EQ(r(0x1B8), 0x2468) << "current main volume: register x 2";
    // The read must return the level 0x1234 x 2 = 0x2468, not the 0x807F just written.
    w(0x180, 0x8000 | 0x7F); // sweep mode holding
    EXPECT_EQ(r(0x180), 0x2468) << "a sweeping volume reads its level, set by the last fixed value";
    EXPECT_EQ(spu_read(0x1F801E60u), 0u);
    EXPECT_EQ(spu_read(0x1F801FFEu), 0u);
    spu_write(0x1F801E00u, 0x1111);
    EXPECT_EQ(spu_read(0x1F801E00u), 0u) << "the volume window takes no writes";
}

// The position advances 2 bytes a frame in a 0x400 byte buffer: 255 frames give 0x1FE, still in
// the first half, and the next one enters the second half.
TEST_F(SpuTest, CaptureBitOfTheStatusFollowsTheCapturePosition) {
    w(0x1AA, 0x0000); // default model, SPU off: silent, but the captures go on
    frames(255);
    EXPECT_EQ(r(0x1AE) & 0x800, 0);
    frames(1);
    EXPECT_EQ(r(0x1AE) & 0x800, 0x800) << "position 0x200 after 256 frames";
    SpuGlobalState gs;
    spu_get_global_state(&gs);
    EXPECT_EQ(gs.capture_pos, 0x200u);
}

// The ring is allocated at the first event: before it, readers find it empty, and the first
// key-on is recorded as any other.
TEST_F(SpuTest, EventRingIsEmptyBeforeTheFirstEventAndRecordsFromIt) {
    SpuEvent ev[4] = {};
    // A marker value, to show that a read of the empty ring leaves the caller's array alone.
    ev[0].seq = 77;
    EXPECT_EQ(spu_event_total(), 0u);
    EXPECT_EQ(spu_event_get(ev, 4), 0u);
    EXPECT_EQ(ev[0].seq, 77u) << "nothing copied";
    spu_event_reset();
    EXPECT_EQ(spu_event_get(ev, 4), 0u);
    voice(3, 0x2000, 0x0800);
    key_on(1u << 3);
    ASSERT_EQ(spu_event_get(ev, 4), 1u);
    EXPECT_EQ(ev[0].seq, 0u);
    EXPECT_EQ(ev[0].kind, SPU_EVENT_KEYON);
    EXPECT_EQ(ev[0].v, 3);
    EXPECT_EQ(ev[0].pitch, 0x0800);
    EXPECT_EQ(ev[0].addr, 0x2000u);
}

// Events come back oldest first. When fewer are asked for than are held, the newest are returned.
// Keying on a voice that already sounds is recorded as well, which makes three events.
TEST_F(SpuTest, EventRingReturnsNoMoreThanItHolds) {
    voice(0, 0x1000, 0x1000);
    key_on(1);
    key_on(1);
    key_off(1);
    EXPECT_EQ(spu_event_total(), 3u);
    SpuEvent ev[8];
    ASSERT_EQ(spu_event_get(ev, 8), 3u);
    EXPECT_EQ(ev[0].kind, SPU_EVENT_KEYON);
    EXPECT_EQ(ev[0].seq, 0u);
    EXPECT_EQ(ev[0].pitch, 0x1000);
    EXPECT_EQ(ev[0].addr, 0x1000u);
    EXPECT_EQ(ev[0].adsr_lo, kAdsrFastLo);
    EXPECT_EQ(ev[2].kind, SPU_EVENT_KEYOFF);
    ASSERT_EQ(spu_event_get(ev, 1), 1u);
    EXPECT_EQ(ev[0].seq, 2u) << "the newest";
    spu_event_reset();
    EXPECT_EQ(spu_event_total(), 0u);
    EXPECT_EQ(spu_event_get(ev, 8), 0u);
}

TEST_F(SpuTest, SourceModelKeysOnAfterTheSampleAndHonoursTheKeyOffRule) {
    struct Case {
        const char* keyoff_model;
        bool released_at_once;
    };
    for (Case c : {Case{nullptr, false}, Case{"octoshock-1.11.9", true}}) {
        SCOPED_TRACE(c.keyoff_model ? c.keyoff_model : "default");
        setenv("PSX_GPU_DMA_MODEL", "octoshock-2.2.2-bounded-quad", 1);
        if (c.keyoff_model)
            setenv("PSX_SPU_KEYOFF_MODEL", c.keyoff_model, 1);
        else
            unsetenv("PSX_SPU_KEYOFF_MODEL");
        // Both variables are in place before the initialisation, so each pass starts with its own
        // pair of models.
        spu_init();
        w(0x1AA, kCtrlOn);
        voice(0, 0x1000, 0x1000);
        key_on(1);
        EXPECT_EQ(spu_event_total(), 0u) << "pending until the next sample";
        frames(1);
        EXPECT_EQ(count_kind(SPU_EVENT_KEYON), 1u);
        key_off(1); // during the start delay
        frames(1);
        SpuVoiceState st;
        spu_get_voice_state(0, &st);
        // The default rule lets the key off pass without a release while the voice is still in its
        // start delay; the other model releases it immediately.
        EXPECT_EQ(st.env_phase == psx::spu::kRelease, c.released_at_once);
    }
}

TEST_F(SpuTest, DebugGettersReportHalvedAndMaskedValues) {
    w(0x180, 0x2000); // fixed: 0x4000, halved 0x2000
    w(0x182, 0x8000); // sweep mode from level 0
    w(0x1B0, 0x1234);
    w(0x1A4, 0x0200);
    w(0x1A2, 0x0100);
    w(0x0000, 0x8000); // voice 0 left sweeping
    // A voice has 16 register bytes with the right volume at offset 2, hence 0x0012 for voice 1.
    // It shows up as bit 1 of sweep_r_mask.
    w(0x0012, 0x8000); // voice 1 right sweeping
    voice(2, 0x1000, 0x1000);
    key_on(4);
    SpuDebugInfo info;
    spu_debug_info(&info);
    EXPECT_EQ(info.main_l, 0x2000);
    EXPECT_EQ(info.main_r, 0);
    EXPECT_EQ(info.cd_l, 0x1234);
    EXPECT_EQ(info.key_on_count, 1u);
    EXPECT_EQ(info.active_mask, 4u);
    SpuGlobalState gs;
    spu_get_global_state(&gs);
    EXPECT_EQ(gs.irq_addr, 0x1000u);
    EXPECT_EQ(gs.reverb_mbase, 0x800u);
    // No frame has been rendered yet, so the reverb position still equals its base, 0x0100 x 8 =
    // 0x800.
    EXPECT_EQ(gs.reverb_cur, 0x800u);
    EXPECT_EQ(gs.kon, 4u);
    EXPECT_EQ(gs.sweep_l_mask, 1u);
    EXPECT_EQ(gs.sweep_r_mask, 2u);
    EXPECT_EQ(gs.sweep_main, 2u);
    SpuVoiceState st;
    spu_get_voice_state(24, &st);
    EXPECT_EQ(st.active, 0u) << "only hardware voices";
    // Null destinations have to be accepted without a write.
    spu_debug_info(nullptr);
    spu_get_voice_state(0, nullptr);
    spu_get_global_state(nullptr);
}

// Hostile register values must never reach outside sound RAM or a table.
TEST_F(SpuTest, HostileRegisterValuesStayInsideTheArrays) {
    for (const char* model : {"", "octoshock-2.2.2-bounded-quad"}) {
        for (uint16_t value : {0x0000, 0xFFFF, 0x8000, 0x7FFF, 0xFFFE, 0x5555, 0xAAAA, 0x7FFE, 0xC07F}) {
            SCOPED_TRACE(value);
            setenv("PSX_GPU_DMA_MODEL", model, 1);
            spu_init();
            for (uint32_t a = 0; a < 0x400; a += 2)
                if (a != 0x1A8) w(a, value);
            // The sweep above has also written SPUCNT, at times with 0. All its bits are set here
            // so that the voices, noise, reverb and interrupt run on the odd values.
            w(0x1AA, 0xFFFF);
            key_on(0xFFFFFF);
            // 3000 frames take the captures, which wrap every 512 frames, around several times.
            frames(3000);
            for (uint32_t a = 0; a < 0x400; a += 2) (void)r(a);
            key_off(0xFFFFFF);
            frames(100);
            for (int v = 0; v < 24; ++v) {
                EXPECT_LT(g_spu.voice[v].cur_addr, 0x80000u);
                EXPECT_LT(g_spu.voice[v].repeat_addr, 0x80000u);
            }
            EXPECT_LT(g_spu.reverb_cur, 0x80000u);
            EXPECT_LT(g_spu.capture_pos, 0x400u);
            for (const auto& d : g_spu.src) EXPECT_LE(d.avail, 32) << "a decode ring never holds more than 32";
        }
    }
}

} // namespace
} // namespace spu_test
