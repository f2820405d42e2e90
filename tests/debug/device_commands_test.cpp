// The interrupt, timer, CD-ROM and DMA commands over rings filled through their owners'
// own record paths.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>

#include "debug/server/debug_server.h"
#include "devices/cdrom/cdrom_debug.h"
#include "devices/cdrom/cdrom_diagnostics.h"
#include "machine/dma/dma_diagnostics.h"
#include "machine/dma/dma_internal.h"
#include "machine/seams/frontend.h"

namespace {

using psx::debug::run_request;

// The newline that ends a reply is whitespace to the parser. A reply that is not JSON makes parse
// throw and so fails the test; checks on the exact text call run_request directly instead.
nlohmann::json reply(const std::string& line) { return nlohmann::json::parse(run_request(line.c_str())); }

// The rings belong to the process, not to a test, and clearing also restarts their totals. Each
// ring test calls this first, since its expected totals and sequence numbers count from 0.
void clear_all() {
    cdrom_debug_clear_sector_history();
    cdrom_debug_clear_command_history();
    cdrom_debug_clear_trace();
    dma_debug_clear_trace();
    dma_debug_clear_cdrom_history();
}

void add_sector(int32_t lba) {
    // The third byte, 0x64, is the one that must come back as xa_submode.
    const uint8_t sub[4] = {1, 2, 0x64, 0};
    const uint8_t bytes[4] = {0xDE, 0xAD, 0xBE, 0xEF};
    psx::cdrom::record_sector({lba, 2048, 2, 2, sub, true, false, false, bytes, 4});
}

TEST(DeviceRingCommands, EmptyRingsAnswerTheSameShape) {
    clear_all();
    for (const char* cmd : {"cdrom_sector_history", "cdrom_command_history", "cdrom_trace_dump", "dma_trace_dump",
                            "dma_cdrom_history"}) {
        // The whole text is compared, not parsed values, so key order, the echoed id and the
        // closing newline are held fixed for all five commands.
        const std::string out = run_request((std::string("{\"cmd\":\"") + cmd + "\",\"id\":4}").c_str());
        EXPECT_EQ(out, "{\"id\":4,\"ok\":true,\"total\":0,\"oldest\":0,\"entries\":[],\"emitted\":0}\n") << cmd;
    }
}

TEST(DeviceRingCommands, SectorHistoryNewestFirstAndLbaAsHexText) {
    clear_all();
    // These get sequence numbers 0 to 4, which puts LBA 418 at 1 and 3.
    for (int32_t lba : {16, 418, 17, 418, 18}) add_sector(lba);
    auto j = reply("{\"cmd\":\"cdrom_sector_history\",\"id\":1,\"count\":3}");
    // count limits the entries, not the total: three of five come back, starting from the newest,
    // 18, then 418, then 17.
    EXPECT_EQ(j["total"], 5);
    EXPECT_EQ(j["oldest"], 0);
    ASSERT_EQ(j["emitted"], 3);
    EXPECT_EQ(j["entries"][0]["lba"], 18);
    EXPECT_EQ(j["entries"][1]["lba"], 418);
    EXPECT_EQ(j["entries"][2]["lba"], 17);
    EXPECT_EQ(j["entries"][0]["hex"], "deadbeef");
    EXPECT_EQ(j["entries"][0]["xa_submode"], 0x64);
    const struct {
        const char* arg;
        // Text is read as hex, in either case and with or without 0x, while a bare number is
        // decimal. "1A2" is 256 + 160 + 2 = 418 and finds two records; the text "418" means 1048
        // and finds none; "10" means 16 and finds one.
        int emitted;
    } cases[] = {{"\"1A2\"", 2}, {"\"0x1a2\"", 2}, {"418", 2}, {"\"418\"", 0}, {"\"10\"", 1}};
    for (const auto& c : cases) {
        j = reply(std::string("{\"cmd\":\"cdrom_sector_history\",\"id\":2,\"lba\":") + c.arg + "}");
        EXPECT_EQ(j["emitted"], c.emitted) << c.arg;
    }
    // a filter walks further back than count records: the two 418s are 1 and 3 back
    j = reply("{\"cmd\":\"cdrom_sector_history\",\"id\":3,\"count\":2,\"lba\":\"1a2\"}");
    ASSERT_EQ(j["emitted"], 2);
    EXPECT_EQ(j["entries"][0]["seq"], 3);
    EXPECT_EQ(j["entries"][1]["seq"], 1);
    EXPECT_EQ(run_request("{\"cmd\":\"cdrom_sector_history_clear\",\"id\":9}"), "{\"id\":9,\"ok\":true}\n");
    EXPECT_EQ(reply("{\"cmd\":\"cdrom_sector_history\",\"id\":1}")["total"], 0);
}

TEST(DeviceRingCommands, EventTraceOldestFirstWithFrameWindow) {
    clear_all();
    for (uint32_t i = 0; i < 6; ++i) {
        // A record takes its frame from this global as it is made, so the frame must be set before
        // the trace call.
        s_frame_count = i * 4; // frames 0, 4, 8, 12, 16, 20
        psx::cdrom::trace(i % 2 ? 'W' : 'R', 0x1F801800u + i, i, 1);
    }
    auto j = reply("{\"cmd\":\"cdrom_trace_dump\",\"id\":1,\"count\":3}");
    EXPECT_EQ(j["total"], 6);
    ASSERT_EQ(j["emitted"], 3);
    // The last three records are 3, 4 and 5, oldest first. Odd ones were traced as 'W', so 3 is a
    // write and 4 a read, and 5 carries the base address plus 5.
    EXPECT_EQ(j["entries"][0]["seq"], 3);
    EXPECT_EQ(j["entries"][2]["seq"], 5);
    EXPECT_EQ(j["entries"][0]["kind"], "write");
    EXPECT_EQ(j["entries"][1]["kind"], "read");
    EXPECT_EQ(j["entries"][2]["addr"], "0x1F801805");
    // A window whose low end lies above its high end matches nothing; the bounds are not swapped.
    EXPECT_EQ(reply("{\"cmd\":\"cdrom_trace_dump\",\"id\":2,\"frame_lo\":10,\"frame_hi\":5}")["emitted"], 0);
    // the window looks only at the last count records
    j = reply("{\"cmd\":\"cdrom_trace_dump\",\"id\":3,\"count\":2,\"frame_hi\":8}");
    // The last two records are at frames 16 and 20, both past 8. Frames 0, 4 and 8 would match,
    // but lie outside those two records.
    EXPECT_EQ(j["emitted"], 0);
    j = reply("{\"cmd\":\"cdrom_trace_dump\",\"id\":4,\"frame_lo\":8,\"frame_hi\":16}");
    // Both bounds are inclusive: frames 8, 12 and 16.
    ASSERT_EQ(j["emitted"], 3);
    EXPECT_EQ(j["entries"][0]["frame"], 8);
    EXPECT_EQ(j["entries"][2]["frame"], 16);
    // The frame counter is shared with the other tests, so it goes back to 0.
    s_frame_count = 0;
}

TEST(DeviceRingCommands, CommandHistoryKindsAndParams) {
    clear_all();
    const uint8_t msf[3] = {0x00, 0x02, 0x16};
    psx::cdrom::record_command('C', 0x02, msf, 3);
    // A command without parameters is recorded with a null pointer and a length of 0.
    psx::cdrom::record_command('Q', 0x06, nullptr, 0);
    auto j = reply("{\"cmd\":\"cdrom_command_history\",\"id\":1,\"count\":0}");
    // A count of 0 is raised to one record, the newest, which is the 'Q' entry.
    ASSERT_EQ(j["emitted"], 1);
    EXPECT_EQ(j["entries"][0]["kind"], "queued");
    j = reply("{\"cmd\":\"cdrom_command_history\",\"id\":1}");
    ASSERT_EQ(j["emitted"], 2);
    EXPECT_EQ(j["entries"][1]["kind"], "exec");
    // Parameters come back as two-digit hex text in the order they were recorded. The 'C' record
    // is the older one, so it stands second.
    EXPECT_EQ(j["entries"][1]["params"], nlohmann::json({"0x00", "0x02", "0x16"}));
}

TEST(DeviceRingCommands, DmaTraceAndCdromHistoryWalks) {
    clear_all();
    for (uint32_t i = 0; i < 4; ++i)
        psx::dma::trace(psx::dma::kTraceStart, 3, 512, 0, 0, 0, 0, 0, 0, 0);
    // The second of the two values, 0x2, is the one expected back as dicr_after.
    psx::dma::trace(psx::dma::kTraceDicrWrite, 7, 0, 0, 0, 0, 0x1, 0x2, 0, 0);
    auto j = reply("{\"cmd\":\"dma_trace_dump\",\"id\":1,\"count\":2}");
    EXPECT_EQ(j["total"], 5);
    ASSERT_EQ(j["emitted"], 2);
    // Unlike the command history, this dump runs oldest first: the last of the four starts, then
    // the write.
    EXPECT_EQ(j["entries"][0]["kind"], "start");
    EXPECT_EQ(j["entries"][0]["words"], 512);
    EXPECT_EQ(j["entries"][1]["kind"], "write");
    EXPECT_EQ(j["entries"][1]["dicr_after"], "0x00000002");
    EXPECT_EQ(run_request("{\"cmd\":\"dma_trace_clear\",\"id\":2}"), "{\"id\":2,\"ok\":true}\n");
    EXPECT_EQ(reply("{\"cmd\":\"dma_trace_dump\",\"id\":3}")["total"], 0);

    for (uint32_t i = 0; i < 5; ++i) {
        // One history record takes an open, its words and a close, in that order; five rounds make
        // a total of five.
        psx::dma::cd_history_open(4);
        for (uint32_t w = 0; w < 4; ++w) psx::dma::cd_history_word(0x11110000u * (i + 1) + w);
        psx::dma::cd_history_close(0x100010, 4, true);
    }
    j = reply("{\"cmd\":\"dma_cdrom_history\",\"id\":4,\"count\":2}");
    EXPECT_EQ(j["total"], 5);
    ASSERT_EQ(j["emitted"], 2);
    // Without newest, count is taken from the oldest end of the ring, giving 0 and 1.
    EXPECT_EQ(j["entries"][0]["seq"], 0);
    EXPECT_EQ(j["entries"][1]["seq"], 1);
    j = reply("{\"cmd\":\"dma_cdrom_history\",\"id\":5,\"count\":2,\"newest\":1}");
    ASSERT_EQ(j["emitted"], 2);
    // newest moves the window to the end of the ring but keeps the order inside it, so 3 comes
    // before 4.
    EXPECT_EQ(j["entries"][0]["seq"], 3);
    EXPECT_EQ(j["entries"][1]["seq"], 4);
    // Record 4 was filled with i = 4, so its first word is 0x11110000 * 5 = 0x55550000.
    EXPECT_EQ(j["entries"][1]["first_words"][0], "0x55550000");
}

// Past a full ring the oldest held record is total - slots: 8192 slots, 8195 records leave
// sequence numbers 3..8194, walked newest first or oldest first.
TEST(DeviceRingCommands, WrappedRingsWalkOnlyTheRecordsStillHeld) {
    clear_all();
    for (uint32_t i = 0; i < CDROM_COMMAND_HISTORY_SIZE + 3; ++i) psx::cdrom::record_command('C', 0x01, nullptr, 0);
    auto j = reply("{\"cmd\":\"cdrom_command_history\",\"id\":1,\"count\":2}");
    // The loop follows the size constant but the expected numbers are literals, so a change of
    // ring size shows up here.
    EXPECT_EQ(j["total"], 8195);
    EXPECT_EQ(j["oldest"], 3);
    ASSERT_EQ(j["emitted"], 2);
    EXPECT_EQ(j["entries"][0]["seq"], 8194);
    EXPECT_EQ(j["entries"][1]["seq"], 8193);
    j = reply("{\"cmd\":\"cdrom_command_history\",\"id\":2,\"count\":8192}");
    ASSERT_EQ(j["emitted"], 8192);
    // Asking for every slot reaches the oldest record still held: 8194 - 8191 = 3.
    EXPECT_EQ(j["entries"][8191]["seq"], 3);

    for (uint32_t i = 0; i < CD_DMA_HISTORY_SIZE + 2; ++i) {
        psx::dma::cd_history_open(1);
        // The word equals the record's sequence number, which lets the check below tell that the
        // right slot was read.
        psx::dma::cd_history_word(i);
        psx::dma::cd_history_close(0x100004, 1, true);
    }
    j = reply("{\"cmd\":\"dma_cdrom_history\",\"id\":3,\"count\":1}");
    EXPECT_EQ(j["total"], 8194);
    EXPECT_EQ(j["oldest"], 2);
    ASSERT_EQ(j["emitted"], 1);
    // Records 0 and 1 have been overwritten, so the oldest-first walk has to start at 2 rather
    // than 0.
    EXPECT_EQ(j["entries"][0]["seq"], 2);
    EXPECT_EQ(j["entries"][0]["first_words"][0], "0x00000002");
    j = reply("{\"cmd\":\"dma_cdrom_history\",\"id\":4,\"count\":1,\"newest\":1}");
    ASSERT_EQ(j["emitted"], 1);
    EXPECT_EQ(j["entries"][0]["seq"], 8193);
    clear_all();
}

TEST(DeviceStateCommands, IdleDevicesAndRegisterViews) {
    auto j = reply("{\"cmd\":\"cycles_to_next_event\",\"id\":1}");
    // 4294967295 is the largest 32-bit unsigned value, the answer for a device with no event
    // ahead.
    for (const char* dev : {"cdrom", "dma", "sio"}) EXPECT_EQ(j[dev], 4294967295u) << dev;
    j = reply("{\"cmd\":\"timers_state\",\"id\":2}");
    ASSERT_EQ(j["timers"].size(), 3u);
    EXPECT_EQ(j["timers"][2]["ch"], 2);
    j = reply("{\"cmd\":\"dma_state\",\"id\":3}");
    ASSERT_EQ(j["channels"].size(), 7u);
    EXPECT_EQ(j["channels"][6]["ch"], 6);
    EXPECT_TRUE(j["gpu_ot"].contains("cycles_max"));
    EXPECT_TRUE(j["gpu_ot_cancels"].is_array());
    debug_server_set_cpu(nullptr);
    j = reply("{\"cmd\":\"irq_state\",\"id\":4}");
    // Only the width is checked, 0x and eight digits, not which interrupts are pending.
    EXPECT_EQ(j["pending"].get<std::string>().size(), 10u);
    // With no CPU attached the status register and its bits read as zero, and the command still
    // answers.
    EXPECT_EQ(j["cop0_sr"], "0x00000000");
    EXPECT_EQ(j["IEc"], 0);
    EXPECT_EQ(j["BEV"], 0);
    CPUState cpu{};
    // Entry 12 is the status register: bit 22 is BEV, bit 10 is IM2 and bit 0 is IEc.
    cpu.cop0[12] = 0x00400401u; // BEV, IM2, IEc
    debug_server_set_cpu(&cpu);
    j = reply("{\"cmd\":\"irq_state\",\"id\":4}");
    // The server was given the address of a local, so it is detached before that local goes out of
    // scope.
    debug_server_set_cpu(nullptr);
    EXPECT_EQ(j["cop0_sr"], "0x00400401");
    EXPECT_EQ(j["IEc"], 1);
    EXPECT_EQ(j["IM2"], 1);
    EXPECT_EQ(j["BEV"], 1);
    j = reply("{\"cmd\":\"cdrom_state\",\"id\":5}");
    EXPECT_EQ(j["read_hold_cycles"], 0);
    EXPECT_EQ(j["read_msf"].size(), 3u);
    j = reply("{\"cmd\":\"cdrom_sector_dump\",\"id\":6,\"offset\":5000}");
    // A raw CD sector has 2352 bytes, so offset 5000 lies beyond it; the answer is a length of 0
    // and empty hex.
    EXPECT_EQ(j["len"], 0);
    EXPECT_EQ(j["hex"], "");
    j = reply("{\"cmd\":\"vblank_rate\",\"id\":7}");
    // Either name passes, since the test fixes the allowed words and not the machine's current
    // setting.
    EXPECT_TRUE(j["video_standard"] == "PAL" || j["video_standard"] == "NTSC");
}

} // namespace
