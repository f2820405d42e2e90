// The route readers over files the tests put together by hand: each check's reason text,
// the capacity rules and the metadata a good PSXRTI3 route yields.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "debug/input/input_route_v1.h"
#include "route_file_writer.h"
#include "savestate/routes/input_route_format.h"
#include "support/temp_dir.h"

namespace {

using namespace route_test;

// Forty lower-case hex digits, the form the pin check accepts. The same digits in upper case and a
// pin of three characters are refused below.
const std::string kPin = "0123456789abcdef0123456789abcdef01234567";

// The reader takes bare pointers without lengths, so the step tables have the larger, admitted
// capacity even for routes that carry no admission entry. With smaller tables the 131,072-step
// route would be written past their end.
struct Tables {
    std::vector<InputRouteStep> digital = std::vector<InputRouteStep>(INPUT_ROUTE_STEP_CAPACITY_ADMITTED);
    std::vector<InputRouteDualShockStep> dualshock =
        std::vector<InputRouteDualShockStep>(INPUT_ROUTE_STEP_CAPACITY_ADMITTED);
    std::vector<InputRouteTwoPadStep> two_pad = std::vector<InputRouteTwoPadStep>(INPUT_ROUTE_STEP_CAPACITY_ADMITTED);
    std::vector<InputRouteCheckpoint> checkpoints = std::vector<InputRouteCheckpoint>(INPUT_ROUTE_MAX_CHECKPOINTS);
    std::unique_ptr<InputRouteMeta> meta = std::make_unique<InputRouteMeta>();
};

struct FileCloser {
    void operator()(std::FILE* f) const {
        if (f) std::fclose(f);
    }
};

class RouteFiles : public ::testing::Test {
  protected:
    vdz_test::TempDir dir;
    Tables t;
    int n = 0;

