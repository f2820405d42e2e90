// The four device state sections side by side. Busy states: a section written mid-activity
// and read into a freshly reset device (VRAM and sound RAM copied as the state container
// does) writes the same bytes again, and both copies give the same output over the next
// 100,000 guest cycles. Refusals: a section one byte short or long leaves the live device
// byte-identical.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "cdrom_port_harness.h"
#include "devices/cdrom/cdrom_snapshot.h"
#include "devices/memcard/memcard.h"
#include "devices/sio/sio_snapshot.h"
#include "devices/spu/spu.h"
#include "devices/spu/spu_snapshot.h"
#include "disc_fixtures.h"
#include "gpu/gpu.h"
#include "gpu/gpu_snapshot.h"
#include "machine/interrupts/interrupt_controller.h"
#include "sio_harness.h"
#include "support/temp_dir.h"
#include "support/test_bios_backend.h"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr uint64_t kWindow = 100000;

// One device's section family and its side of the container.
struct Device {
    std::function<Bytes()> write;
    std::function<int(const Bytes&)> read;
    std::function<Bytes()> memory;             // VRAM or sound RAM, as the container stores it
    std::function<void(const Bytes&)> restore; // puts the memory back
};

Bytes nothing() { return {}; }
void ignore(const Bytes&) {}

// VRAM travels apart from the section, through the last two functions. Both rely on vram being an
// array, since sizeof would otherwise give a pointer's size.
const Device kGpu{
    [] {
        Bytes b(gpu_snapshot_bytes());
        gpu_snapshot_write(b.data());
        return b;
    },
    [](const Bytes& b) { return gpu_snapshot_read(b.data(), (uint32_t)b.size()); },
    [] { return Bytes((const uint8_t*)vram, (const uint8_t*)vram + sizeof vram); },
    [](const Bytes& m) { std::memcpy(vram, m.data(), sizeof vram); },
};

const Device kCdrom{
    [] {
        Bytes b(cdrom_snapshot_bytes());
        cdrom_snapshot_write(b.data());
        return b;
    },
    [](const Bytes& b) { return cdrom_snapshot_read(b.data(), (uint32_t)b.size()); },
    nothing,
    ignore,
};

const Device kSpu{
    [] {
        Bytes b(spu_snapshot_bytes());
        spu_snapshot_write(b.data());
        return b;
    },
    [](const Bytes& b) { return spu_snapshot_read(b.data(), (uint32_t)b.size()); },
    [] { return Bytes(spu_get_ram_ptr(), spu_get_ram_ptr() + spu_get_ram_bytes()); },
    [](const Bytes& m) { std::memcpy(spu_get_ram_ptr(), m.data(), m.size()); },
};

const Device kSio{
    [] {
        Bytes b(sio_snapshot_bytes());
        sio_snapshot_write(b.data());
        return b;
    },
    [](const Bytes& b) { return sio_snapshot_read(b.data(), (uint32_t)b.size()); },
    nothing,
    ignore,
};

// The carry-over test calls fresh, make_busy, run, then fresh and run again, so nothing left in
// static state may change the second pass.
struct BusyCase {
    const char* name;
    const Device* device;
    std::function<void()> fresh;      // a freshly reset device (and what the case's run needs)
    std::function<void()> make_busy;  // on a fresh device
    // Must be repeatable from the same state and must not be empty, or two dead runs would compare
    // equal.
    std::function<std::string()> run; // the next kWindow cycles, as output
    std::function<void()> finish = [] {};
};

// ---- GPU ----

