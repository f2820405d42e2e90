// The reference timing model: model choice, FIFOs, the block budget, DMA read adjustments,
// and agreement with the default model's pixels.
#include "devices/mdec/mdec_internal.h"
#include "mdec_fixture.h"

namespace mdec_test {
namespace {

constexpr uint32_t kOutputEmpty = 1u << 31;
constexpr uint32_t kInputFull = 1u << 30;
constexpr uint32_t kBusy = 1u << 29;

// The two vectors run in parallel: adjustments[i] belongs to words[i].
struct Drained {
    std::vector<uint32_t> words;
    std::vector<int32_t> adjustments;
};

// This model works only when mdec_source_advance gives it cycles, so the helpers alternate port
// writes with advances instead of using send and load_tables.
class MdecReferenceTest : public MdecTest {
  protected:
    void SetUp() override {
        MdecTest::SetUp();
        select_model("octoshock-2.6.2");
    }
    static void drain(Drained* out) {
        // With a null out nothing is read and the output stays queued, which
        // DmaReadsOnlyFullBursts relies on.
        while (out && !(mdec_read(kStatus) & kOutputEmpty)) {
            // 99 lies outside the adjustments the tests expect, so a read that leaves adj unset is
            // noticed.
            int32_t adj = 99;
            out->words.push_back(mdec_source_dma_read(&adj));
            out->adjustments.push_back(adj);
        }
    }
    // Feeds words through the data port, giving the model time after each, until it is idle.
    static void feed(const std::vector<uint32_t>& words, Drained* out = nullptr) {
        for (uint32_t w : words) {
            // A write to a full FIFO would be lost, so this waits for room. The limit of 1000
            // steps turns a stuck model into a failed expectation instead of a hang.
            for (int i = 0; i < 1000 && (mdec_read(kStatus) & kInputFull); ++i) {
                mdec_source_advance(128);
                drain(out);
            }
            mdec_write(kData, w);
            mdec_source_advance(128);
            drain(out);
        }
        // 100 * 128 = 12800 cycles after the last word are enough for 25 blocks at 512 cycles
        // each.
        for (int i = 0; i < 100; ++i) {
            mdec_source_advance(128);
            drain(out);
        }
    }
    // MdecTest::load_tables writes 66 words with no advance between them, more than the 32-word
    // FIFO can take, so the same tables go through feed here.
    static void ref_load_tables() {
        std::vector<uint32_t> words{(2u << 29) | 1u};
        std::vector<uint8_t> quant(128, 2);
        quant[0] = quant[64] = 2;
        for (int i = 0; i < 128; i += 4)
            words.push_back(quant[i] | quant[i + 1] << 8 | quant[i + 2] << 16 | uint32_t{quant[i + 3]} << 24);
        words.push_back(3u << 29);
        for (uint32_t w : pack(dct_scale_table())) words.push_back(w);
        feed(words);
    }
};

TEST_F(MdecReferenceTest, ModelNamesGiveTheirBlockCost) {
    struct Case {
        const char* name;
        uint32_t cost;
    };
    const Case cases[] = {{"octoshock-2.3", 474},
                          {"nymashock-1.29.0", 512},
                          {"nymashock-1.32.1", 512},
                          {"octoshock-2.4.2", 512},
                          {"octoshock-2.6.2", 512}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        select_model(c.name);
        EXPECT_EQ(mdec_source_active(), 1);
        // A written command leaves the FIFO at once; it is examined after the next advance.
        mdec_write(kData, decode_command(k8, 1));
        EXPECT_EQ(mdec_read(kStatus) & (kBusy | 0xFFFFu), kBusy);
        mdec_source_advance(1);
        EXPECT_EQ(mdec_read(kStatus) & 0xFFFFu, 0u) << "one word to come, minus one";
        mdec_write(kData, 0xFE000000u | 10u);
        // The block's words wait until the budget is above 0 again.
        mdec_source_advance(c.cost - 1);
        EXPECT_NE(mdec_read(kStatus) & kOutputEmpty, 0u);
        mdec_source_advance(1);
        EXPECT_EQ(mdec_read(kStatus) & kOutputEmpty, 0u);
    }
}

TEST_F(MdecReferenceTest, FullInputFifoDropsTheThirtyThirdWord) {
    mdec_write(kData, decode_command(k8, 100)); // waits for an advance: the FIFO is not read
    // The command has already left the FIFO, so 32 of these fit and the last is dropped. They hold
    // only padding, so no block cost interrupts the reading and a single advance takes them all.
    for (int i = 0; i < 33; ++i) mdec_write(kData, 0xFE00FE00u);
    EXPECT_NE(mdec_read(kStatus) & kInputFull, 0u);
    mdec_source_advance(1);
    EXPECT_EQ(mdec_read(kStatus) & 0xFFFFu, 99u - 32u) << "32 parameter words reached the model";

    select_model("octoshock-2.6.2");
    mdec_write(kData, decode_command(k8, 100));
    const std::vector<uint32_t> words(40, 0xFE00FE00u);
    // Over DMA the surplus is reported instead of dropped: the return value counts the words
    // accepted.
    EXPECT_EQ(mdec_dma_write_words(words.data(), 40), 32u);
}

TEST_F(MdecReferenceTest, DmaReadsOnlyFullBursts) {
    // Without a Drained argument both 8-bit blocks, 16 words each, stay in the output FIFO.
    feed({decode_command(k8, 2), 0xFE000000u, 0xFE000000u});
    EXPECT_EQ(mdec_dma_read_ready(), 1) << "two 16-word blocks";
    (void)mdec_read(kData);
    EXPECT_EQ(mdec_dma_read_ready(), 0) << "31 words";
    mdec_write(kStatus, 0x40000000u);
    EXPECT_EQ(mdec_dma_read_ready(), 0) << "control bit 29 off";
}

TEST_F(MdecReferenceTest, TwentyFourBitWordsCarryRowAdjustments) {
    ref_load_tables();
    Drained out;
    const std::vector<uint32_t> mb = pack(encode_macroblock(flat(0), flat(0), flat(1), flat(2), flat(3), flat(4)));
    std::vector<uint32_t> words{decode_command(k24, static_cast<uint32_t>(mb.size()))};
    words.insert(words.end(), mb.begin(), mb.end());
    feed(words, &out);
    ASSERT_EQ(out.words.size(), 192u);
    // Y1 and Y3 rows go left (row * 6 words ahead), Y2 and Y4 rows right ((row - 7) * 6).
    for (int block = 0; block < 4; ++block)
        for (int row = 0; row < 8; ++row)
            for (int w = 0; w < 6; ++w) {
                // Words come out one luma block at a time, six per 8-pixel row, but a full picture
                // row is 12 words. Word w of row r in Y1 is number r * 6 + w and belongs at r * 12
                // + w, so it moves by r * 6. Y2 starts at word 48 and belongs six words to the
                // right, which gives r * 6 - 42, or (r - 7) * 6.
                const int expected = (block & 1) ? (row - 7) * 6 : row * 6;
                ASSERT_EQ(out.adjustments[block * 48 + row * 6 + w], expected) << block << " " << row << " " << w;
            }
}

TEST_F(MdecReferenceTest, PlacedWordsMatchTheDefaultModelsPixels) {
    Block a(64), b(64), c(64), d(64);
    // Four different patterns make a swapped block, row or column visible in the comparison.
    for (int i = 0; i < 64; ++i) {
        a[i] = (i * 7) % 50 - 25;
        b[i] = 60 - i;
        c[i] = (i % 8) * 10 - 40;
        d[i] = (i / 8) * 12 - 50;
    }
    const std::vector<uint32_t> mb = pack(encode_macroblock(flat(15), flat(-20), a, b, c, d));
    std::vector<uint32_t> words{decode_command(k15, static_cast<uint32_t>(mb.size()), false, true)};
    words.insert(words.end(), mb.begin(), mb.end());

    ref_load_tables();
    Drained out;
    feed(words, &out);
    ASSERT_EQ(out.words.size(), 128u);
    // A slot that no word reaches keeps this mark and fails the final comparison.
    std::vector<uint32_t> placed(128, 0xDEADBEEFu);
    for (size_t i = 0; i < out.words.size(); ++i) {
        // Adjustments can be negative, so the sum is made in a signed type and checked before it
        // becomes an index.
        const int64_t at = static_cast<int64_t>(i) + out.adjustments[i];
        ASSERT_GE(at, 0);
        ASSERT_LT(at, 128);
        placed[static_cast<size_t>(at)] = out.words[i];
    }
    EXPECT_EQ(psx::mdec::g_mdec.decode_count, 1u);

    // select_model runs mdec_init again, so the tables are uploaded once more before the same
    // stream is sent.
    select_model("");
    load_tables();
    send(words);
    std::vector<uint32_t> reference(128);
    for (uint32_t& w : reference) w = mdec_read(kData);
    EXPECT_EQ(placed, reference);
}

TEST_F(MdecReferenceTest, ControlResetStopsACommandAndKeepsTables) {
    ref_load_tables();
    mdec_write(kData, decode_command(k8, 4));
    // The advance lets the model examine the command, so the reset hits it while it still waits
    // for four words.
    mdec_source_advance(1);
    mdec_write(kStatus, 0x80000000u);
    // Only bit 31 remains: the busy flag and the word count are cleared. The default model reads
    // differently after a reset, as its own ControlResetKeepsTheTables shows.
    EXPECT_EQ(mdec_read(kStatus), kOutputEmpty);
    EXPECT_EQ(psx::mdec::g_mdec.luma_quant[5], 2);
}

using MdecReferenceDeathTest = MdecReferenceTest;

TEST_F(MdecReferenceDeathTest, LongAdvanceStopsTheProgram) {
    // In this style the child process starts the test again from the beginning, SetUp included, so
    // the model is selected there too.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(mdec_source_advance(1000001), testing::ExitedWithCode(2),
                "\\[mdec-source\\] unqualified operation or decode");
}

TEST_F(MdecReferenceDeathTest, DmaReadUnderTheDefaultModelAborts) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    select_model("");
    // EXPECT_DEATH accepts a signal or any nonzero exit, where the test above pins exit code 2.
    EXPECT_DEATH(mdec_source_dma_read(nullptr), "");
}

