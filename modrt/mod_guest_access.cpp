#include "modrt/mod_guest_access.h"

#include <cstring>

#include "machine/memory/bus.h"
#include "machine/seams/mods.h"

namespace VAVAdadizV4 {
namespace {
ModOptionLookup s_option_lookup = nullptr;
} // namespace

void mod_runtime_set_option_lookup(ModOptionLookup lookup) { s_option_lookup = lookup; }

} // namespace VAVAdadizV4

extern "C" {

uint32_t psx_mod_read_half(uint32_t address) { return psx_read_half(address) & 0xFFFFu; }

uint32_t psx_mod_read_word(uint32_t address) { return psx_read_word(address); }

// While the host produces output (a netplay view) the guest must not see a plugin's store.
void psx_mod_write_half(uint32_t address, uint32_t value) {
    if (!psx_mod_host_output_scope()) psx_host_write_half(address, value & 0xFFFFu);
}

void psx_mod_write_word(uint32_t address, uint32_t value) {
    if (!psx_mod_host_output_scope()) psx_host_write_word(address, value);
}

int psx_mod_option_value(const char* package, const char* feature, const char* option, char* buffer, size_t size) {
    if (buffer && size > 0) buffer[0] = '\0';
    if (!package || !feature || !option || !buffer || size == 0 || !VAVAdadizV4::s_option_lookup) return 0;
    std::string value;
    if (!VAVAdadizV4::s_option_lookup(package, feature, option, value) || value.empty()) return 0;
    // A value with a NUL inside would reach the plugin cut short: refuse it like one too long.
    if (value.size() + 1 > size || value.find('\0') != std::string::npos) return 0;
    std::memcpy(buffer, value.c_str(), value.size() + 1);
    return 1;
}

} // extern "C"
