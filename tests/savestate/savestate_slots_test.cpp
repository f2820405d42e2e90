// Save-state slots on the state of a machine that ran a guest program: the slot files'
// names per BIOS, disc and mod content, the thumbnail's bytes, saves deferred at an
// exception vector, refused loads that leave the machine as it was, a slot kept on another
// disc of the set, saves into a folder that cannot be written, the move of states from
// before the BIOS folders, and a good load resuming at the saved PC.
#include <gtest/gtest.h>
#include <setjmp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "frontend/osd/host_osd.h"
#include "gpu/gpu.h"
#include "gpu/gpu_ports.h"
#include "hdassets/hd_textures.h"
#include "machine/cpu/cpu_state.h"
#include "machine/kernel/interrupt_latches.h"
#include "machine/kernel/scheduler.h"
#include "machine/memory/bus.h"
#include "machine/seams/savestate.h"
#include "devices/seams/savestate.h"
#include "savestate/container/boot_state.h"
#include "savestate/slots/savestate_services.h"
#include "savestate/slots/savestate_slots.h"
#include "savestate/slots/savestate_status.h"
#include "support/temp_dir.h"
#include "support/test_bios_backend.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// The checksum handed to savestate_configure. One refused-load case configures with kBios + 1, so
// that a file saved under kBios no longer matches the run.
constexpr uint32_t kBios = 0x1BADB002u;
// Appears in every slot file name as eight hex digits, so 0xABCD becomes state_0000ABCD_.
constexpr uint32_t kEntry = 0x0000ABCDu;
// A PC that a save accepts. It is both the fixture's cpu.pc and the default hint of poll(), and
// the save and load messages print it as pc=0x80010000.
constexpr uint32_t kResume = 0x80010000u;

// A file that cannot be opened gives an empty vector, so tests check the size before they slice
// off a header.
Bytes file_bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
// An existing file is cut to the new content, and an empty vector leaves a file of zero bytes. The
// stream is a temporary, closed at the end of the statement, so the bytes can be read back on
// return.
void write_bytes(const fs::path& p, const Bytes& b) {
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), (std::streamsize)b.size());
}
size_t count_of(const std::string& all, const std::string& part) {
    size_t n = 0;
    // The search restarts one character after each hit, so overlapping matches count: "aa" is
    // found twice in "aaa".
    for (size_t at = all.find(part); at != std::string::npos; at = all.find(part, at + 1)) ++n;
    return n;
}

// What a refused load must leave exactly as it was.
struct MachineImage {
    // Raw copies, compared byte for byte by the defaulted operator==. A later change to the
    // machine does not reach an image already taken.
    Bytes ram, vram_bytes, cpu;
    bool operator==(const MachineImage&) const = default;
};
MachineImage image_of(const CPUState& cpu) {
    MachineImage m;
    m.ram.assign(g_psx_ram, g_psx_ram + g_psx_ram_size);
    m.vram_bytes.assign((const uint8_t*)vram, (const uint8_t*)vram + sizeof vram);
    m.cpu.assign((const uint8_t*)&cpu, (const uint8_t*)&cpu + sizeof cpu);
    return m;
}

// The slots' clock, in milliseconds. It moves only when a test changes it, so a timeout can be
// tested to the exact millisecond without waiting.
double g_now = 0;
double scripted_now() { return g_now; }

// Each test gets a new fixture object, and so its own folder and CPU. The slot services, the
// on-screen text, RAM and VRAM are shared by the whole process, which is why SetUp and TearDown
// put them back.
class SavestateSlots : public ::testing::Test {
  protected:
    void SetUp() override {
        psx::savestate::savestate_slots_reset();
        psx::frontend::host_osd_reset();
        // Set after the slots' reset, the same order used by the tests that reset halfway through.
        psx::savestate::savestate_slots_set_clock(scripted_now);
        g_now = 1000;
        vdz_test::reset_machine(&cpu);
        vdz_test::LoadedExe e;
        // The loader returns an error text, empty on success. A fatal failure in SetUp makes gtest
        // skip the test body, so no test runs on a machine without the guest program.
        ASSERT_EQ(vdz_test::load_psx_exe(std::string(VDZ_GUEST_DIR) + "/gpu_frame.exe", &e), "");
        vdz_test::run_guest(&cpu, e.entry);
        psx_irq_clear_resume_latches();
        // The guest run leaves the PC wherever it stopped. Tests need a known one, since the saved
        // PC is part of the expected messages.
        cpu.pc = kResume;
    }
    void TearDown() override {
        psx::savestate::savestate_slots_reset();
        // The disc scope is process-wide and goes into file names, so a test that sets it must not
        // pass it on to the next.
        savestate_set_disc_scope(0);
        psx::frontend::host_osd_reset();
    }
    // The token becomes the folder under root that holds the slots. The last argument stays 0
    // here; the migration test needs a real checksum there and calls savestate_configure itself.
    void configure(const fs::path& root, uint32_t bios = kBios, const char* token = "openbios") {
        savestate_configure(root.c_str(), bios, kEntry, token, 0);
    }
    // The poll's console output.
    std::string poll(uint32_t hint = kResume) {
        ::testing::internal::CaptureStdout();
        // A load that succeeds jumps out of this call and would leave the capture open. Tests of
        // good loads therefore call savestate_poll under their own setjmp; this helper is for
        // saves, deferrals and refusals.
        savestate_poll(&cpu, hint);
        std::fflush(stdout);
        return ::testing::internal::GetCapturedStdout();
    }
    // The request only queues the save; the poll that follows does the writing and prints the
    // result returned here.
    std::string save(int slot) {
        EXPECT_EQ(savestate_request_save(slot), 1);
        return poll();
    }
    // The name follows the configuration, disc scope and content scope at the time of the call, so
    // it has to be asked for again after any of them changes. A negative disc means the current
    // scope.
    std::string slot_name(int slot, const char* ext, int disc = -1) {
        char path[1024] = "";
        savestate_slot_file_name(slot, disc < 0 ? (int)savestate_disc_scope() : disc, ext, path, sizeof path);
        return path;
    }