TEST(MdecModelDeathTest, UnknownModelNameExits) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Asking for the active model with an unknown name only answers 0; it is mdec_init that exits
    // with 2. The closing std::exit(0) makes the test fail if mdec_init returns. The environment
    // changes stay in the child process.
    EXPECT_EXIT(
        {
            setenv("PSX_MDEC_SOURCE_MODEL", "CRT", 1);
            psx::switches::kMdecSourceModel.reset();
            EXPECT_EQ(mdec_source_active(), 0);
            mdec_init();
            std::exit(0);
        },
        testing::ExitedWithCode(2), "^\\[mdec-source\\] unknown model\n$");
}

// No fixture runs here, so the test sets and clears the variable itself. Each reset is needed for
// the switch to take up the changed environment, and both queries must answer without mdec_init.
TEST(MdecModel, SourceActiveAnswersBeforeInit) {
    setenv("PSX_MDEC_SOURCE_MODEL", "nymashock-1.29.0", 1);
    psx::switches::kMdecSourceModel.reset();
    EXPECT_EQ(mdec_source_active(), 1);
    EXPECT_EQ(psx::mdec_selected_block_cost(), 512);
    unsetenv("PSX_MDEC_SOURCE_MODEL");
    psx::switches::kMdecSourceModel.reset();
    EXPECT_EQ(mdec_source_active(), 0);
}

} // namespace
} // namespace mdec_test
