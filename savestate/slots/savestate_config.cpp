// Where a session's save states go and whose they are: the root and BIOS folder, the
// integrity pair every container carries, the disc and mod-content scopes, the move of
// states from before the BIOS folders, and the title's block.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "config/file_replace.h"
#include "devices/seams/savestate.h"
#include "savestate/container/boot_state_format.h"
#include "savestate/rewind/rewind.h"
#include "savestate/slots/savestate_services.h"
#include "savestate/slots/savestate_slot_state.h"
#include "savestate/slots/savestate_slots.h"

namespace psx::savestate {

namespace {

namespace fs = std::filesystem;

// Counts the terminator: a root folder may have at most 511 characters.
constexpr size_t kPathMax = 512;
constexpr size_t kTokenMax = 31;
constexpr size_t kRosterMax = 8;
// Its presence in the root folder means the move of old states has been done and is not to run
// again.
constexpr const char* kMarker = ".pst_bios_isolated";

SlotModule s_module;

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// "state_" + 1..8 hex digits + "_slot" + 2 digits + ".pst": the names states had before
// they were kept per BIOS.
bool legacy_name(const std::string& n) {
    if (n.rfind("state_", 0) != 0) return false;
    // Starts after the six characters of "state_". Counting goes on to nine so that a ninth hex
    // digit is noticed and refused.
    size_t i = 6, digits = 0;
    while (i < n.size() && is_hex(n[i]) && digits < 9) ++i, ++digits;
    if (digits < 1 || digits > 8) return false;
    // For "state_1A2B_slot03.pst" the digits end at i = 10, and 10 + 5 + 2 + 4 matches the length
    // of 21. Testing the length first keeps the indexing after it inside the string.
    return n.size() == i + 5 + 2 + 4 && n.compare(i, 5, "_slot") == 0 && is_digit(n[i + 5]) && is_digit(n[i + 6]) &&
           n.compare(i + 7, 4, ".pst") == 0;
}

// An OpenBIOS state names the OpenBIOS word sum as its BIOS checksum.
bool openbios_state(const fs::path& file, uint32_t wordsum) {
    // The header holds the magic at byte 0, the version at 4 and the BIOS checksum at 8. A file
    // shorter than 12 bytes is not taken for an OpenBIOS state.
    uint8_t head[12];
    std::ifstream in(file, std::ios::binary);
    if (!in.read(reinterpret_cast<char*>(head), sizeof head)) return false;
    const uint32_t version = boot_state::get32(head + 4);
    // A word sum of 0 means none is known, so it matches no file, not even one whose checksum
    // field is 0.
    return boot_state::get32(head) == boot_state::kMagic &&
           (version == boot_state::kVersion || version == boot_state::kVersionWithModRecords) && wordsum != 0 &&
           boot_state::get32(head + 8) == wordsum;
}

void migrate_legacy(const fs::path& root, uint32_t wordsum) {
    std::error_code ec;
    if (fs::exists(root / kMarker, ec)) return;
    fs::create_directories(root, ec);
    int moved = 0, skipped = 0;
    for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        // Errors on one file go into their own code. Sharing `ec` with the loop would end the walk
        // at the first file that fails.
        std::error_code fe;
        if (!it->is_regular_file(fe) || !legacy_name(it->path().filename().string())) continue;
        // Everything not recognized as an OpenBIOS state goes to "scph1001", unreadable and
        // damaged files included.
        const fs::path folder = root / (openbios_state(it->path(), wordsum) ? "openbios" : "scph1001");
        fs::create_directories(folder, fe);
        const fs::path target = folder / it->path().filename();
        // A state already in the BIOS folder wins: the old file stays where it is and counts as
        // skipped, so no save is overwritten.
        if (fs::exists(target, fe)) {
            ++skipped;
            continue;
        }
        fs::rename(it->path(), target, fe);
        fe ? ++skipped : ++moved;
    }
    char text[128];
    std::snprintf(text, sizeof text, "vavadadiz-pst-bios-isolated-v1\nmoved=%d\nskipped=%d\n", moved, skipped);
    std::string why;
    // Written after the walk, even when nothing was moved or some files were skipped, so skipped
    // files are not tried again. If the marker cannot be written, the next configuration walks the
    // folder once more.
    if (!VAVAdadizV4::replace_file_atomically(root / kMarker, std::string(text), 0644, &why))
        std::printf("savestate: cannot write %s: %s\n", (root / kMarker).c_str(), why.c_str());
    if (moved || skipped)
        std::printf("vavadadiz: savestate BIOS isolate \u2014 migrated %d legacy .pst (skipped %d) under %s\n", moved,
                    skipped, root.c_str());
}

// States named before the disc token: no file says which disc they were taken on.
void report_unscoped(const std::string& dir) {
    std::error_code ec;
    int count = 0;
    // An empty folder name stands for the current directory, which fs::path("") would not open.
    for (fs::directory_iterator it(dir.empty() ? fs::path(".") : fs::path(dir), ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string n = it->path().filename().string();
        if (n.rfind("state_", 0) == 0 && n.size() >= 4 && n.compare(n.size() - 4, 4, ".pst") == 0 &&
            n.find("_disc") == std::string::npos)
            ++count;
    }
    if (count > 0)
        std::printf("vavadadiz: %d savestate(s) in %s predate per-disc naming and are not listed; nothing in them says "
                    "which disc they were taken on, so rename with the disc token to use one.\n",
                    count, dir.c_str());
}

// Upper-case digits are refused because the text becomes part of a file name, and two spellings of
// one value would give two sets of states.
bool lower_hex64(const char* s) {
    if (std::strlen(s) != 64) return false;
    for (const char* p = s; *p; ++p)
        if (!(is_digit(*p) || (*p >= 'a' && *p <= 'f'))) return false;
    return true;
}

} // namespace

// The one record shared by the slot code; the resume guard, for example, reads the integrity pair
// here and writes the outcome of a load back.
SlotModule& slot_module() { return s_module; }

} // namespace psx::savestate