struct Gpu {
    static void fresh() { gpu_reset_state(1); }
    static void gp0(std::initializer_list<uint32_t> words) {
        for (uint32_t w : words) gpu_write_gp0(w);
    }
    // The rest of the command stream, then a readback of the area drawn and the status.
    static std::string finish(std::initializer_list<uint32_t> words) {
        // These words complete the command that make_busy left open, so they only make sense to a
        // GPU that still holds its first part.
        gp0(words);
        gp0({0x02204060, 0x00100300, 0x00040004}); // a fill behind it
        gp0({0xC0000000, 0x00000000, 0x00400040});
        std::string out;
        for (int i = 0; i < 64 * 64 / 2; ++i) {
            const uint32_t w = gpu_read_gpuread();
            out.append((const char*)&w, 4);
        }
        // Bit 31 of GPUSTAT is the even/odd line flag, which follows display timing, so it is kept
        // out of the comparison.
        const uint32_t stat = gpu_read_gpustat() & ~0x80000000u;
        out.append((const char*)&stat, 4);
        psx_cycle_count += kWindow;
        return out;
    }
};

// ---- CD-ROM ----

struct Cd {
    static inline const char* path = nullptr;
    // Shared by tap and run, so audio and interrupts land in one string in the order they happen.
    static inline std::string trace;
    static void tap(const int16_t* frames, int32_t count) {
        // The mark shows where each delivery begins, so the same audio cut into other pieces
        // counts as a difference.
        trace.append("A");
        trace.append((const char*)frames, (size_t)count * 4);
    }
    static void fresh() {
        cd_test::mount(path);
        psx::cdrom_set_audio_tap(tap);
    }
    // Every interrupt with its response and the first data bytes, and the audio sent.
    static std::string run() {
        trace.clear();
        const uint64_t end = psx_cycle_count + kWindow;
        while (psx_cycle_count < end) {
            cd_test::advance_to_event(end - psx_cycle_count);
            if (!cd_test::flag()) continue;
            // The absolute cycle goes into the output, so an interrupt one cycle late fails the
            // case. This is why the test puts psx_cycle_count back before the second run.
            trace += "@" + std::to_string(psx_cycle_count) + " INT" + std::to_string(cd_test::flag());
            const cd_test::Answer a = cd_test::take_answer();
            trace.append((const char*)a.bytes.data(), a.bytes.size());
            const Bytes data = cd_test::read_data(16);
            trace.append((const char*)data.data(), data.size());
        }
        return trace;
    }
};

// ---- SPU ----