    vdz_test::TempDir dir;
    CPUState cpu{};
};

// With a Beetle-style HD texture session the slot keeps its residency blob, which reads back.
TEST_F(SavestateSlots, AnHdTextureSessionLeavesItsResidencyBesideTheState) {
    // The states get a folder of their own, apart from the texture pack created next to it.
    configure(dir.path() / "states");
    const fs::path pack = dir.path() / "GAME-texture-replacements";
    fs::create_directories(pack);
    // The pack is read by name; its images are decoded only when drawn.
    write_bytes(pack / "0000ABCD-index.png", {'x'});
    char message[256] = "";
    ::testing::internal::CaptureStdout();
    const int opened = gpu_hd_textures_configure(pack.c_str(), 1, 0, message, sizeof message);
    ::testing::internal::GetCapturedStdout();
    ASSERT_EQ(opened, 1) << message;
    EXPECT_NE(save(0).find("SAVED slot 0"), std::string::npos);
    const Bytes blob = file_bytes(slot_name(0, "hdres"));
    // Guards the slice of the first four bytes below, which would run past the end of a missing or
    // short file.
    ASSERT_GE(blob.size(), 20u);
    EXPECT_EQ(Bytes(blob.begin(), blob.begin() + 4), (Bytes{'P', 'H', 'D', 'R'}));
    ::testing::internal::CaptureStdout();
    // Silence is the sign of success: a blob that does not fit the session prints a "not restored"
    // line, as the test on bad companion files shows.
    savestate_read_hd_residency(0);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "") << "restored silently";
    // A null pack ends the session, so the next save must leave no residency file. It also keeps
    // the session from reaching later tests.
    gpu_hd_textures_configure(nullptr, 0, 0, nullptr, 0);
    EXPECT_EQ(save(1).find("SAVED slot 1") != std::string::npos, true);
    EXPECT_FALSE(fs::exists(slot_name(1, "hdres")));
}

