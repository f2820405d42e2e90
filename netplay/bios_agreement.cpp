/*
 * Decides from the players' reports whether a match boots OpenBIOS, boots one shared dump or is
 * refused, and puts checksums and refusals into words. A settlement names players by their index
 * in the reports array, so the refusal text must be given the same array. The boot-mode and
 * mismatch helpers stand apart from this and work on their arguments alone.
 */
#include "netplay/bios_agreement.h"

#include <cctype>
#include <cstdio>

#include "codegen/bios/known_bios.h"

namespace {

constexpr int kCrcDigits = 8;

bool blank(char c) { return c == ' ' || c == '\t'; }
bool trailing(char c) { return blank(c) || c == '\r' || c == '\n'; }
int truth(int v) { return v ? 1 : 0; }

} // namespace

extern "C" {

const char* netplay_bios_token(int kind) {
    if (kind == PSX_BIOS_SETTLE_OPENBIOS) return "openbios";
    if (kind == PSX_BIOS_SETTLE_DUMP) return "scph1001";
    return "";
}

void netplay_bios_format_crc(uint32_t crc, char* out, size_t size) {
    if (!out || !size) return;
    // Zero means no dump, and its empty text parses back to 0.
    if (crc == 0)
        out[0] = '\0';
    else
        std::snprintf(out, size, "%08x", crc);
}

uint32_t netplay_bios_parse_crc(const char* text) {
    if (!text) return 0;
    const char* p = text;
    while (blank(*p)) ++p;
    uint32_t value = 0;
    for (int i = 0; i < kCrcDigits; ++i, ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        // The terminator is no hexadecimal digit, so a short text stops here and is not read past
        // its end.
        if (!std::isxdigit(c)) return 0;
        const uint32_t digit = std::isdigit(c) ? c - '0' : std::tolower(c) - 'a' + 10;
        // Eight shifts of four bits fill the 32 bits exactly: "0000001f" gives 31.
        value = value << 4 | digit;
    }
    for (; *p; ++p)
        if (!trailing(*p)) return 0;
    return value;
}

void netplay_bios_describe_crc(uint32_t crc, char* out, size_t size) {
    if (!out || !size) return;
    for (const PsxKnownBiosImage& k : psx_known_bios_images) {
        if (k.crc32 == crc) {
            std::snprintf(out, size, "%s", k.display_name);
            return;
        }
    }
    std::snprintf(out, size, "BIOS %08x", crc);
}

PsxNetplayBiosSettlement netplay_bios_settle(const PsxNetplayBiosReport* reports, int count) {
    PsxNetplayBiosSettlement r{PSX_BIOS_SETTLE_OPENBIOS, 0, -1, -1};
    if (!reports || count < 1) return r;
    bool agree = true, all_openbios = true, any_leans = false, any_ready_dump = false;
    int first_dump = -1;
    for (int i = 0; i < count; ++i) {
        const PsxNetplayBiosReport& p = reports[i];
        if (p.reported) {
            // A player who has not reported breaks the agreement below but does not rule out
            // OpenBIOS.
            all_openbios = all_openbios && p.has_openbios;
            any_leans = any_leans || p.leans_openbios;
            any_ready_dump = any_ready_dump || (p.has_dump && !p.leans_openbios && p.dump_ready);
        }
        if (!p.reported || !p.has_dump || p.crc == 0) {
            // Only the first disagreement is kept; here second stays -1, which later selects the
            // text about a missing dump.
            if (agree) r.first = i;
            agree = false;
            continue;
        }
        if (first_dump < 0) {
            first_dump = i;
        } else if (p.crc != reports[first_dump].crc) {
            // Dumps A, A, B give first 0 and second 2.
            if (agree) {
                r.first = first_dump;
                r.second = i;
            }
            agree = false;
        }
    }
    if (!agree) {
        // A new settlement, because r may already name a player who disagrees.
        if (all_openbios) return PsxNetplayBiosSettlement{PSX_BIOS_SETTLE_OPENBIOS, 0, -1, -1};
        r.kind = PSX_BIOS_SETTLE_REFUSED;
        return r;
    }
    // Even with equal dumps OpenBIOS wins if someone leans to it, every player has it and no
    // player who does not lean has a dump ready.
    if (any_leans && all_openbios && !any_ready_dump) return r;
    // Agreement among at least one player means first_dump was set, so the index is valid.
    return PsxNetplayBiosSettlement{PSX_BIOS_SETTLE_DUMP, reports[first_dump].crc, -1, -1};
}

void netplay_bios_describe_refusal(const PsxNetplayBiosSettlement* result, const PsxNetplayBiosReport* reports,
                                   int count, char* out, size_t size) {
    if (!out || !size) return;
    out[0] = '\0';
    if (!result || result->kind != PSX_BIOS_SETTLE_REFUSED) return;
    const auto in_range = [count](int i) { return i >= 0 && i < count; };
    if (reports && in_range(result->first) && in_range(result->second)) {
        char a[32], b[32];
        netplay_bios_describe_crc(reports[result->first].crc, a, sizeof a);
        netplay_bios_describe_crc(reports[result->second].crc, b, sizeof b);
        std::snprintf(out, size,
                      "Players use different BIOS images (%s and %s), and not everyone has OpenBIOS. Use the same "
                      "BIOS dump.",
                      a, b);
    } else {
        std::snprintf(out, size,
                      "A player has no usable BIOS dump for this game (or an older build), and not everyone has "
                      "OpenBIOS.");
    }
}

int netplay_boot_mode_settle(const PsxNetplayBootMode* agreed, PsxNetplayBootMode* local) {
    if (!agreed || !local) return 0;
    const PsxNetplayBootMode next{truth(agreed->kernel_calls), truth(agreed->keep_intro), truth(agreed->fast_boot)};
    const bool changed = next.kernel_calls != truth(local->kernel_calls) ||
                         next.keep_intro != truth(local->keep_intro) || next.fast_boot != truth(local->fast_boot);
    *local = next;
    return changed ? 1 : 0;
}

int netplay_boot_mismatch_final(uint32_t start, uint32_t now, uint32_t limit) {
    // Unsigned subtraction survives a wrap: from 0xFFFFFF00 to 0x00000100 is 512 ms.
    return start != 0 && now - start >= limit ? 1 : 0;
}

} // extern "C"