struct Spu {
    // Read by fresh, so a case sets it first. The environment variable is put in place before
    // spu_init, which then runs under the chosen model.
    static inline bool source = false;
    static inline const Bytes tone = [] {
        Bytes b(32, 0);
        const uint8_t nib[] = {1, 3, 5, 7, 7, 5, 3, 1, 0xF, 0xD, 0xB, 9, 9, 0xB};
        for (int blk = 0; blk < 2; ++blk) {
            b[16 * blk] = 0x01;
            b[16 * blk + 1] = blk ? 0x03 : 0x00;
            // Two samples share a byte, the first in the low half: values 1 and 3 make byte 2
            // equal 0x31. The 28 samples fill bytes 2 to 15 with the 14-value pattern twice over.
            for (int i = 0; i < 28; ++i) b[16 * blk + 2 + i / 2] |= (uint8_t)((nib[i % 14] & 0xF) << (4 * (i & 1)));
        }
        return b;
    }();
    static void w(uint32_t off, uint16_t v) { spu_write(0x1F801C00u + off, v); }
    static void fresh() {
        if (source)
            setenv("PSX_GPU_DMA_MODEL", "octoshock-2.2.2-bounded-quad", 1);
        else
            unsetenv("PSX_GPU_DMA_MODEL");
        spu_init();
        spu_register_sample_bank(3, tone.data(), (uint32_t)tone.size());
    }
    static void voice(int v, uint32_t start, uint16_t pitch) {
        // Each voice has 16 bytes of registers, so voice 3 starts at offset 0x30. Start addresses
        // are in units of 8 bytes: 0x1000 is written as 0x200.
        const uint32_t o = 16u * v;
        w(o + 0, 0x3000);
        w(o + 2, 0x2800);
        w(o + 4, pitch);
        w(o + 6, (uint16_t)(start / 8));
        w(o + 8, 0x00FF);
        w(o + 10, 0x1FC0);
    }
    // Loads the tone at 0x1000 through the transfer registers, then starts three voices on it.
    // Pitch 0x1000 is 44,100 Hz, so they play at a half, four thirds and a quarter of that rate
    // and drift to different points in the sample.
    static void busy(bool with_private) {
        w(0x1A6, 0x1000 / 8);
        for (size_t i = 0; i < tone.size(); i += 2) w(0x1A8, (uint16_t)(tone[i] | tone[i + 1] << 8));
        w(0x180, 0x3FFF);
        w(0x182, 0x3FFF);
        w(0x184, 0x2000); // reverb output volume
        w(0x186, 0x2000);
        w(0x1DC4 - 0x1C00, 0x4000);
        w(0x1DFC - 0x1C00, 0x4000);
        w(0x1DFE - 0x1C00, 0x4000);
        w(0x1DD4 - 0x1C00, 0x0040);
        w(0x1DD6 - 0x1C00, 0x0040);
        w(0x1A2, 0xE000);
        voice(0, 0x1000, 0x0800);
        voice(3, 0x1000, 0x1555);
        voice(7, 0x1000, 0x0400);
        w(0x198, 0x0089); // voices 0, 3, 7 into the reverb
        w(0x188, 0x0089);
        w(0x1AA, 0xC080);
        if (with_private) {
            const SpuPrivateVoiceParams p{0x2000, 0x1800, 0x0A00, 0, 0x00FF, 0x1FC0, 0, 0};
            spu_private_voice_play(4, 3, &p, 2);
        }
        // A sample is 768 cycles. Fifty steps of 2321 make 116,050 cycles, or 151 samples and 82
        // cycles, so the steps do not add up to a whole number of samples.
        for (int i = 0; i < 50; ++i) {
            psx_cycle_count += 768 * 3 + 17;
            spu_catch_up();
        }
        spu_output_flush();
    }
    static std::string run() {
        std::string out;
        // Twenty steps, each drained until the queue gives nothing more. A frame is two 16-bit
        // samples, hence 4 bytes for each one popped.
        for (uint64_t t = 0; t < kWindow; t += 5000) {
            psx_cycle_count += 5000;
            spu_catch_up();
            int16_t frames[2 * 64];
            uint32_t n;
            while ((n = spu_output_pop(frames, 64)) > 0) out.append((const char*)frames, n * 4);
        }
        return out;
    }
};

// ---- serial port ----

struct Sio {
    static inline vdz_test::TempDir* cards = nullptr;
    static void fresh() {
        sio_test::power_on_port();
        i_stat = 0;
    }
    // A card write on slot 1 halfway through its frame, a byte shifting, and slot 2's
    // context parked in the middle of a read.
    static void busy() {
        sio_test::select(0);
        // Card select, write command, two empty bytes, then the sector number, high byte first:
        // sector 5. The next loop sends 40 of the 128 data bytes, 0x30 to 0x57.
        for (uint8_t b : {0x81, 0x57, 0x00, 0x00, 0x00, 0x05}) sio_test::send(b);
        for (int i = 0; i < 40; ++i) sio_test::send((uint8_t)(0x30 + i));
        // Slot 2's context is set by patching a written section and reading it back in. Offset 324
        // is tied to the section's layout, so a field added ahead of it moves this number too.
        Bytes s = kSio.write();
        const size_t slot2 = 324;
        for (int i = 0; i < 4; ++i) s[slot2 + i] = i == 0 ? 10 : 0;
        s[slot2 + 4] = 0x52;
        // A failed assertion leaves only this function; the tests stop on HasFatalFailure after
        // make_busy.
        ASSERT_EQ(kSio.read(s), 1);
        sio_write(sio_test::kData, 0xA5);
        sio_tick(500);
    }
    static std::string run() {
        std::vector<uint8_t> rest;
        for (int i = 0; i < 60; ++i) rest.push_back((uint8_t)i);
        sio_tick(3000);
        std::string out = sio_test::transcript(rest);
        // Bit 7 of I_STAT is the controller and memory card interrupt, so the result ends in I128
        // or I0.
        out += " I" + std::to_string(i_stat & 0x80);
        psx_cycle_count += kWindow;
        return out;
    }
};