using psx::savestate::s_module;

extern "C" {

void savestate_configure(const char* root, uint32_t bios_checksum, uint32_t entry_token, const char* bios_token,
                         uint32_t openbios_wordsum) {
    namespace ps = psx::savestate;
    // Stored before the folder is checked, so the integrity pair is up to date even when the
    // configuration is refused below.
    s_module.bios_checksum = bios_checksum;
    s_module.entry_token = entry_token;
    std::string r = root ? root : "";
    while (r.size() > 1 && (r.back() == '/' || r.back() == '\\')) r.pop_back();
    if (r.size() >= ps::kPathMax) {
        // Cut short it would name another folder, and states would land there.
        std::printf("savestate: not configured \u2014 state folder is %zu characters (at most %zu): %s\n", r.size(),
                    ps::kPathMax - 1, r.c_str());
        s_module.configured = false;
        s_module.root.clear();
        s_module.dir.clear();
        // Requests still waiting were made for the previous folder and must not run without one.
        ps::cancel_requests();
        return;
    }
    s_module.root = r;
    s_module.bios_token = bios_token ? std::string(bios_token).substr(0, ps::kTokenMax) : "";
    s_module.openbios_wordsum = openbios_wordsum;
    s_module.dir = r;
    if (!r.empty() && !s_module.bios_token.empty()) {
        // Old states are sorted into their folders before this session's own folder is created and
        // used.
        ps::migrate_legacy(r, openbios_wordsum);
        // The separator and token must fit as well: a root of 500 characters with an 11-character
        // token makes 512, so states stay in the root folder.
        if (r.size() + 1 + s_module.bios_token.size() < ps::kPathMax) s_module.dir = r + "/" + s_module.bios_token;
        std::error_code ec;
        std::filesystem::create_directories(s_module.dir, ec);
        // Only reported: the session still counts as configured.
        if (ec) std::printf("savestate: cannot create %s: %s\n", s_module.dir.c_str(), ec.message().c_str());
    }
    s_module.configured = true;
    // The report depends on the disc scope at this moment, so a scope set after configuring does
    // not bring it up.
    if (s_module.disc_scope > 0) ps::report_unscoped(s_module.dir);
}

int savestate_configured(void) { return s_module.configured ? 1 : 0; }
// The pointers from these getters belong to the module's strings and are good only until the next
// savestate_configure.
const char* savestate_root_dir(void) { return s_module.root.c_str(); }
const char* savestate_dir(void) { return s_module.dir.c_str(); }
const char* savestate_bios_token(void) { return s_module.bios_token.c_str(); }
uint32_t savestate_openbios_wordsum(void) { return s_module.openbios_wordsum; }

void savestate_get_integrity(uint32_t* bios_checksum, uint32_t* entry_token) {
    if (bios_checksum) *bios_checksum = s_module.bios_checksum;
    if (entry_token) *entry_token = s_module.entry_token;
}

// 0 means states are not tied to a disc; negative numbers are treated the same.
void savestate_set_disc_scope(int disc) { s_module.disc_scope = disc > 0 ? disc : 0; }
uint32_t savestate_disc_scope(void) { return static_cast<uint32_t>(s_module.disc_scope); }

void savestate_set_disc_roster(const int* discs, int count) {
    // The old roster goes first, so a null list just clears it. Entries that are not positive are
    // passed over and use up none of the eight places: 1, 0, 2 gives 1, 2.
    s_module.roster.clear();
    for (int i = 0; discs && i < count && s_module.roster.size() < psx::savestate::kRosterMax; ++i)
        if (discs[i] > 0) s_module.roster.push_back(discs[i]);
}

void savestate_note_disc_mounted(int disc) {
    // A mount changes the scope only for a session that already has one; a session without a disc
    // scope stays that way.
    if (disc > 0 && s_module.disc_scope > 0) s_module.disc_scope = disc;
    // Discarded on every call, even for the same disc, so rewinding cannot cross a disc change.
    psx_rewind_discard_history();
}

// No scope at all is valid and gives an empty token. Text that is not 64 lower-case hex digits
// makes the scope invalid, and that state is stored too, not ignored.
int savestate_set_content_scope(const char* scope) {
    bool valid = true;
    std::string token;
    if (scope && *scope) {
        valid = psx::savestate::lower_hex64(scope);
        if (valid) token = std::string("_mods_") + scope;
    }
    // Compared before the new values are stored. Setting the same scope again keeps waiting
    // requests, while a change cancels them because they were made for other content.
    if (valid != s_module.content_valid || token != s_module.content_token) psx::savestate::cancel_requests();
    s_module.content_valid = valid;
    s_module.content_token = token;
    return valid ? 1 : 0;
}

const char* savestate_content_scope_suffix(void) {
    // Null means the scope was refused, an empty string means there is none; callers have to tell
    // the two apart before building a file name.
    return s_module.content_valid ? s_module.content_token.c_str() : nullptr;
}

void savestate_set_title_blocked(int blocked) {
    // Blocking also cancels what is already waiting; lifting the block does not bring those
    // requests back.
    if (blocked) psx::savestate::cancel_requests();
    s_module.title_blocked = blocked != 0;
}
int savestate_title_blocked(void) { return s_module.title_blocked ? 1 : 0; }

} // extern "C"
