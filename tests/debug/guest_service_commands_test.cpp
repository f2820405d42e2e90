// The console-text, BIOS, interrupt-mask, card and EvCB commands over a reset machine, the
// guest's RAM written through the bus.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>

#include "debug/rings/card_probes.h"
#include "debug/server/debug_server.h"
#include "debug/server/server_rings.h"
#include "machine/interrupts/interrupt_controller.h"
#include "machine/kernel/bios_hle.h"
#include "machine/memory/bus.h"
#include "machine/memory/guest_tty.h"
#include "support/test_bios_backend.h"

namespace {

using psx::debug::run_request;

// Requests go in as JSON lines and run straight through the command handler, without a connection.
// Answers whose exact text matters are compared as strings, and the others are parsed so that
// single fields can be checked. The fixture resets the machine and lends its CPU state to the
// server for the length of a test. Tests then prepare guest memory, rings or the interrupt mask
// and ask for them back. Rings outlive a test, so those whose counts matter are reset first.
nlohmann::json reply(const std::string& line) {
    const std::string out = run_request(line.c_str());
    // With exceptions turned off, bad JSON comes back as a discarded value, and the check below
    // can print the raw text.
    const auto j = nlohmann::json::parse(out, nullptr, false);
    EXPECT_FALSE(j.is_discarded()) << out;
    return j;
}

class GuestServiceCommands : public ::testing::Test {
  protected:
    void SetUp() override {
        vdz_test::reset_machine(&ctx);
        debug_server_set_cpu(&ctx);
    }
    // The CPU state is a member of the fixture and is destroyed with it, so the server must let go
    // of the pointer first.
    void TearDown() override { debug_server_set_cpu(nullptr); }
    CPUState ctx{};
};

TEST_F(GuestServiceCommands, TtyTailIsTheNewestBytesInHex) {
    psx_guest_tty_reset();
    for (char c : std::string("abcdef")) psx_guest_tty_putchar(c);
    // The last four of the six bytes are "cdef", which is 63 64 65 66 in hex.
    EXPECT_EQ(run_request("{\"cmd\":\"guest_tty_dump\",\"id\":3,\"tail\":4}"),
              "{\"id\":3,\"ok\":true,\"total\":6,\"tail\":4,\"hex\":\"63646566\"}\n");
    EXPECT_EQ(run_request("{\"cmd\":\"guest_tty_dump\",\"id\":4,\"tail\":0}"),
              "{\"id\":4,\"ok\":true,\"total\":6,\"tail\":0,\"hex\":\"\"}\n");
    // A negative tail counts as 0, while a request without one gets all six bytes.
    EXPECT_EQ(reply("{\"cmd\":\"guest_tty_dump\",\"id\":5,\"tail\":-3}")["tail"], 0);
    EXPECT_EQ(reply("{\"cmd\":\"guest_tty_dump\",\"id\":6}")["tail"], 6);
}

TEST_F(GuestServiceCommands, HleWithoutTailNamesTheBackend) {
    const auto j = reply("{\"cmd\":\"hle_dump\",\"id\":1}");
    const std::string backend = j["backend"];
    EXPECT_TRUE(backend == "LLE (ravedailed BIOS)" || backend == "HLE (LLE fallback)") << backend;
    EXPECT_TRUE(j.contains("total"));
    // Without a tail the answer is a summary and has no list of calls at all.
    EXPECT_FALSE(j.contains("entries"));
    EXPECT_EQ(reply("{\"cmd\":\"hle_dump\",\"id\":2,\"tail\":10}")["truncated"], 0);
}

TEST_F(GuestServiceCommands, HleRecordsFromTailOrSinceWithFilters) {
    psx::bios_hle_ring_reset_for_tests();
    for (uint32_t i = 0; i < 100000; ++i) {
        ctx.gpr[4] = i; // distinct arguments: no call folds into the one before
        // Register 9 carries the function number. Odd calls get 0x3F (63) and even ones 0x40, so
        // the filter on 63 below keeps five of the last ten.
        ctx.gpr[9] = i % 2 ? 0x3F : 0x40;
        bios_hle_dispatch(&ctx, 0xA0);
    }
    // The start is 100000 - 10 = 99990 for a tail of 10, but a since value overrides the tail. A
    // since of 0 is raised to the oldest call held, 100000 - 16384 = 83616, and one beyond the
    // total is kept and finds nothing. Filters thin out the entries without moving the start.
    const struct {
        const char* args;
        unsigned long long start;
        size_t entries;
    } cases[] = {
        {",\"tail\":10,\"since\":0", 83616, 16384}, // the ring holds no older calls
        {",\"tail\":10", 99990, 10},
        {",\"tail\":10,\"fn\":63", 99990, 5},
        {",\"tail\":10,\"since\":99995", 99995, 5},
        {",\"tail\":10,\"since\":200000", 200000, 0},
        {",\"tail\":10,\"route\":1", 99990, 0},
    };
    for (const auto& c : cases) {
        const auto j = reply(std::string("{\"cmd\":\"hle_dump\",\"id\":1") + c.args + "}");
        EXPECT_EQ(j["total"], 100000) << c.args;
        EXPECT_EQ(j["start"], c.start) << c.args;
        EXPECT_EQ(j["entries"].size(), c.entries) << c.args;
        EXPECT_EQ(j["truncated"], 0) << c.args;
    }
    // The newest call is i = 99999: odd, so function 0x3F, and its argument is 0x1869F.
    const auto j = reply("{\"cmd\":\"hle_dump\",\"id\":2,\"tail\":1}");
    EXPECT_EQ(j["entries"][0]["vec"], "0xA0");
    EXPECT_EQ(j["entries"][0]["fn"], "0x3F");
    EXPECT_EQ(j["entries"][0]["a0"], "0x0001869F");
    psx::bios_hle_ring_reset_for_tests();
}

TEST_F(GuestServiceCommands, EvcbSnapshotReadsTheKernelTable) {
    // Word 0x120 holds the table's address and 0x124 its size in bytes. 0x80001000 is the cached
    // mirror of physical 0x1000, where the entries are written.
    psx_write_word(0x120, 0x80001000u);
    for (uint32_t i = 0; i < 40; ++i) psx_write_word(0x1000 + 28 * i, 0xF0000000u + i); // class
    // Entries are 28 bytes long, so 20 bytes hold no whole one and the table reads as empty.
    psx_write_word(0x124, 20);
    auto j = reply("{\"cmd\":\"evcb_snapshot\",\"id\":1}");
    EXPECT_EQ(j["snapshot"]["entry_count"], 0);
    EXPECT_TRUE(j["snapshot"]["entries"].empty());
    EXPECT_EQ(j["snapshot"]["evcb_base"], "0x80001000");
    // 2000 / 28 gives 71 entries, which is cut to the limit of 32. The last one listed is number
    // 31, class 0xF000001F.
    psx_write_word(0x124, 2000);
    j = reply("{\"cmd\":\"evcb_snapshot\",\"id\":2}");
    ASSERT_EQ(j["snapshot"]["entries"].size(), 32u);
    EXPECT_EQ(j["snapshot"]["entries"][31]["class"], "0xF000001F");
    EXPECT_EQ(j["snapshot"]["seq"], 18446744073709551615ull);
    // The snapshot reads guest state and is refused without a CPU; the two walk commands still
    // answer.
    debug_server_set_cpu(nullptr);
    EXPECT_EQ(run_request("{\"cmd\":\"evcb_snapshot\",\"id\":3}"), "{\"id\":3,\"ok\":false,\"error\":\"no cpu ptr\"}\n");
    EXPECT_EQ(run_request("{\"cmd\":\"evcb_walk_stats\",\"id\":4}"),
              "{\"id\":4,\"ok\":true,\"total\":0,\"entry_count\":0,\"exit_count\":0,\"unwound_count\":0,"
              "\"pending_active\":0,\"ring_cap\":4096,\"max_entries\":32}\n");
    ASSERT_TRUE(psx::debug::server_rings_allocate());
    EXPECT_EQ(run_request("{\"cmd\":\"evcb_walk_dump\",\"id\":5,\"count\":3}"),
              "{\"id\":5,\"ok\":true,\"total\":0,\"entry_count\":0,\"exit_count\":0,\"shown\":0,\"snapshots\":[\n]}\n");
}

TEST_F(GuestServiceCommands, ImaskTraceCountZeroListsTheNewest) {
    // The mask alternates between 0x01 and 0x80, so the last write, i = 9, goes from 0x001 to
    // 0x080 and sets bit 7.
    for (uint32_t i = 0; i < 10; ++i) interrupt_write_mask_masked(i & 1 ? 0x80u : 0x01u, 0xFFFFu, 16);
    auto j = reply("{\"cmd\":\"imask_trace\",\"id\":1,\"count\":0}");
    ASSERT_EQ(j["entries"].size(), 1u);
    EXPECT_EQ(j["entries"][0]["new"], "0x080");
    EXPECT_EQ(j["entries"][0]["old"], "0x001");
    EXPECT_EQ(j["entries"][0]["b7s"], 1);
    // The count picks the window first and the filter works inside it: of the newest four writes,
    // 6 to 9, only 6 and 8 clear bit 7.
    j = reply("{\"cmd\":\"imask_trace\",\"id\":2,\"count\":4,\"only_b7c\":1}");
    ASSERT_EQ(j["entries"].size(), 2u);
    for (const auto& e : j["entries"]) EXPECT_EQ(e["b7c"], 1);
}

TEST_F(GuestServiceCommands, CardRingsAndRefusals) {
    const auto h = reply("{\"cmd\":\"card_handoff\",\"id\":1,\"count\":0}");
    EXPECT_EQ(h["count"], 0);
    EXPECT_TRUE(h["entries"].empty());
    card_data_writes_reset();
    const auto w = reply("{\"cmd\":\"card_data_writes\",\"id\":2}");
    EXPECT_EQ(w["avail"], 0);
    EXPECT_EQ(w["count"], 0);
    EXPECT_TRUE(w["entries"].empty());
    EXPECT_EQ(run_request("{\"cmd\":\"sio_irq_window\",\"id\":3}"),
              "{\"id\":3,\"ok\":false,\"error\":\"missing byte_seq\"}\n");
    // A negative number is answered just like one that was left out.
    EXPECT_EQ(run_request("{\"cmd\":\"sio_irq_window\",\"id\":4,\"byte_seq\":-2}"),
              "{\"id\":4,\"ok\":false,\"error\":\"missing byte_seq\"}\n");
    EXPECT_TRUE(reply("{\"cmd\":\"sio_irq_dump\",\"id\":5}")["entries"].is_array());
    EXPECT_TRUE(reply("{\"cmd\":\"card_txn_dump\",\"id\":6,\"slot\":1}")["entries"].is_array());
    // One address bound is enough for the answer to be marked as filtered.
    EXPECT_EQ(reply("{\"cmd\":\"card_trace_dump\",\"id\":7,\"addr_lo\":1}")["filtered"], 1);
    EXPECT_EQ(reply("{\"cmd\":\"card_read_summary\",\"id\":8}")["cap"], 32);
}

} // namespace