TEST_F(SavestateSlots, SlotFilesAreNamedByBiosEntryDiscAndContent) {
    savestate_set_disc_scope(2);
    // The trailing slash must be dropped: savestate_root_dir() is compared below with the root
    // without it.
    configure(dir.path().string() + "/");
    const std::string root = dir.path().string();
    struct Case {
        int slot;
        const char* ext;
        std::string want;
    };
    // Slots 0 to 11 are written with two digits, while slot 12 is the quick slot and has a word in
    // place of a number.
    const Case cases[] = {
        {0, "pst", root + "/openbios/state_0000ABCD_disc2_slot00.pst"},
        {11, "hdres", root + "/openbios/state_0000ABCD_disc2_slot11.hdres"},
        {12, "thumb", root + "/openbios/state_0000ABCD_disc2_quick.thumb"},
        {12, "pst", root + "/openbios/state_0000ABCD_disc2_quick.pst"},
    };
    for (const Case& c : cases) EXPECT_EQ(slot_name(c.slot, c.ext), c.want);
    char path[1024];
    ASSERT_EQ(savestate_slot_path(0, path, sizeof path), 1);
    EXPECT_STREQ(path, (root + "/openbios/state_0000ABCD_disc2_slot00.pst").c_str());
    EXPECT_STREQ(savestate_root_dir(), root.c_str());
    EXPECT_STREQ(savestate_dir(), (root + "/openbios").c_str());
    EXPECT_TRUE(fs::is_directory(root + "/openbios"));
    EXPECT_EQ(savestate_slot_path(0, path, 20), 0) << "a name longer than the buffer is no name";

    // Slot 13 has no name, and its requests fail without a word.
    EXPECT_EQ(savestate_slot_path(13, path, sizeof path), 0);
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(savestate_request_save(13), 0);
    EXPECT_EQ(savestate_request_load(13), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(psx::frontend::host_osd_last_text(), "");

    // Mod content adds its scope id.
    const std::string id(64, 'a');
    // The id goes between the disc token and the slot, so modded and plain states of one disc get
    // different files.
    ASSERT_EQ(savestate_set_content_scope(id.c_str()), 1);
    EXPECT_EQ(slot_name(3, "pst"), root + "/openbios/state_0000ABCD_disc2_mods_" + id + "_slot03.pst");
}

TEST_F(SavestateSlots, AContentIdThatIsNotSixtyFourLowerCaseHexDigitsRefusesEveryRequest) {
    configure(dir.path());
    // Each id breaks one rule: 63 digits instead of 64, an upper-case digit in last place, and the
    // right length with a letter that is not hex.
    const std::string ids[] = {std::string(63, 'a'), std::string(63, 'a') + "A", std::string(64, 'g')};
    for (const std::string& id : ids) {
        SCOPED_TRACE(id);
        EXPECT_EQ(savestate_set_content_scope(id.c_str()), 0);
        char path[1024];
        // After a refused id there is no path at all, rather than the name of the unmodded slot,
        // which would mix modded states with plain ones.
        EXPECT_EQ(savestate_slot_path(0, path, sizeof path), 0);
        const Bytes blob{1, 2, 3};
        // Slot 13 is here because it fails silently when the content is accepted. Getting the
        // content message instead shows that the content is checked before the slot number.
        const std::function<int()> requests[] = {
            [] { return savestate_request_save(0); },
            [] { return savestate_request_load(0); },
            [] { return savestate_request_save(13); },
            [&] { return savestate_request_load_blob_protocol(blob.data(), blob.size()); },
        };
        for (const auto& request : requests) {
            // Cleared before each request, so the text checked below must come from that request
            // and not from the one before it.
            psx::frontend::host_osd_reset();
            ::testing::internal::CaptureStdout();
            EXPECT_EQ(request(), 0);
            EXPECT_EQ(::testing::internal::GetCapturedStdout(),
                      "savestate: Save states require a verified content plan\n");
            EXPECT_EQ(psx::frontend::host_osd_last_text(), "Save states require a verified content plan");
        }
    }
    // The refusal does not stick: once a scope is accepted, requests go through again.
    EXPECT_EQ(savestate_set_content_scope(""), 1);
    EXPECT_EQ(savestate_request_save(0), 1);
}

TEST_F(SavestateSlots, ARootOfFiveHundredAndTwelveCharactersIsRefusedNotCut) {
    std::string root = dir.path().string() + "/";
    while (root.size() < 512) root += "x";
    ::testing::internal::CaptureStdout();
    configure(root);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("savestate: not configured"), std::string::npos) << out;
    // The message must quote the root at its full 512 characters, which shows that it was not
    // shortened on the way.
    EXPECT_NE(out.find(root), std::string::npos) << out;
    EXPECT_EQ(savestate_configured(), 0);
    EXPECT_TRUE(fs::is_empty(dir.path())) << "nothing was created under a shortened name";
    ::testing::internal::CaptureStdout();
    // The console and the screen get different wording for the same refusal.
    EXPECT_EQ(savestate_request_save(0), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "savestate: not configured\n");
    EXPECT_EQ(psx::frontend::host_osd_last_text(), "Save states are not available yet");
}

