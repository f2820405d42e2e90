/*
 * Drives the guest's I/O registers through the bus's word, half and byte accessors and checks what
 * each width and byte lane does to them. The fixture attaches the console devices and clears the
 * interrupt registers before every test. The access, open-bus, acknowledge and trace counters are
 * globals it does not reset, so the tests take a reading first and compare the difference.
 */
#include <gtest/gtest.h>

#include "devices/console_devices.h"
#include "machine/cpu/cpu_state.h"
#include "machine/kernel/interrupt_check.h"
#include "machine/memory/bus.h"
#include "machine/memory/io_dispatch.h"
#include "machine/seams/render.h"
#include "render_gl/passes/render_transaction.h"

namespace {

class IoDispatchTest : public ::testing::Test {
  protected:
    void SetUp() override {
        psx::console_devices_attach();
        i_stat = 0;
        i_mask = 0;
        psx_irq_set_cause_ptr(nullptr);
    }
    // The cause test registers the address of a local variable, so the pointer must be dropped
    // before a later test touches the interrupt registers.
    void TearDown() override { psx_irq_set_cause_ptr(nullptr); }
};

// A 0 bit written to I_STAT clears that line and a 1 keeps it; lanes outside the access count as
// ones. Byte 0 at 0x1F801071 thus gives 0x7FF & 0xFFFF00FF = 0x0FF.
TEST_F(IoDispatchTest, IStatAcknowledgeByWidthAndLane) {
    struct Case {
        const char* what;
        int width;
        uint32_t addr, value, before, after;
    } cases[] = {
        {"half clears bit 0 only", 16, 0x1F801070, 0xFFFE, 0x7FF, 0x7FE},
        {"byte 0 to lane 1 clears 8-10", 8, 0x1F801071, 0x00, 0x7FF, 0x0FF},
        {"word of ones keeps everything", 32, 0x1F801070, 0xFFFFFFFF, 0x7FF, 0x7FF},
        {"word clears what is written 0", 32, 0x1F801070, 0x00000404, 0x7FF, 0x404},
        {"half to the upper lane keeps the low bits", 16, 0x1F801072, 0, 0x7FF, 0x7FF},
    };
    for (const auto& c : cases) {
        i_stat = c.before;
        uint64_t acks = g_vblank_ack_count;
        if (c.width == 32) psx_write_word(c.addr, c.value);
        if (c.width == 16) psx_write_half(c.addr, c.value);
        if (c.width == 8) psx_write_byte(c.addr, c.value);
        EXPECT_EQ(i_stat, c.after) << c.what;
        // An acknowledge counts only when bit 0 goes from 1 to 0, which happens in the first and
        // fourth cases.
        EXPECT_EQ(g_vblank_ack_count, acks + ((c.before & 1) && !(c.after & 1) ? 1 : 0)) << c.what;
    }
}

TEST_F(IoDispatchTest, IMaskWritesAreMaskedAndTraced) {
    uint32_t index0 = 0, total0 = 0;
    memory_get_imask_trace(&index0, &total0);
    psx_write_word(0x1F801074, 0xFFFFFFFF);
    EXPECT_EQ(i_mask, 0x7FFu);
    EXPECT_EQ(psx_read_word(0x1F801074), 0x7FFu);
    psx_write_half(0x1F801076, 0x0000); // only bits 16-31, which the mask drops
    EXPECT_EQ(i_mask, 0x7FFu);
    // Replaces bits 0-7 alone: 0x7FF becomes 0x700. Unlike I_STAT, a written 0 is stored, not used
    // to acknowledge.
    psx_write_byte(0x1F801074, 0x00);
    EXPECT_EQ(i_mask, 0x700u);
    uint32_t index = 0, total = 0;
    const PsxImaskTraceRecord* ring = memory_get_imask_trace(&index, &total);
    // The half write that changed nothing is traced too, hence three records.
    ASSERT_EQ(total, total0 + 3);
    // index is the slot after the newest record. Adding the ring size before the modulo makes
    // index 0 step back to the last slot instead of below zero.
    const PsxImaskTraceRecord& last = ring[(index + PSX_IMASK_TRACE_SIZE - 1) % PSX_IMASK_TRACE_SIZE];
    EXPECT_EQ(last.old_mask, 0x7FFu);
    EXPECT_EQ(last.new_mask, 0x700u);
    EXPECT_EQ(last.width_bits, 8);
    EXPECT_EQ(last.bit7_cleared, 1);
}

TEST_F(IoDispatchTest, CauseFollowsPendingAndEnabledLines) {
    uint32_t cause = 0;
    psx_irq_set_cause_ptr(&cause);
    i_stat = 0x1;
    psx_write_word(0x1F801074, 0x1);
    EXPECT_EQ(cause & 0x400u, 0x400u);
    // Clears the pending bit while the mask stays 1, so the cause bit must drop on an I_STAT write
    // as well as rise on a mask write.
    psx_write_half(0x1F801070, 0xFFFE);
    EXPECT_EQ(cause & 0x400u, 0u);
}

TEST_F(IoDispatchTest, WidthSpecificRoutingAndOpenBus) {
    uint64_t open = g_io_openbus_reads;
    EXPECT_EQ(psx_read_half(0x1F801814), 0u); // GPUSTAT is word-only
    EXPECT_EQ(g_io_openbus_reads, open + 1);
    // The same address read as a word reaches the GPU, so the open-bus count stays put.
    EXPECT_NE(psx_read_word(0x1F801814), 0u);
    EXPECT_EQ(g_io_openbus_reads, open + 1);

    // The SIO word register answers byte reads at any of its lanes with its low byte.
    EXPECT_EQ(psx_read_byte(0x1F801045), psx_read_word(0x1F801044) & 0xFFu);

    uint64_t silent = g_io_openbus_reads;
    psx_read_word(0x1F802041);
    psx_read_byte(0x1F802041);
    EXPECT_EQ(g_io_openbus_reads, silent); // expansion 2 is silent for words and bytes
    psx_read_half(0x1F802040);
    EXPECT_EQ(g_io_openbus_reads, silent + 1);

    uint64_t wopen = g_io_openbus_writes;
    psx_write_byte(0x1F801C00, 1); // SPU takes no bytes
    EXPECT_EQ(g_io_openbus_writes, wopen + 1);
}

// Each narrow write replaces its own lanes and keeps the rest: 0x11223344, then 0xAABB3344, then
// 0xAABB33CC.
TEST_F(IoDispatchTest, MemoryControlLanesMerge) {
    psx_write_word(0x1F801008, 0x11223344);
    psx_write_half(0x1F80100A, 0xAABB);
    psx_write_byte(0x1F801008, 0xCC);
    EXPECT_EQ(psx_read_word(0x1F801008), 0xAABB33CCu);
    EXPECT_EQ(psx_read_half(0x1F80100A), 0xAABBu);
    EXPECT_EQ(psx_read_byte(0x1F801009), 0x33u);
    psx_write_half(0x1F801062, 0x0001);
    // Only the upper half is compared, because the test never sets the lower one.
    EXPECT_EQ(g_psx_ram_size_reg & 0xFFFF0000u, 0x00010000u);
}

TEST_F(IoDispatchTest, DmaRegistersTakeLaneWrites) {
    psx_write_word(0x1F8010F0, 0x07654321);
    // Lane 1 holds 0x43, so 0x07654321 becomes 0x07650021.
    psx_write_byte(0x1F8010F1, 0x00);
    EXPECT_EQ(psx_read_word(0x1F8010F0), 0x07650021u);
    EXPECT_EQ(psx_read_half(0x1F8010F2), 0x0765u);
}

TEST_F(IoDispatchTest, AllowedMmioReadsAreCounted) {
    uint64_t count = g_mmio_access_count;
    psx_read_word(0x1F801070);
    EXPECT_EQ(g_mmio_access_count, count + 1);
}

// During a render pass a read of a device the checkpoint cannot restore answers 0, is
// not counted as an access and is recorded; the interrupt and DMA registers read as always.
TEST_F(IoDispatchTest, RenderPassReadGate) {
    const struct {
        const char* name;
        bool pass;
        uint32_t addr, width, value;
        bool refused;
    } cases[] = {
        {"no pass: CD-ROM status read as always", false, 0x1F801800u, 1, 0x5, false},
        {"pass allows I_STAT", true, 0x1F801070u, 4, 0x5, false},
        {"pass allows DMA registers", true, 0x1F8010F0u, 4, 0x07654321, false},
        {"pass refuses the CD-ROM status", true, 0x1F801800u, 1, 0, true},
        {"pass refuses a byte of the serial port", true, 0x1F801044u, 1, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        render_pass_reset_session();
        i_stat = 0x5;
        i_mask = 0x3;
        psx_write_word(0x1F8010F0, 0x07654321);
        // Taken after the DMA write above, so that only the read under test can move it.
        const uint64_t count = g_mmio_access_count;
        g_psx_render_pass_active = c.pass ? 1 : 0;
        const uint32_t v = c.width == 4 ? psx_read_word(c.addr) : psx_read_byte(c.addr);
        g_psx_render_pass_active = 0;
        // The CD-ROM status outside a pass is the one value not compared; that case checks only
        // that the read was counted and not refused.
        if (c.refused || c.width == 4) {
            EXPECT_EQ(v, c.value);
        }
        EXPECT_EQ(g_mmio_access_count - count, c.refused ? 0u : 1u);
        RenderPassStats st{};
        render_pass_get_stats(&st);
        EXPECT_EQ(st.device_reads, c.refused ? 1u : 0u);
        EXPECT_EQ(st.last_device_read, c.refused ? c.addr : 0u);
        EXPECT_EQ(st.last_device_read_width, c.refused ? c.width : 0u);
    }
    render_pass_reset_session();
}

} // namespace
