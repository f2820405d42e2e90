/*
 * Splits the inspection record of one player's Transfer Pak into title, owner, id and kind, and
 * returns an empty cart when the player, the inspection or the ROM path is missing.
 */
#include "launcher/media/tpak_cart.h"

#include <cstdio>
#include <cstring>
#include <string_view>

#include "launcher/model/launcher_model.h"

namespace {

// The precision bounds the read, because a field ends at a tab and not at a terminator.
void copy_field(char* out, size_t size, std::string_view text) {
    std::snprintf(out, size, "%.*s", static_cast<int>(text.size()), text.data());
}

} // namespace

LauncherPakCart launcher_model_tpak_cart(const LauncherModel* m, int player) {
    LauncherPakCart cart{};
    if (!m || player < 0 || player >= 4 || !m->pak_inspected[player] || !m->settings.tpak_rom_path[player][0])
        return cart;
    const char* rec = m->pak_results[player];
    // strnlen keeps a record without a terminator inside its array.
    std::string_view rest(rec, strnlen(rec, sizeof m->pak_results[player]));
    std::string_view fields[4];
    for (int i = 0; i < 4; ++i) {
        const size_t tab = rest.find('\t');
        fields[i] = rest.substr(0, tab);
        rest = tab == std::string_view::npos ? std::string_view() : rest.substr(tab + 1);
        if (tab == std::string_view::npos) break;
    }
    copy_field(cart.title, sizeof cart.title, fields[0]);
    copy_field(cart.owner, sizeof cart.owner, fields[1]);
    copy_field(cart.id, sizeof cart.id, fields[2]);
    // Only a single digit from 1 to 4 counts: 3 gives kind 3, while 12 stays 0.
    if (fields[3].size() == 1 && fields[3][0] >= '1' && fields[3][0] <= '4') cart.kind = fields[3][0] - '0';
    return cart;
}