TEST_F(SavestateSlots, ASaveWritesTheStateAndAThumbnailOfTheDisplay) {
    configure(dir.path());
    // With the display off the thumbnail is black, so every pixel can be checked against a fixed
    // value whatever the guest drew.
    gpu_write_gp1(0x03000001u); // display off
    const std::string out = save(0);
    const std::string pst = slot_name(0, "pst");
    EXPECT_EQ(out, "savestate: SAVED slot 0 @ pc=0x80010000 -> " + pst + "\n");
    const Bytes state = file_bytes(pst);
    ASSERT_GE(state.size(), 4u);
    // These are the bytes of 0x50535842 in little-endian order, the same word that legacy_header
    // puts first.
    EXPECT_EQ(Bytes(state.begin(), state.begin() + 4), (Bytes{0x42, 0x58, 0x53, 0x50}));
    const Bytes thumb = file_bytes(slot_name(0, "thumb"));
    // A 12-byte header and four bytes for each of 128 x 96 pixels: 12 + 49152 = 49164.
    ASSERT_EQ(thumb.size(), 49164u);
    // Four bytes of tag, then width and height as little-endian words: 0x80 is 128 and 0x60 is 96.
    EXPECT_EQ(Bytes(thumb.begin(), thumb.begin() + 12),
              (Bytes{0x50, 0x53, 0x54, 0x48, 0x80, 0x00, 0x00, 0x00, 0x60, 0x00, 0x00, 0x00}));
    for (size_t at = 12; at < thumb.size(); at += 4)
        ASSERT_EQ(Bytes(thumb.begin() + at, thumb.begin() + at + 4), (Bytes{0x00, 0x00, 0x00, 0xFF})) << at;
    EXPECT_FALSE(fs::exists(slot_name(0, "hdres"))) << "no HD texture session, no residency file";
    // The screen counts slots from 1 while the API, the files and the console count from 0, so
    // slot 0 is shown as slot 1.
    EXPECT_EQ(psx::frontend::host_osd_last_text(), "Saved slot 1");
    EXPECT_EQ(savestate_last_save_pc(), kResume);
    EXPECT_EQ(savestate_slot_exists(0), 1);
    std::vector<uint32_t> pixels(128 * 96);
    EXPECT_EQ(savestate_read_thumb(0, pixels.data(), 128, 96), 1);
    // The file's bytes 00 00 00 FF read as one little-endian word.
    EXPECT_EQ(pixels[0], 0xFF000000u);
    // The size asked for must equal the stored one; the reader does not scale.
    EXPECT_EQ(savestate_read_thumb(0, pixels.data(), 64, 48), 0);

    char json[256];
    savestate_status_json(json, sizeof json);
    // The text is a run of members without the enclosing braces, for the caller to place inside an
    // object.
    EXPECT_STREQ(json, "\"generation\":1,\"pending\":0,\"last_ok\":1,\"last_op\":\"save\",\"last_slot\":0,"
                       "\"polls\":1,\"wait\":\"\"");
    SavestateStatus st{};
    savestate_get_status(&st);
    EXPECT_EQ(st.generation, 1u);
    // 0 stands for a save; the refused-load test sees 1 for a load.
    EXPECT_EQ(st.last_op, 0);
    // The request alone already changes the status: last_op turns to "load" and polls restarts at
    // 0, while last_ok and generation still describe the finished save. The load is never polled,
    // and TearDown's reset drops it.
    ASSERT_EQ(savestate_request_load(0), 1);
    savestate_status_json(json, sizeof json);
    EXPECT_STREQ(json, "\"generation\":1,\"pending\":1,\"last_ok\":1,\"last_op\":\"load\",\"last_slot\":0,"
                       "\"polls\":0,\"wait\":\"boundary\"");
}

TEST_F(SavestateSlots, ASaveAtAnExceptionVectorWaitsTwoSecondsThenFails) {
    configure(dir.path());
    cpu.pc = 0x80000080u; // parked at the exception vector: nothing to resume at
    // The return address and the poll's hint of 0 are closed off too, so neither offers an address
    // to resume at.
    cpu.gpr[31] = 0;
    ASSERT_EQ(savestate_request_save(0), 1);
    std::string out = poll(0);
    const std::string lead = "savestate: deferring slot 0 \u2014 no safe resume PC (";
    ASSERT_EQ(out.rfind(lead, 0), 0u) << out;
    // Kept because the failure message must end with the same figures as the deferral.
    const std::string figures = out.substr(lead.size());
    EXPECT_NE(figures.find("cpu=0x80000080"), std::string::npos) << figures;
    // 1999 ms after the first deferral, one short of the limit. The save must still be waiting,
    // and the deferral must not be printed again.
    g_now += 1999;
    out += poll(0);
    EXPECT_EQ(count_of(out, "deferring"), 1u) << out;
    EXPECT_EQ(savestate_pending(), 1);
    EXPECT_EQ(psx::frontend::host_osd_last_text(), "");
    // Exactly 2000 ms, from 1000 to 3000: the limit itself already counts as expired.
    g_now += 1;
    const std::string failed = poll(0);
    EXPECT_EQ(failed, "savestate: SAVE FAILED slot 0 \u2014 no safe resume PC (" + figures);
    EXPECT_EQ(psx::frontend::host_osd_last_text(), "Save failed slot 1");
    EXPECT_EQ(savestate_pending(), 0);
    EXPECT_EQ(g_psx_savestate_pending, 0);
    // Taking the flag clears it, so the second call returns 0.
    EXPECT_EQ(savestate_take_save_failed(), 1);
    EXPECT_EQ(savestate_take_save_failed(), 0);
    EXPECT_EQ(savestate_last_save_pc(), 0u);
    EXPECT_TRUE(fs::is_empty(savestate_dir())) << "nothing written";
}

// One way for a load to be refused. make receives the bytes of a good state and returns what is
// put in its place.
struct BadState {
    const char* name;
    std::function<Bytes(const Bytes&)> make;
    uint32_t bios; // the run's BIOS checksum at load time
};

