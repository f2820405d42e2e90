// The state saves a comparison run asks for at listed returns (PSX_TAS_SAVE_STATE_AT): the
// state file, the present memory cards beside it, the input observer's checkpoint and the
// manifest. Problems are reported and the run goes on; a return where the dispatcher cannot
// name a resumable instruction passes the save on to the next return.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "devices/memcard/memcard.h"
#include "gpu/source/source_stateio_manifest.h"
#include "machine/core/atomic_file.h"
#include "machine/core/checksums.h"
#include "machine/cpu/dispatch/dirty_ram_dispatch.h"
#include "savestate/routes/route_observer.h"
#include "savestate/routes/route_switches.h"
#include "savestate/slots/savestate_services.h"
#include "savestate/seams/debug.h"
#include "savestate/routes/source_cpu_captures.h"
#include "savestate/routes/source_cpu_switches.h"
#include "savestate/routes/state_identity_digests.h"

namespace psx::savestate::source_cpu {

namespace {

// 128 KiB, the size of a raw card image. memcard_export_raw is given no length, so the buffer must
// hold the whole image.
constexpr uint32_t kCardBytes = 131072;
constexpr uint32_t kListLimit = 4000000;
constexpr size_t kListCount = 4096;

// State kept between returns: the parsed list and the save still owed. deferred_from is 0 when
// nothing is owed.
struct TasSave {
    bool read = false;
    std::vector<uint32_t> returns;
    uint32_t deferred_from = 0; // the return that asked for a save still owed
};
TasSave s_tas;

// Parses the list on the first call only; the flag is set before the early exits, so an unset or
// empty variable is not looked up again and leaves the list empty.
void read_list() {
    if (s_tas.read) return;
    s_tas.read = true;
    const auto text = switches::kTasSaveStateAt.get();
    if (!text || text->empty()) return;
    auto v = parse_returns(*text, kListLimit, kListCount);
    if (!v) {
        std::fprintf(stderr, "[tas-stateio] malformed PSX_TAS_SAVE_STATE_AT: %s\n", text->c_str());
        std::fflush(stderr);
        std::abort();
    }
    s_tas.returns = std::move(*v);
}

// A linear scan, so the order of the list and duplicates in it do not matter.
bool listed(uint32_t ret) {
    for (uint32_t r : s_tas.returns)
        if (r == ret) return true;
    return false;
}

// Takes the field by array reference so that sizeof gives its real size; with a plain pointer it
// would give the size of the pointer. Longer text is cut and still terminated.
void copy_field(char (&field)[SOURCE_STATEIO_DIGEST_TEXT], const char* text) {
    std::snprintf(field, sizeof field, "%s", text);
}

// The present card of slot (0 or 1) beside the state, through a temporary file; its digest
// in out ("" for an absent card). False after a reported failure.
bool save_card(int slot, const std::string& state_path, uint32_t ret, char (&out)[SOURCE_STATEIO_DIGEST_TEXT]) {
    // Cleared first, so an absent card counts as success with an empty digest.
    out[0] = '\0';
    if (!memcard_is_present(slot)) return true;
    // Slots count from 0 but file names and messages from 1: slot 0 beside "a.pst" becomes
    // "a.pst.card1.mcd".
    const int card = slot + 1;
    std::vector<uint8_t> image(kCardBytes);
    if (memcard_export_raw(slot, image.data()) != 0) {
        std::fprintf(stderr, "[tas-stateio] save refused: cannot capture card %d at return %u\n", card, ret);
        return false;
    }
    const std::string path = state_path + ".card" + std::to_string(card) + ".mcd";
    if (!psx_write_file_atomically(path.c_str(), image.data(), image.size())) {
        std::fprintf(stderr, "[tas-stateio] save refused: cannot write card %d at return %u\n", card, ret);
        return false;
    }
    uint8_t digest[32];
    // Hashes the same buffer that was just written, without reading the file back.
    psx_sha256_compute(image.data(), image.size(), digest);
    copy_field(out, psx::sha256_hex(digest).c_str());
    return true;
}

// Writes the state first and the manifest last, since the manifest holds the digests of everything
// before it. Each failure reports and returns at once; files written up to then stay, but no
// manifest is written for them.
void save(CPUState* ctx, uint32_t ret, uint32_t requested, uint64_t cycle) {
    std::string path;
    // An explicit path wins over the capture directory and is the same for each listed return. In
    // the directory the return number goes into the name, so return 42 gives
    // "/tas-state-000042.pst".
    if (const auto p = switches::kTasSaveStatePath.get(); p && !p->empty()) {
        path = *p;
    } else if (const auto dir = switches::kRouteCaptureDir.get(); dir && !dir->empty()) {
        // The longest name has 11 characters, 10 digits and a 4-character ending, 26 bytes with
        // the terminator.
        char name[32];
        std::snprintf(name, sizeof name, "/tas-state-%06u.pst", ret);
        path = *dir + name;
    } else {
        std::fprintf(stderr, "[tas-stateio] save refused: no state path or capture dir at return %u\n", ret);
        return;
    }
    uint32_t integrity_a = 0, integrity_b = 0;
    savestate_get_integrity(&integrity_a, &integrity_b);
    if (!boot_state_save(ctx, integrity_a, integrity_b, path.c_str())) {
        std::fprintf(stderr, "[tas-stateio] save failed at return %u\n", ret);
        return;
    }
    char state_sha[SOURCE_STATEIO_HEX] = {};
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !source_stateio_file_sha256(path.c_str(), state_sha)) {
        std::fprintf(stderr, "[tas-stateio] save wrote no readable state at return %u\n", ret);
        return;
    }
    SourceStateioSaveInfo info{};
    info.frame = ret;
    // Differs from frame after a deferral: a save asked for at return 100 but taken at 101 records
    // frame 101 and requested_frame 100.
    info.requested_frame = requested;
    info.cycle = cycle;
    info.state_bytes = uint64_t(st.st_size);
    info.bios_checksum = integrity_a;
    info.entry_pc = integrity_b;
    // Read once, so that the manifest and the observer checkpoint below describe the same position
    // in the input.
    const uint64_t consumed = debug_server_input_route_consumed();
    info.input_consumed = uint32_t(consumed);
    info.ram_digest = ram_digest();
    // Scratch buffer for several digests in turn; each must be copied into info before the next
    // call overwrites it.
    char hex[SOURCE_STATEIO_HEX] = {};
    if (!source_stateio_config_digest_hex(hex)) {
        std::fprintf(stderr, "[tas-stateio] save refused: cannot digest the configuration\n");
        return;
    }
    copy_field(info.config_digest, hex);
    if (!source_stateio_exe_sha256(hex)) {
        std::fprintf(stderr, "[tas-stateio] save refused: cannot hash the runtime binary\n");
        return;
    }
    copy_field(info.exe_sha256, hex);
    if (!source_stateio_route_sha256(hex)) {
        std::fprintf(stderr, "[tas-stateio] save refused: cannot hash the input route\n");
        return;
    }
    copy_field(info.route_sha256, hex);
    info.disc_number = savestate_disc_scope();
    // save_card has already reported its failure, so nothing is printed here; a failure of the
    // first card skips the second.
    if (!save_card(0, path, ret, info.card1_sha256) || !save_card(1, path, ret, info.card2_sha256)) return;
    const std::string observer_path = path + ".input-observer";
    // The order matters: the checkpoint is written only while the observer is active, and hashed
    // only once it has been written.
    if (!input_route_observer_checkpoint_active() ||
        !input_route_observer_checkpoint_save(observer_path.c_str(), consumed) ||
        !source_stateio_file_sha256(observer_path.c_str(), hex)) {
        std::fprintf(stderr,
                     "[tas-stateio] save refused: full actual input/audit checkpoint unavailable at return %u\n", ret);
        return;
    }
    copy_field(info.input_observer_sha256, hex);
    const std::string manifest = path + ".json";
    if (!source_tas_stateio_manifest_write(manifest.c_str(), &info, path.c_str(), state_sha)) {
        std::fprintf(stderr, "[tas-stateio] save manifest failed at return %u\n", ret);
        return;
    }
    std::fprintf(stderr, "[tas-stateio] saved return %u cycle %llu RAM %016llX -> %s\n", ret,
                 static_cast<unsigned long long>(cycle), static_cast<unsigned long long>(info.ram_digest),
                 path.c_str());
}

} // namespace

