/*
 * Exercises two bump arenas in guest memory, a general one at 0x9F000000 and a GPU DMA one at
 * 0x80800000, along with their address mapping, snapshots, hash and render pass rollback. The
 * arenas are global state, so the fixture empties them around each test and the expected addresses
 * count from an empty arena. Guest writes go through the ordinary bus functions, which is how the
 * render pass journal sees them.
 */
#include <gtest/gtest.h>

#include <vector>

#include "machine/memory/bus.h"
#include "machine/memory/mod_arenas.h"
#include "machine/seams/render.h"

namespace {

class ModArenaTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The flag is cleared first because a reset is refused, returning 0, while a render pass
        // is active.
        g_psx_render_pass_active = 0;
        ASSERT_EQ(psx_mod_memory_reset_session(), 1);
    }
    void TearDown() override {
        g_psx_render_pass_active = 0;
        psx_mod_memory_reset_session();
    }
};

TEST_F(ModArenaTest, BumpAllocationWithAlignment) {
    EXPECT_EQ(psx_mod_memory_alloc(16, 0), 0x9F000000u);
    // The 16 bytes already taken put the cursor at 0x10, which rounds up to 0x1000.
    EXPECT_EQ(psx_mod_memory_alloc(1, 4096), 0x9F001000u);
    EXPECT_EQ(psx_mod_memory_alloc(8, 3), 0u);
    EXPECT_EQ(psx_mod_memory_alloc(8, 8192), 0u);
    EXPECT_EQ(psx_mod_memory_alloc(0, 4), 0u);
    // The three refused requests above left the cursor alone: it still stands at 0x1001, just past
    // the one-byte block.
    EXPECT_EQ(psx_mod_memory_alloc(4, 1), 0x9F001001u);
}

TEST_F(ModArenaTest, ArenasFillExactlyToCapacity) {
    EXPECT_EQ(psx_mod_gpu_dma_memory_alloc(PSX_MOD_GPU_DMA_ARENA_SIZE - 1, 1), 0x80800000u);
    EXPECT_EQ(psx_mod_gpu_dma_memory_alloc(1, 1), 0x80800000u + PSX_MOD_GPU_DMA_ARENA_SIZE - 1);
    EXPECT_EQ(psx_mod_gpu_dma_memory_alloc(1, 1), 0u);
    EXPECT_EQ(psx_mod_memory_alloc(PSX_MOD_ARENA_SIZE + 1, 1), 0u);
    // The refused oversize request consumed nothing, so the whole arena is still available.
    EXPECT_EQ(psx_mod_memory_alloc(PSX_MOD_ARENA_SIZE, 1), 0x9F000000u);
}

TEST_F(ModArenaTest, AddressResolutionAndKeys) {
    psx_mod_gpu_dma_memory_alloc(64, 4);
    EXPECT_EQ(psx_mod_gpu_dma_resolve_address(0x80800010), 0x800010u);
    EXPECT_EQ(psx_mod_gpu_dma_resolve_address(0x00800040), 0x40u & 0x1FFFFCu); // past the arena: RAM word
    EXPECT_EQ(psx_mod_gpu_dma_resolve_address(0x80012343), 0x12340u);
    EXPECT_EQ(psx_gpu_packet_key(0x00800010), 0x800010u);
    EXPECT_EQ(psx_gpu_packet_key(0x1F800010), 0x800010u & 0x1FFFFCu); // bits 23-28 not exactly 1
    EXPECT_EQ(psx_mod_gpu_dma_memory_contains(0x80800000, 64), 1);
    // Only the 64 allocated bytes count, not the arena's capacity, so a range one byte longer is
    // outside.
    EXPECT_EQ(psx_mod_gpu_dma_memory_contains(0x80800000, 65), 0);
    EXPECT_EQ(psx_mod_gpu_dma_memory_contains(0x80800000, 0), 0);
}