TEST_F(SavestateSlots, ARefusedLoadLeavesTheMachineAsItWasAndSaysSo) {
    // The first case keeps the file intact and changes only the run's checksum. The last inverts
    // 64 bytes in the middle, so the start of the file still looks right and the damage lies
    // further in.
    const BadState cases[] = {
        {"another BIOS checksum", [](const Bytes& b) { return b; }, kBios + 1},
        {"truncated", [](const Bytes& b) { return Bytes(b.begin(), b.begin() + b.size() / 2); }, kBios},
        {"foreign", [](const Bytes& b) { return Bytes(b.size(), 0x5A); }, kBios},
        {"corrupt section", [](const Bytes& b) {
             Bytes c = b;
             for (size_t i = c.size() / 2; i < c.size() / 2 + 64; ++i) c[i] ^= 0xFF;
             return c;
         }, kBios},
    };
    for (const BadState& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh save made under kBios; the case's own checksum comes in
        // only with the second configure.
        psx::savestate::savestate_slots_reset();
        psx::savestate::savestate_slots_set_clock(scripted_now);
        configure(dir.path());
        save(2);
        const std::string pst = slot_name(2, "pst");
        write_bytes(pst, c.make(file_bytes(pst)));
        // The token is unchanged and the file name holds no checksum, so the load finds the same
        // file and has to refuse it by its content.
        configure(dir.path(), c.bios);
        // The machine moves on from the saved moment.
        for (uint32_t i = 0; i < 4096; ++i) g_psx_ram[0x20000 + i] ^= 0xA5;
        // RAM, VRAM, a register and the PC all move away from the saved values. Otherwise a load
        // that restored part of the state before failing could go unnoticed.
        vram[1234] ^= 0x7FFF;
        cpu.gpr[4] ^= 0x1234;
        cpu.pc = 0x80010040u;
        // Taken after the changes, since a refused load must keep the machine as it is now, not as
        // it was saved.
        const MachineImage before = image_of(cpu);
        psx::frontend::host_osd_reset();
        ASSERT_EQ(savestate_request_load(2), 1);
        poll(0x80010040u);
        EXPECT_TRUE(image_of(cpu) == before);
        EXPECT_EQ(psx::frontend::host_osd_last_text(), "Load failed slot 3");
        EXPECT_EQ(savestate_take_load_failed(), 1);
        EXPECT_EQ(savestate_take_load_failed(), 0);
        EXPECT_EQ(savestate_take_load_completed(), 0);
        SavestateStatus st{};
        savestate_get_status(&st);
        EXPECT_EQ(st.last_ok, 0);
        EXPECT_EQ(st.last_op, 1);
        EXPECT_EQ(st.pending, 0);
    }
}

TEST_F(SavestateSlots, AGoodLoadRestoresTheMachineAndResumesAtTheSavedPc) {
    configure(dir.path());
    save(12);
    const MachineImage saved = image_of(cpu);
    for (uint32_t i = 0; i < 4096; ++i) g_psx_ram[0x20000 + i] ^= 0xA5;
    cpu.pc = 0x80010040u;
    ASSERT_EQ(savestate_request_load(12), 1);
    std::string out;
    // A good load leaves savestate_poll by a jump to g_scheduler_jmpbuf, as if the scheduler loop
    // were running, so the test marks the loop active and sets the target itself.
    g_sched_loop_active = 1;
    ::testing::internal::CaptureStdout();
    // The first return is 0 and runs the poll. The jump returns here with another value and skips
    // the block, so both ways reach the end of the capture below.
    if (setjmp(g_scheduler_jmpbuf) == 0) {
        savestate_poll(&cpu, 0x80010040u);
        ADD_FAILURE() << "a good load does not return to the poll's caller";
    }
    std::fflush(stdout);
    out = ::testing::internal::GetCapturedStdout();
    // The flag and the pending resume are put back by hand, since no real scheduler loop is there
    // to consume them.
    g_sched_loop_active = 0;
    psx_scheduler_top_level_resume_clear();
    EXPECT_NE(out.find("\nsavestate: LOADED slot 12 -> resuming pc=0x80010000 (boot="), std::string::npos) << out;
    // The PC comes from the state, not from the 0x80010040 that the CPU and the hint held when the
    // load ran.
    EXPECT_EQ(g_sched_escape.resume_pc, kResume);
    EXPECT_EQ(Bytes(g_psx_ram, g_psx_ram + g_psx_ram_size), saved.ram);
    EXPECT_EQ(psx::frontend::host_osd_last_text(), "Quick loaded");
    EXPECT_EQ(savestate_take_load_completed(), 1);
    EXPECT_EQ(savestate_take_load_failed(), 0);
}