// Called with each return number. It goes on when the return is listed or a save is still owed,
// then either defers again or saves.
void tas_save_at_return(CPUState* ctx, uint32_t ret, uint64_t cycle) {
    read_list();
    if (!s_tas.deferred_from && !listed(ret)) return;
    // Repeated deferrals keep the first requester. With 100 and 101 listed and 100 deferred, the
    // one save at 101 is recorded as requested by 100.
    const uint32_t requested = s_tas.deferred_from ? s_tas.deferred_from : ret;
    if (dirty_ram_checkpoint_pc(0) == 0) {
        std::fprintf(stderr,
                     "[tas-stateio] return %u has no represented instruction continuation; capture deferred to the "
                     "next return\n",
                     ret);
        s_tas.deferred_from = requested;
        return;
    }
    // Cleared before the save, so only a deferral carries a request forward; a save that fails is
    // not tried again at the next return.
    s_tas.deferred_from = 0;
    save(ctx, ret, requested, cycle);
    std::fflush(stderr);
}

// The switches must be reset along with the list: clearing the read flag alone would parse the
// value they already hold.
void tas_reset_for_tests() {
    s_tas = TasSave{};
    switches::kTasSaveStateAt.reset();
    switches::kTasSaveStatePath.reset();
}

} // namespace psx::savestate::source_cpu