    // The running number gives every call its own file, so a handle that is still open, like v1 in
    // FirstAndSecondVersions, does not have its file overwritten by a later call.
    std::unique_ptr<std::FILE, FileCloser> open(const Bytes& bytes) {
        const auto path = dir / ("route" + std::to_string(n++) + ".rti");
        vdz_test::write_bytes(path, bytes);
        return std::unique_ptr<std::FILE, FileCloser>(std::fopen(path.c_str(), "rb"));
    }
    // Null becomes "" so that a success reads as an empty text.
    std::string v3_read(const Bytes& bytes) {
        auto f = open(bytes);
        // The tables in t are shared by all reads of one test, so what a caller finds there
        // belongs to the latest read.
        const char* r = input_route_v3_read_impl_capacity(f.get(), t.meta.get(), t.digital.data(),
                                                          t.dualshock.data(), t.two_pad.data(), t.checkpoints.data());
        return r ? r : "";
    }
};

// Pad bits are active low, so 0xFFFF means no button is held. Equal neighbours merge into one
// step, which makes routes of many frames that take a single table slot.
Bytes still_digital(uint32_t n) {
    return digital_records(n, [](uint32_t) { return uint16_t(0xFFFF); });
}
// i counts from 1: odd records are 0xFFFF, even ones 0xFFBF. No two neighbours are equal, so n
// records need n steps although there are just two different values.
Bytes alternating_digital(uint32_t n) {
    return digital_records(n, [](uint32_t i) { return uint16_t(i & 1 ? 0xFFFF : 0xFFBF); });
}

struct Refusal {
    const char* what;
    Bytes file;
    const char* reason;
};

// The reason text tells which check stopped the read, so a file that would fail several checks
// also fixes their order.
TEST_F(RouteFiles, EachFailedCheckGivesItsReason) {
    const Bytes rec4 = still_digital(4);
    Bytes longer = v3(8, 4, {}, rec4);
    longer.push_back(0);
    Bytes shorter = v3(8, 4, {}, rec4);
    shorter.pop_back();
    // 12 bytes of area: an 8-byte head leaves 4, and the 5-byte payload does not fit.
    Bytes past_area = v3(8, 4, cat({entry(0x80000FFFu, Bytes(4, 0))}), rec4);
    // Byte 32 is the low byte of the entry's length, after the 28-byte header and the 4-byte tag.
    // With 5 there, head and payload need 13 bytes of an area of 12.
    past_area[28 + 4] = 5;
    const std::string upper = "0123456789ABCDEF0123456789ABCDEF01234567";
    Bytes dual_analog_2;
    dualshock_record(dual_analog_2, 1, 0xFFFF, 2);
    Bytes seq_gap = digital_records(2, [](uint32_t) { return uint16_t(0xFFFF); });
    // Byte 8 starts the second 8-byte record, with the low byte of its sequence number.
    seq_gap[8] = 3; // record 2 numbered 3
    Bytes two_events;
    // A count word, then 8 bytes per event that begin with the frame. Both events name frame 2,
    // which is allowed for events but not for markers.
    put32(two_events, 2);
    for (int i = 0; i < 2; ++i) {
        put32(two_events, 2);
        two_events.insert(two_events.end(), {4, 1, 0, 0});
    }
    Bytes disc_set;
    put32(disc_set, 1);
    const Bytes d = disc_entry(1, 0x11);
    disc_set.insert(disc_set.end(), d.begin(), d.end());

    // The huge header claims 0xFFFFFFFF * 4,000,000 record bytes, about 1.7e16, far past 32 bits.
    // It is answered with "file size" and not "record size", so the size comparison comes first.
    // For unknown tags the top bit decides: 0x80000FFF is skipped, though its padding must still
    // be zero, while 0x305 is mandatory and refused. 0x800001FF is refused in spite of its top
    // bit, because it falls in the identity/marker family.
    const std::vector<Refusal> cases = {
        {"one byte longer", longer, "file size"},
        {"one byte shorter", shorter, "file size"},
        {"a header sized past any file", v3(0xFFFFFFFFu, 4000000, {}, {}), "file size"},
        {"entry past the area", past_area, "extension length"},
        {"nonzero padding after a skipped 39-byte entry", v3(8, 4, entry(0x80000FFFu, Bytes(39, 7), 1), rec4),
         "extension padding"},
        {"unknown identity/marker family tag", v3(8, 4, entry(0x800001FFu, Bytes(4, 0)), rec4),
         "unsupported identity/marker tag"},
        {"replay mandatory tag", v3(8, 4, entry(0x305u, Bytes(4, 0)), rec4), "unsupported mandatory extension tag"},
        {"four of five identity entries", v3(8, 4, identity(kPin, false), rec4), "partial identity"},
        {"upper-case pin", v3(8, 4, text_entry(0x80000101u, upper), rec4), "pin hex"},
        {"short pin", v3(8, 4, text_entry(0x80000101u, "abc"), rec4), "pin length"},
        {"unknown boot mode", v3(8, 4, text_entry(0x80000105u, "fast"), rec4), "boot mode"},
        {"identity text byte", v3(8, 4, text_entry(0x80000102u, "SLUS\x01"), rec4), "identity text byte"},
        {"two markers at one frame", v3(8, 4, cat({marker(2, 1), marker(2, 2)}), rec4), "marker order"},
        {"marker past the route", v3(8, 4, marker(5, 1), rec4), "marker frame"},
        {"events without a disc set", v3(8, 4, entry(0x202, two_events), rec4), "console events require disc set"},
        {"header flags", [&] {
             Bytes b = v3(8, 4, {}, rec4);
             // Byte 20 is the low byte of the flags word.
             b[20] = 1;
             return b;
         }(),
         "flags"},
        {"extension size not a multiple of 4", [&] {
             Bytes b = v3(8, 4, {}, rec4);
             // Byte 24 is the low byte of the extension size. The file has 60 bytes while the
             // header now asks for 28 + 2 + 32 = 62, so the multiple-of-4 check must come before
             // the file size check to give this reason.
             b[24] = 2;
             return b;
         }(),
         "extension size"},
        {"no frames", v3(8, 0, {}, {}), "frame count"},
        {"record size without a port layout", v3(10, 1, {}, Bytes(10, 0)), "record size"},
        {"long route without capacity admission", v3(8, 1000001, {}, still_digital(1000001)),
         "long route lacks capacity admission"},
        {"DualShock Analog button 2", v3(12, 1, {}, dual_analog_2), "record sequence/button/reserved"},
        {"record 3 after record 1", v3(8, 2, {}, seq_gap), "record sequence/reserved"},
        {"65,537 distinct inputs", v3(8, 65537, {}, alternating_digital(65537)), "step capacity"},
        {"131,073 distinct inputs with admission", v3(8, 131073, capacity_admission(), alternating_digital(131073)),
         "step capacity"},
        {"checkpoint without marker",
         [&] {
             // The checkpoint names frame 3 but the one marker is at frame 2; a checkpoint needs a
             // marker at its own frame.
             Bytes c;
             put32(c, 3);
             c.resize(INPUT_ROUTE_CHECKPOINT_BYTES, 0);
             return v3(8, 4, cat({marker(2, 1), entry(0x80000111u, c)}), rec4);
         }(),
         "checkpoint without marker"},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(v3_read(c.file), c.reason);
        EXPECT_EQ(t.meta->frame_count, 0u) << "a refused route leaves the record zero";
    }
    // The two events at one frame pass once the set is there.
    EXPECT_EQ(v3_read(v3(8, 4, cat({entry(0x202, two_events), entry(0x203, disc_set)}), rec4)), "");
    // In this file the disc set (0x203) follows the events (0x202), so the reader cannot refuse
    // the events on meeting them; it has to judge once the later entries are read.
    EXPECT_EQ(t.meta->console_event_count, 2u);
}

TEST_F(RouteFiles, SkippedAndAdmittedEntries) {
    // An unknown optional tag outside the identity family, 39 bytes with zero padding.
    EXPECT_EQ(v3_read(v3(8, 4, entry(0x80000FFFu, Bytes(39, 7)), still_digital(4))), "");
    EXPECT_EQ(t.meta->step_count, 1u) << "equal records cost one step";
    // One million frames is the most a route may have without admission; one more passes on the
    // next line with the admission entry. Still records keep both at one step, so the step
    // capacity plays no part.
    EXPECT_EQ(v3_read(v3(8, 1000000, {}, still_digital(1000000))), "");
    EXPECT_EQ(v3_read(v3(8, 1000001, capacity_admission(), still_digital(1000001))), "");
    EXPECT_EQ(t.meta->frame_count, 1000001u);
    EXPECT_EQ(t.meta->capacity_admitted, 1);
}

// The limits are 65,536 steps without admission and 131,072 with it. The refusals above cover one
// step more in both cases.
TEST_F(RouteFiles, StepCapacityIsExactlyTheTableSize) {
    EXPECT_EQ(v3_read(v3(8, 65536, {}, alternating_digital(65536))), "");
    EXPECT_EQ(t.meta->step_count, 65536u);
    // Slot 65535 holds record 65,536, an even one, hence 0xFFBF: the last slot is really filled.
    EXPECT_EQ(t.digital[65535].buttons, 0xFFBF);
    EXPECT_EQ(v3_read(v3(8, 131072, capacity_admission(), alternating_digital(131072))), "");
    EXPECT_EQ(t.meta->step_count, 131072u);
}

TEST_F(RouteFiles, AFullRouteFillsTheMetadata) {
    // A count word of 1, then one device byte per port; it reads back as port_count 1 and
    // port1_device 2.
    Bytes layout{1, 0, 0, 0, 2};
    Bytes records;
    // Records 1 to 3, 4 to 5 and 6 form three steps with counts 3, 2 and 1. Record 6 differs from
    // record 5 in its Analog byte alone, and that is enough to start a new step.
    for (uint32_t i = 1; i <= 6; ++i) dualshock_record(records, i, i <= 3 ? 0xFFFF : 0xBFFF, i == 6);
    Bytes checkpoint;
    put32(checkpoint, 4);
    put32(checkpoint, 0);
    put32(checkpoint, 0x12345678);
    put32(checkpoint, 0x9);
    checkpoint.resize(INPUT_ROUTE_CHECKPOINT_BYTES, 0x5A);
    // The checkpoint at frame 4 relies on marker(4, 2). The ten bytes under 0x80000304 would make
    // no valid thumbnail, since they would read as 257 pixels wide with hardly any pixels, but
    // this reader passes over the entry.
    const Bytes route = v3(12, 6,
                           cat({entry(0x201, layout), identity(kPin), marker(1, 1), marker(4, 2),
                                entry(0x80000111u, checkpoint), entry(0x80000304u, Bytes(10, 1))}),
                           records);
    ASSERT_EQ(v3_read(route), "");
    const InputRouteMeta& m = *t.meta;
    EXPECT_EQ(m.record_size, 12u);
    EXPECT_EQ(m.frame_count, 6u);
    EXPECT_EQ(m.step_count, 3u);
    EXPECT_EQ(t.dualshock[0].count, 3u);
    EXPECT_EQ(t.dualshock[1].buttons, 0xBFFF);
    EXPECT_EQ(t.dualshock[1].sticks[1], 0x7F);
    EXPECT_EQ(t.dualshock[2].analog, 1);
    EXPECT_EQ(m.identity_present, 1);
    EXPECT_STREQ(m.pin, kPin.c_str());
    EXPECT_STREQ(m.disc_serial, "SLUS-01234");
    EXPECT_STREQ(m.bios_name, "SCPH1001");
    EXPECT_STREQ(m.boot_mode, "hle-calls");
    EXPECT_EQ(m.disc_digest_kind, 1);
    EXPECT_EQ(m.disc_digest[31], 0xAB);
    EXPECT_EQ(m.port_count, 1u);
    EXPECT_EQ(m.port1_device, 2);
    ASSERT_EQ(m.marker_count, 2u);
    EXPECT_EQ(m.markers[1].frame, 4u);
    EXPECT_EQ(m.markers[1].kind, 2);
    ASSERT_EQ(m.checkpoint_count, 1u);
    // The low word 0x12345678 comes first in the file, then the high word 0x9.
    EXPECT_EQ(t.checkpoints[0].cycles, 0x912345678ull);
    EXPECT_EQ(t.checkpoints[0].page_fnv[511], 0x5A5A5A5A5A5A5A5Aull);
}

// Two-pad and DualShock records are both 12 bytes long, so the port layout entry and not the
// record size tells them apart.
TEST_F(RouteFiles, TwoDigitalPortsNeedTheTwoPadTable) {
    Bytes records;
    for (uint32_t i = 1; i <= 3; ++i) {
        put32(records, i);
        put16(records, 0xFFFE);
        put16(records, 0);
        put16(records, uint16_t(0xFFF0 + i));
        put16(records, 0);
    }
    const Bytes route = v3(12, 3, entry(0x201, Bytes{2, 0, 0, 0, 1, 1}), records);
    ASSERT_EQ(v3_read(route), "");
    // Port 1 stays the same in all three records; the change in port 2 alone makes three steps.
    EXPECT_EQ(t.meta->step_count, 3u);
    EXPECT_EQ(t.two_pad[2].port2, 0xFFF3);
    auto f = open(route);
    // A null two-pad table marks a caller that cannot take this layout. The reader then refuses
    // the route instead of writing through the pointer.
    EXPECT_STREQ(input_route_v3_read_impl_capacity(f.get(), t.meta.get(), t.digital.data(), t.dualshock.data(),
                                                   nullptr, t.checkpoints.data()),
                 "declared port layout not supported");
}

TEST_F(RouteFiles, FirstAndSecondVersions) {
    // 9 is neither a right result nor zero, so the checks below show that the reader wrote both
    // counts.
    uint32_t steps = 9, frames = 9;
    auto v1 = open(v1_v2("PSXRTI1", 1, 8, 5, alternating_digital(5)));
    EXPECT_EQ(input_route_read(v1.get(), t.digital.data(), &steps, &frames), nullptr);
    EXPECT_EQ(steps, 5u);
    EXPECT_EQ(frames, 5u);

    struct Case {
        Bytes file;
        bool dualshock;
        const char* reason;
    };
    Bytes trailing = v1_v2("PSXRTI1", 1, 8, 2, still_digital(2));
    trailing.push_back(0);
    Bytes ds;
    dualshock_record(ds, 1, 0xFFFF, 2);
    // Unlike the third version, these readers answer a missing record and an extra byte with
    // different reasons. The header identity covers the record size too: "PSXRTI2" with 8-byte
    // records is refused by it.
    const std::vector<Case> cases = {
        {Bytes(10, 0), false, "short header"},
        {v1_v2("PSXRTI2", 1, 8, 1, still_digital(1)), false, "header identity"},
        {v1_v2("PSXRTI1", 1, 8, 0, {}), false, "frame count"},
        {v1_v2("PSXRTI1", 1, 8, 1, still_digital(1), 1), false, "frame count"},
        {v1_v2("PSXRTI1", 1, 8, 3, still_digital(2)), false, "short record"},
        {trailing, false, "trailing bytes/read error"},
        {v1_v2("PSXRTI1", 1, 8, 65537, alternating_digital(65537)), false, "step capacity"},
        {v1_v2("PSXRTI2", 2, 8, 1, {}), true, "header identity"},
        {v1_v2("PSXRTI2", 2, 12, 1, ds, 1), true, "frame count/reserved"},
        {v1_v2("PSXRTI2", 2, 12, 1, ds), true, "record sequence/button/reserved"},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        auto f = open(cases[i].file);
        // Set again for every case, because the refusal before it left both at zero.
        steps = frames = 9;
        const char* r = cases[i].dualshock ? input_dualshock_route_read(f.get(), t.dualshock.data(), &steps, &frames)
                                           : input_route_read(f.get(), t.digital.data(), &steps, &frames);
        EXPECT_STREQ(r ? r : "", cases[i].reason);
        EXPECT_EQ(steps, 0u);
        EXPECT_EQ(frames, 0u);
    }
}

} // namespace