TEST_F(SavestateSlots, ASlotKeptOnlyOnAnotherDiscOfTheSetAsksForThatDisc) {
    savestate_set_disc_scope(3);
    configure(dir.path());
    save(0); // the state and thumbnail of disc 3
    savestate_set_disc_scope(2);
    const int roster[] = {1, 2, 3};
    savestate_set_disc_roster(roster, 3);
    // The current disc 2 has no file for the slot, so the roster is searched and disc 3 is found
    // to hold it.
    EXPECT_EQ(savestate_slot_disc(0), 3);
    EXPECT_EQ(savestate_slot_exists(0), 1);
    EXPECT_EQ(savestate_slot_exists(1), 0);
    std::vector<uint32_t> pixels(128 * 96, 0);
    EXPECT_EQ(savestate_read_thumb(0, pixels.data(), 128, 96), 1) << "disc 3's thumbnail";
    const MachineImage before = image_of(cpu);
    psx::frontend::host_osd_reset();
    ASSERT_EQ(savestate_request_load(0), 1);
    poll();
    // This test's session has no disc set: the front end refuses the mount and says why.
    EXPECT_EQ(psx::frontend::host_osd_last_text(), "Slot 1 needs disc 3: it is not a disc of this game");
    EXPECT_EQ(savestate_take_load_failed(), 1);
    // The refused mount must not leave the session switched to disc 3.
    EXPECT_EQ(savestate_disc_scope(), 2u);
    EXPECT_TRUE(image_of(cpu) == before);

    // Without a disc scope a slot is the current disc's alone.
    savestate_set_disc_scope(0);
    EXPECT_EQ(savestate_slot_disc(0), 0);
    EXPECT_EQ(savestate_slot_exists(0), 0);
}

TEST_F(SavestateSlots, BadCompanionFilesAreNotShownAndEmptyFilesCountAsMissing) {
    configure(dir.path());
    write_bytes(slot_name(4, "pst"), {});
    EXPECT_EQ(savestate_slot_exists(4), 0);
    // Starts at 1 so that the 0 below proves the call cleared it.
    time_t t = 1;
    EXPECT_EQ(savestate_slot_mtime(4, &t), 0);
    EXPECT_EQ(t, 0);
    save(4);
    std::vector<uint32_t> pixels(128 * 96);
    Bytes thumb = file_bytes(slot_name(4, "thumb"));
    // Only the tag is damaged and the size stays right, so the refusal rests on the tag.
    thumb[0] = 'X';
    write_bytes(slot_name(4, "thumb"), thumb);
    EXPECT_EQ(savestate_read_thumb(4, pixels.data(), 128, 96), 0);
    write_bytes(slot_name(4, "thumb"), {});
    EXPECT_EQ(savestate_read_thumb(4, pixels.data(), 128, 96), 0);

    ::testing::internal::CaptureStdout();
    write_bytes(slot_name(4, "hdres"), {});
    savestate_read_hd_residency(4); // empty: as missing, silent
    // The right tag, but cut off after six bytes. Only this read may print, so the expected text
    // holds the message once.
    write_bytes(slot_name(4, "hdres"), {'P', 'H', 'D', 'R', 0, 1});
    savestate_read_hd_residency(4);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "savestate: slot 4 HD texture residency not restored (different pack or VRAM); replacements resume on "
              "new uploads\n");
    char message[256];
    // The damaged thumbnail and residency files do not make the state itself unusable.
    EXPECT_EQ(savestate_slot_compatible(4, message, sizeof message), 1) << message;
    EXPECT_EQ(savestate_slot_compatible(5, message, sizeof message), 0);
    EXPECT_STREQ(message, "missing");
}