class DeviceSections : public ::testing::Test {
  protected:
    // strdup, because the path string is a temporary that is gone at the end of this statement,
    // while the drive cases mount from the pointer later.
    static void SetUpTestSuite() { Cd::path = strdup(disc_test::discs().cue.string().c_str()); }
    void SetUp() override {
        vdz_test::reset_machine(&ctx);
        ASSERT_EQ(memcard_init(cards.path().c_str()), 0);
        psx_cycle_count = 5000;
    }
    // The environment variable goes before spu_init, so the SPU is set up again without the source
    // model. Both card slots are rebound while the cards directory still exists, since members are
    // destroyed after TearDown.
    void TearDown() override {
        psx::cdrom_set_audio_tap(nullptr);
        unsetenv("PSX_GPU_DMA_MODEL");
        sio_test::deselect();
        memcard_rebind_path(0, nullptr);
        memcard_rebind_path(1, nullptr);
        spu_init();
    }
    CPUState ctx{};
    vdz_test::TempDir cards;
};

// Where two outputs part, for a readable failure.
std::string first_difference(const std::string& a, const std::string& b) {
    // If one output is the start of the other, the position is the shorter one's length. For abc
    // and abd it is 2.
    size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
    return "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size()) + ", first difference at " +
           std::to_string(i);
}

std::vector<BusyCase> busy_cases() {
    using namespace cd_test;
    return {
        {"GPU mid-upload", &kGpu, Gpu::fresh,
         [] {
             Gpu::gp0({0xE6000001, 0xA0000000, 0x00080010, 0x00040006}); // 6 x 4 at (16, 8), mask set
             // 24 pixels need 12 words. Three go now, and the nine in the run complete the upload.
             Gpu::gp0({0x7FFF001F, 0x03E07C00, 0x12345678});
         },
         [] {
             return Gpu::finish({0x11111111, 0x22222222, 0x33333333, 0x44444444, 0x55555555, 0x66666666, 0x77777777,
                                 0x88888888, 0x99999999});
         }},
        {"GPU mid-polyline", &kGpu, Gpu::fresh,
         [] {
             Gpu::gp0({0xE3000000, 0xE4000000 | (511u << 10) | 1023u, 0xE5000000 | (3u << 11) | 5u});
             // Ends on a colour whose vertex has not come. The run sends that vertex, one more
             // colour and vertex, and the 0x55555555 that ends the polyline.
             Gpu::gp0({0x58FF0000, 0x00100010, 0x0000FF00, 0x00200030, 0x000000FF}); // shaded, one segment in
         },
         [] {
             return Gpu::finish({0x00400020, 0x00FFFFFF, 0x00050005, 0x55555555});
         }},
        {"GPU mid-collect with a readback running", &kGpu, Gpu::fresh,
         [] {
             Gpu::gp0({0xE3000000, 0xE4000000 | (511u << 10) | 1023u, 0xE1000200}); // dithered
             Gpu::gp0({0x02FF00FF, 0x00000000, 0x00020004});
             // 4 by 2 pixels are four words; one is read here and three are left for the run.
             Gpu::gp0({0xC0000000, 0x00000000, 0x00020004});
             gpu_read_gpuread();
             Gpu::gp0({0x3000FF00, 0x00000000, 0x0000FF00}); // a shaded triangle, 3 of 6 words in
         },
         [] {
             std::string out;
             for (int i = 0; i < 3; ++i) {
                 const uint32_t w = gpu_read_gpuread();
                 out.append((const char*)&w, 4);
             }
             return out + Gpu::finish({0x00000040, 0x000000FF, 0x00400020});
         }},
        {"drive reading with a data-ready record waiting", &kCdrom, Cd::fresh,
         [] {
             // The address is BCD minutes, seconds and frames: 00:02:16 is 166 frames, less the
             // 150 before sector 0, so sector 16.
             ASSERT_EQ(command(Setloc, {0x00, 0x02, 0x16}).irq, 3);
             ASSERT_EQ(command(SetMode, {0x80}).irq, 3); // double speed
             ASSERT_EQ(command(ReadN).irq, 3);
             ASSERT_NE(cycles_until_flag(8000000), kNoEvent); // INT1, left unacknowledged
             advance(cdrom_cycles_to_irq(kNoEvent));          // the next sector waits in a record
             // At double speed a sector takes 225,792 cycles, so 200,000 leave about 25,800 until
             // the next, well inside the window.
             advance(200000);
         },
         Cd::run},
        {"drive playing CD-DA", &kCdrom, Cd::fresh,
         [] {
             ASSERT_EQ(command(SetMode, {0x04}).irq, 3); // reports
             ASSERT_EQ(command(Play, {0x02}).irq, 3);
             advance(2 * 451584 + 400000); // the next sector falls inside the window
         },
         Cd::run},
        {"SPU with voices and reverb", &kSpu, [] { Spu::source = false, Spu::fresh(); }, [] { Spu::busy(false); },
         Spu::run},
        {"SPU with private voices", &kSpu, [] { Spu::source = false, Spu::fresh(); }, [] { Spu::busy(true); },
         Spu::run},
        {"SPU source model with private voices", &kSpu, [] { Spu::source = true, Spu::fresh(); },
         [] { Spu::busy(true); }, Spu::run},
        {"serial port mid card write with a parked slot", &kSio, Sio::fresh, Sio::busy, Sio::run},
    };
}