TEST_F(ModArenaTest, SectionRoundTripAndLayoutChecks) {
    // Empty arenas give 0, not the constant that the formula below would leave for two zero sizes.
    EXPECT_EQ(psx_mod_memory_layout_cookie(), 0u);
    EXPECT_EQ(psx_mod_memory_snapshot_bytes(), 0u);

    psx_mod_memory_alloc(16, 4);
    psx_mod_gpu_dma_memory_alloc(8, 4);
    psx_write_word(0x9F000000, 0x01020304);
    psx_write_word(0x80800004, 0x0A0B0C0D);
    EXPECT_EQ(psx_mod_memory_layout_cookie(), 8u ^ 0x4D4F4402u ^ (16u * 16777619u));
    std::vector<uint8_t> buf(psx_mod_memory_snapshot_bytes());
    // 16 and 8 bytes of arena contents, plus 16 bytes that the section adds.
    ASSERT_EQ(buf.size(), 16u + 16u + 8u);
    psx_mod_memory_snapshot_write(buf.data());

    psx_write_word(0x9F000000, 0);
    ASSERT_EQ(psx_mod_memory_snapshot_validate(buf.data(), buf.size()), 1);
    ASSERT_EQ(psx_mod_memory_snapshot_read(buf.data(), buf.size()), 1);
    EXPECT_EQ(psx_read_word(0x9F000000), 0x01020304u);
    EXPECT_EQ(psx_read_word(0x80800004), 0x0A0B0C0Du);

    // A run whose mods allocated another layout refuses the section.
    psx_mod_memory_reset_session();
    psx_mod_memory_alloc(32, 4);
    psx_mod_gpu_dma_memory_alloc(8, 4);
    EXPECT_EQ(psx_mod_memory_snapshot_validate(buf.data(), buf.size()), 0);
    EXPECT_EQ(psx_mod_memory_snapshot_read(buf.data(), buf.size()), 0);
}

TEST_F(ModArenaTest, RenderPassJournalsPagesOnceAndRollsBack) {
    psx_mod_memory_alloc(0x2000, 4);
    psx_write_word(0x9F000000, 0x11111111);
    psx_write_word(0x9F001000, 0x22222222);
    uint64_t hash_before = render_pass_mod_arenas_hash();

    g_psx_render_pass_active = 1;
    uint64_t pages = g_render_pass_mod_pages;
    psx_write_word(0x9F000000, 0xAAAAAAAA);
    psx_write_word(0x9F000004, 0xBBBBBBBB); // same page: journaled once
    EXPECT_EQ(g_render_pass_mod_pages, pages + 1);
    // A one-byte write journals its whole page, so the rollback can bring back the full word
    // 0x22222222.
    psx_write_byte(0x9F001000, 0xCC);
    EXPECT_EQ(g_render_pass_mod_pages, pages + 2);
    EXPECT_EQ(psx_read_word(0x9F000000), 0xAAAAAAAAu);
    EXPECT_EQ(psx_mod_memory_reset_session(), 0); // not during a pass
    g_psx_render_pass_active = 0;

    render_pass_mod_arenas_rollback();
    EXPECT_EQ(psx_read_word(0x9F000000), 0x11111111u);
    // This word was first written during the pass, so it returns to the zero of a fresh arena.
    EXPECT_EQ(psx_read_word(0x9F000004), 0u);
    EXPECT_EQ(psx_read_word(0x9F001000), 0x22222222u);
    EXPECT_EQ(render_pass_mod_arenas_hash(), hash_before);
}

TEST_F(ModArenaTest, ArenaHashUsesItsOwnStartValue) {
    EXPECT_EQ(render_pass_mod_arenas_hash(), 0x14650FB0739D0383ull);
    psx_mod_memory_alloc(1, 1);
    // Only allocated bytes are hashed: one zero byte adds a single xor and multiply step.
    EXPECT_EQ(render_pass_mod_arenas_hash(), (0x14650FB0739D0383ull ^ 0) * 0x100000001B3ull);
}

} // namespace
