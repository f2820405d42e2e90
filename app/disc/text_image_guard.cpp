/*
 * Finds the game's program text and registers it with the dirty-RAM code. The local executable is
 * tried first, then the file of the same name on the disc, then the one SYSTEM.CNF names. Both
 * sources lose their header, are refused when longer than guest RAM, and end in hand_over, which
 * moves the buffer into s_guard. An attempt that fails before that point leaves an earlier
 * registration as it was.
 */
#include "app/disc/text_image_guard.h"

#include <cctype>
#include <cstdio>
#include <fstream>
#include <memory>
#include <new>
#include <string>
#include <system_error>

#include <filesystem>

#include "devices/disc/iso_reader.h"
#include "machine/memory/bus.h"
#include "machine/memory/dirty_pages.h"

namespace psx::app {
namespace {

constexpr uint64_t kExeHeaderBytes = 2048;
constexpr size_t kSystemCnfBytes = 2047;
constexpr size_t kBootNameMax = 65;

// The dirty-RAM code keeps the pointer it is given; the text stays alive here and the
// previous one is freed only once the new one is registered.
struct GuardState {
    std::unique_ptr<uint8_t[]> text;
};
GuardState s_guard;

void hand_over(uint32_t load_address, std::unique_ptr<uint8_t[]> text, uint32_t length) {
    // The mask drops the top three address bits, turning a segment address into a physical one:
    // 0x80010000 becomes 0x00010000.
    dirty_ram_register_text_image(load_address & 0x1FFFFFFFu, text.get(), length);
    s_guard.text = std::move(text);
}

// A text longer than guest RAM cannot be the guest's code (and must not be read whole).
bool fits_guest_ram(uint64_t text_length) { return text_length <= memory_get_ram_bytes(); }

bool arm_from_local_exe(const char* exe_path, uint32_t load_address) {
    if (!exe_path || !*exe_path) return false;
    std::ifstream in(exe_path, std::ios::binary);
    if (!in) return false;
    std::error_code ec;
    const uint64_t size = std::filesystem::file_size(exe_path, ec);
    // A file of just the header has no text; one of 4096 bytes leaves 2048.
    if (ec || size <= kExeHeaderBytes) return false;
    const uint64_t length = size - kExeHeaderBytes;
    if (!fits_guest_ram(length)) return false;
    // The non-throwing form makes a failed allocation an ordinary false, so the disc can still be
    // tried.
    std::unique_ptr<uint8_t[]> text(new (std::nothrow) uint8_t[length]);
    if (!text) return false;
    in.seekg((std::streamoff)kExeHeaderBytes);
    in.read(reinterpret_cast<char*>(text.get()), (std::streamsize)length);
    // A short read is refused, since the length was taken from the file size.
    if (!in || (uint64_t)in.gcount() != length) return false;
    hand_over(load_address, std::move(text), (uint32_t)length);
    std::printf("vavadadiz: text image guard armed (0x%08X..0x%08X, local EXE)\n", load_address,
                load_address + (uint32_t)length);
    return true;
}

// Splits at either slash, because host paths and disc paths both pass through here.
std::string file_name_part(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The executable SYSTEM.CNF boots ("BOOT = cdrom:\NAME.EXE;1"), as written; empty when
// there is no such line.
std::string boot_name_from_system_cnf(PS1::ISOReader& reader) {
    uint8_t buf[kSystemCnfBytes];
    const uint64_t n = reader.ReadFile("SYSTEM.CNF", buf, sizeof buf);
    const std::string text(reinterpret_cast<const char*>(buf), (size_t)n);
    // The lower-case copy serves only the search. It has the same length, so its offsets hold in
    // text, from which the name is cut in its original case.
    std::string lower = text;
    for (char& c : lower) c = (char)std::tolower((unsigned char)c);
    size_t at = lower.find("cdrom:");
    if (at == std::string::npos) return {};
    at += 6;
    while (at < text.size() && (text[at] == '/' || text[at] == '\\')) ++at;
    std::string name;
    for (; at < text.size() && name.size() < kBootNameMax; ++at) {
        const char c = text[at];
        if (c == '\0' || c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == ';') break;
        name.push_back(c);
    }
    // Folders are dropped: "cdrom:\EXE\MAIN.EXE;1" is read as "EXE\MAIN.EXE", stopping at the
    // semicolon, and gives "MAIN.EXE".
    return file_name_part(name);
}

bool arm_from_disc(const char* exe_path, uint32_t load_address, const char* disc_path) {
    if (!disc_path || !*disc_path) return false;
    PS1::ISOReader reader;
    if (!reader.Open(disc_path)) return false;
    PS1::ISOFileEntry entry;
    std::string name = file_name_part(exe_path ? exe_path : "");
    // The boot file is looked up only when the local name is empty or not on the disc.
    if (name.empty() || !reader.FindFile(name, &entry)) {
        name = boot_name_from_system_cnf(reader);
        if (name.empty() || !reader.FindFile(name, &entry)) return false;
    }
    if (entry.size <= kExeHeaderBytes || !fits_guest_ram(entry.size - kExeHeaderBytes)) return false;
    std::unique_ptr<uint8_t[]> whole(new (std::nothrow) uint8_t[entry.size]);
    if (!whole) return false;
    const uint64_t got = reader.ReadFile(name, whole.get(), entry.size);
    if (got <= kExeHeaderBytes) return false;
    // The length follows the bytes that arrived and not the directory entry's size.
    const uint32_t length = (uint32_t)(got - kExeHeaderBytes);
    std::unique_ptr<uint8_t[]> text(new (std::nothrow) uint8_t[length]);
    if (!text) return false;
    // The text gets a buffer of its own, so the registered pointer starts just past the header and
    // the whole file is released on return.
    std::copy(whole.get() + kExeHeaderBytes, whole.get() + got, text.get());
    hand_over(load_address, std::move(text), length);
    std::printf("vavadadiz: text image guard armed (0x%08X..0x%08X, disc %s)\n", load_address, load_address + length,
                name.c_str());
    return true;
}

} // namespace

bool arm_text_image_guard(const char* exe_path, uint32_t load_address, const char* disc_path) {
    // The disc is opened only if the local executable did not arm the guard.
    if (arm_from_local_exe(exe_path, load_address) || arm_from_disc(exe_path, load_address, disc_path)) return true;
    std::printf(
        "vavadadiz: WARNING: text image guard NOT armed (no local EXE, no disc boot EXE) \xE2\x80\x94 native "
        "text dispatch will be conservative\n");
    return false;
}

} // namespace psx::app