TEST_F(DeviceSections, BusyStatesCarryIntoAFreshDevice) {
    for (const BusyCase& c : busy_cases()) {
        SCOPED_TRACE(c.name);
        c.fresh();
        c.make_busy();
        if (HasFatalFailure()) return;
        // Clock and interrupt status belong to the machine rather than to the section under test,
        // so they are noted here and put back by hand before the second run.
        const uint64_t at = psx_cycle_count;
        const uint32_t irq = i_stat;
        const Bytes taken = c.device->write();
        const Bytes memory = c.device->memory();
        const std::string original = c.run();
        ASSERT_FALSE(original.empty());

        c.fresh();
        psx_cycle_count = at;
        i_stat = irq;
        c.device->restore(memory);
        ASSERT_EQ(c.device->read(taken), 1);
        // Compared before the second run moves the state on. EXPECT_TRUE keeps gtest from printing
        // the raw bytes.
        EXPECT_TRUE(c.device->write() == taken);
        const std::string copy = c.run();
        EXPECT_TRUE(copy == original) << first_difference(original, copy);
    }
}

TEST_F(DeviceSections, SectionsOneByteShortOrLongChangeNothing) {
    for (const BusyCase& c : busy_cases()) {
        SCOPED_TRACE(c.name);
        c.fresh();
        c.make_busy();
        if (HasFatalFailure()) return;
        const Bytes before = c.device->write();
        Bytes shorter(before.begin(), before.end() - 1);
        Bytes longer = before;
        longer.push_back(0);
        // Both go to the live, busy device. One comparison at the end covers both, since a change
        // by either read would show in the section written last.
        EXPECT_EQ(c.device->read(shorter), 0);
        EXPECT_EQ(c.device->read(longer), 0);
        EXPECT_TRUE(c.device->write() == before);
    }
}

} // namespace