// Runs fn in a child that cannot write where root could (the tests run as root, which
// ignores a folder's permission bits); the child's exit status is fn's result.
int unprivileged(const std::function<int()>& fn) {
    // Text still buffered at the fork would exist in both processes and could be printed twice.
    std::fflush(stdout);
    const pid_t pid = ::fork();
    if (pid == 0) {
        // The group goes first, because a process that has given up root may no longer change it.
        // Exit status 90 means that the privileges could not be dropped.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(90);
        ::_exit(fn());
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // 99 marks a child that did not exit by itself, such as one ended by a signal. The child
    // leaves through _exit, so it runs no destructors and does not remove the parent's temporary
    // folder.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 99;
}

TEST_F(SavestateSlots, SavesIntoAReadOnlyFolderFailAndLeaveTheOldFilesWhole) {
    // The child runs as another user and has to pass through this folder to reach the slots.
    fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
    configure(dir.path());
    save(0);
    // An old residency file, so that the failed save can be seen to leave all three of the slot's
    // files alone.
    write_bytes(slot_name(0, "hdres"), {'o', 'l', 'd'});
    const Bytes pst = file_bytes(slot_name(0, "pst")), thumb = file_bytes(slot_name(0, "thumb"));
    fs::permissions(savestate_dir(), fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                         fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    // Each return value names the step that failed, and 0 means all passed. The child works on its
    // own copy of memory, so its changes to the CPU and the slot services do not reach the parent.
    const int result = unprivileged([&] {
        psx::frontend::host_osd_reset();
        cpu.gpr[8] ^= 1; // another moment than the one saved
        if (savestate_request_save(0) != 1) return 1;
        savestate_poll(&cpu, kResume);
        if (psx::frontend::host_osd_last_text() != "Save failed slot 1") return 2;
        if (savestate_take_save_failed() != 1) return 3;
        const Bytes other(1000, 0x33);
        if (savestate_write_slot(0, other.data(), other.size()) != 0) return 4;
        return 0;
    });
    // Write permission comes back before any check, so that the folder can be cleaned up
    // afterwards.
    fs::permissions(savestate_dir(), fs::perms::owner_all, fs::perm_options::add);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(file_bytes(slot_name(0, "pst")), pst);
    EXPECT_EQ(file_bytes(slot_name(0, "thumb")), thumb);
    EXPECT_EQ(file_bytes(slot_name(0, "hdres")), (Bytes{'o', 'l', 'd'}));
    size_t files = 0;
    for (const auto& e : fs::directory_iterator(savestate_dir())) {
        EXPECT_EQ(e.path().string().find(".tmp"), std::string::npos) << e.path();
        ++files;
    }
    // The state, the thumbnail and the residency file, with no temporary left beside them.
    EXPECT_EQ(files, 3u);
}

TEST_F(SavestateSlots, WriteSlotReplacesTheStateWholeThroughATemporary) {
    configure(dir.path());
    // The second state is shorter, so a write over the old file in place would leave 2000 bytes of
    // 0x11 at its end.
    const Bytes first(5000, 0x11), second(3000, 0x22);
    ASSERT_EQ(savestate_write_slot(7, first.data(), first.size()), 1);
    ASSERT_EQ(savestate_write_slot(7, second.data(), second.size()), 1);
    EXPECT_EQ(file_bytes(slot_name(7, "pst")), second);
    EXPECT_FALSE(fs::exists(slot_name(7, "pst") + ".tmp"));
    uint8_t* data = nullptr;
    size_t size = 0;
    ASSERT_EQ(savestate_read_slot(7, &data, &size), 1);
    EXPECT_EQ(Bytes(data, data + size), second);
    // savestate_read_slot hands over the buffer, and the caller releases it with free.
    std::free(data);
    // A destination that cannot be replaced keeps what it holds.
    fs::create_directory(slot_name(8, "pst"));
    ::testing::internal::CaptureStdout();
    // A file cannot be renamed over a directory, so the write must report 0 and also remove its
    // temporary.
    EXPECT_EQ(savestate_write_slot(8, first.data(), first.size()), 0);
    ::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(fs::is_directory(slot_name(8, "pst")));
    EXPECT_FALSE(fs::exists(slot_name(8, "pst") + ".tmp"));
}

// The start of an old state file: three words, then zeros up to 36 bytes. The BIOS checksum is the
// third word, at offset 8, and decides the folder that the file moves to.
Bytes legacy_header(uint32_t bios) {
    Bytes h(36, 0);
    const uint32_t words[] = {0x50535842u, 17, bios};
    std::memcpy(h.data(), words, sizeof words);
    return h;
}

TEST_F(SavestateSlots, StatesFromBeforeTheBiosFoldersMoveOnceIntoTheirFolders) {
    const uint32_t wordsum = 0x2C8E4A11u;
    // Its checksum is that of the running BIOS, so it goes to the configured token's folder. The
    // next file carries a different one and must land in another folder.
    write_bytes(dir / "state_80010000_slot00.pst", legacy_header(wordsum));
    write_bytes(dir / "state_1_slot01.pst", legacy_header(0x12345678u));
    write_bytes(dir / "state_123456789_slot02.pst", legacy_header(wordsum)); // nine digits: not one of them
    ::testing::internal::CaptureStdout();
    savestate_configure(dir.path().c_str(), wordsum, kEntry, "openbios", wordsum);
    const std::string out = ::testing::internal::GetCapturedStdout();
    // The nine-digit name does not match the pattern, so it counts neither as moved nor as
    // skipped.
    EXPECT_EQ(out, "vavadadiz: savestate BIOS isolate \u2014 migrated 2 legacy .pst (skipped 0) under " +
                       dir.path().string() + "\n");
    EXPECT_TRUE(fs::exists(dir / "openbios/state_80010000_slot00.pst"));
    EXPECT_TRUE(fs::exists(dir / "scph1001/state_1_slot01.pst"));
    EXPECT_TRUE(fs::exists(dir / "state_123456789_slot02.pst"));
    const Bytes marker = file_bytes(dir / ".pst_bios_isolated");
    EXPECT_EQ(std::string(marker.begin(), marker.end()), "vavadadiz-pst-bios-isolated-v1\nmoved=2\nskipped=0\n");

    // This file would have moved on the first run. It stays, without a message, because the marker
    // is already there.
    write_bytes(dir / "state_2_slot03.pst", legacy_header(wordsum));
    ::testing::internal::CaptureStdout();
    savestate_configure(dir.path().c_str(), wordsum, kEntry, "openbios", wordsum);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_TRUE(fs::exists(dir / "state_2_slot03.pst")) << "the marker stops the scan";
}

TEST_F(SavestateSlots, StatesWithoutADiscTokenAreCountedWhenDiscsAreScoped) {
    fs::create_directories(dir / "openbios");
    // With the marker in place no migration runs, so the only output is the count under test.
    write_bytes(dir / ".pst_bios_isolated", {'x'});
    write_bytes(dir / "openbios/state_0000ABCD_slot00.pst", {1});
    write_bytes(dir / "openbios/state_0000ABCD_disc1_slot00.pst", {1});
    // Set before configure, because the count is made and printed there. Of the two files only the
    // one without a disc token is counted.
    savestate_set_disc_scope(1);
    ::testing::internal::CaptureStdout();
    configure(dir.path());
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "vavadadiz: 1 savestate(s) in " + (dir / "openbios").string() +
                  " predate per-disc naming and are not listed; nothing in them says which disc they were taken on, "
                  "so rename with the disc token to use one.\n");
}

TEST_F(SavestateSlots, TheAnchorIsSavedReloadedAndTakenOnce) {
    configure(dir.path());
    // The request is accepted although slot 0 was never saved; a missing file matters only when
    // the load is carried out.
    ASSERT_EQ(savestate_request_load(0), 1);
    EXPECT_EQ(savestate_request_anchor(), 0) << "a load is pending";
    // Drops the pending load. The clock and the folder are then set up again before the anchor is
    // requested.
    psx::savestate::savestate_slots_reset();
    psx::savestate::savestate_slots_set_clock(scripted_now);
    configure(dir.path());
    ASSERT_EQ(savestate_request_anchor(), 1);
    EXPECT_EQ(savestate_request_save(1), 0) << "the anchor goes first";
    // Saved, and reloaded at the same safe point.
    g_sched_loop_active = 1;
    ::testing::internal::CaptureStdout();
    if (setjmp(g_scheduler_jmpbuf) == 0) {
        // One poll takes the anchor and reloads it, so it leaves by the same jump as a good load.
        savestate_poll(&cpu, kResume);
        ADD_FAILURE() << "the anchor's reload resumes the guest";
    }
    std::fflush(stdout);
    const std::string out = ::testing::internal::GetCapturedStdout();
    g_sched_loop_active = 0;
    psx_scheduler_top_level_resume_clear();
    EXPECT_NE(out.find("savestate: LOADED slot 0 -> resuming pc=0x80010000"), std::string::npos) << out;
    // The tag tells a load from memory from one that read a slot file.
    EXPECT_NE(out.find(" [blob]\n"), std::string::npos) << out;
    EXPECT_EQ(psx::frontend::host_osd_last_text(), "") << "the anchor's reload is quiet";
    uint8_t* blob = nullptr;
    size_t size = 0;
    // The blob now belongs to the caller, who frees it.
    EXPECT_EQ(savestate_take_anchor(&blob, &size), 1);
    ASSERT_NE(blob, nullptr);
    EXPECT_EQ(Bytes(blob, blob + 4), (Bytes{0x42, 0x58, 0x53, 0x50}));
    std::free(blob);
    EXPECT_EQ(savestate_take_anchor(&blob, &size), 0);
    // blob still held the freed address, so the failed take must set it to null.
    EXPECT_EQ(blob, nullptr);
}

TEST_F(SavestateSlots, BlockingTheTitleCancelsWhatWaits) {
    configure(dir.path());
    ASSERT_EQ(savestate_request_save(3), 1);
    // A save and a load can wait together, unlike the anchor, which refuses to be queued beside a
    // load.
    ASSERT_EQ(savestate_request_load(4), 1);
    savestate_set_title_blocked(1);
    EXPECT_EQ(savestate_pending(), 0);
    EXPECT_EQ(g_psx_savestate_pending, 0);
    // A cancelled request is reported as failed, so code that waits for its outcome gets an
    // answer.
    EXPECT_EQ(savestate_take_save_failed(), 1);
    EXPECT_EQ(savestate_take_load_failed(), 1);
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(savestate_request_save(3), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "savestate: Save states are unavailable in this game mode\n");
    // Lifted again so that the block does not carry over into another test.
    savestate_set_title_blocked(0);
}

} // namespace
