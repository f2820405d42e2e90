/*
 * Asks the netplay table's callbacks for the room and turns the answers into fixed arrays, counts
 * and cut texts. The order matters: the seat count and spectator base come first, then members are
 * filed by seat, and only then are the seated players judged. A callback the table lacks reads as
 * zero or no. The mod provider, reached through the model, supplies file labels for both the other
 * players' needs and this player's own.
 */
#include "launcher/net/lobby_snapshot.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "launcher/model/launcher_model.h"

namespace {

// Appends "<sep><text>" cut at the buffer's size.
void append_item(char* buf, size_t size, const char* text) {
    // The buffer must already hold a terminated string. Once it is full, further items are
    // dropped, while the callers' counts go on rising.
    const size_t used = std::strlen(buf);
    if (used + 1 >= size) return;
    std::snprintf(buf + used, size - used, "%s%s", used ? ", " : "", text);
}

// Empty pieces are kept: "a;;b" gives "a", "" and "b", and an empty string gives one empty piece.
// Callers must skip them.
std::vector<std::string> split(const std::string& s, char sep) {
    std::vector<std::string> out;
    size_t from = 0;
    while (from <= s.size()) {
        const size_t at = s.find(sep, from);
        out.push_back(s.substr(from, at == std::string::npos ? std::string::npos : at - from));
        if (at == std::string::npos) break;
        from = at + 1;
    }
    return out;
}

bool has_resources(const OstrelLauncherCModProvider* p) {
    return p && p->feature_resource_count && p->feature_resource_get;
}

} // namespace

std::string lobby_files_labels(const LauncherModel* m, const char* needed) {
    std::vector<std::string> labels;
    const auto add = [&](const std::string& l) {
        if (std::find(labels.begin(), labels.end(), l) == labels.end()) labels.push_back(l);
    };
    const OstrelLauncherCModProvider* p = m ? m->mod_provider : nullptr;
    for (const std::string& piece : split(needed ? needed : "", ';')) {
        const size_t slash = piece.find('/');
        if (piece.empty() || slash == std::string::npos) continue;
        // Only the first slash divides the pair, so "a/b/c" is package "a" with feature "b/c".
        const std::string package = piece.substr(0, slash), feature = piece.substr(slash + 1);
        bool any = false;
        if (has_resources(p)) {
            const int n = p->feature_resource_count(p->context, package.c_str(), feature.c_str());
            for (int i = 0; i < n; ++i) {
                OstrelLauncherCModResource r{};
                if (!p->feature_resource_get(p->context, package.c_str(), feature.c_str(), i, &r) || !r.required)
                    continue;
                add(r.label);
                any = true;
            }
        }
        // With no provider, or no required resource reported, the feature id itself becomes the
        // label, so the need still shows.
        if (!any) add(feature);
    }
    std::string out;
    for (const std::string& l : labels) out += (out.empty() ? "" : ", ") + l;
    return out;
}

std::vector<LobbyMissingFile> lobby_local_missing_files(const LauncherModel* m, const OstrelLauncherCNetplay* t) {
    std::vector<LobbyMissingFile> out;
    const OstrelLauncherCModProvider* p = m ? m->mod_provider : nullptr;
    if (!t || !t->offered_mod_count || !t->offered_mod_get || !has_resources(p)) return out;
    const int offers = t->offered_mod_count(t->user);
    for (int i = 0; i < offers; ++i) {
        OstrelLauncherCLobbyModOffer o{};
        // Files count as this player's to choose only for mods already installed here.
        if (!t->offered_mod_get(t->user, i, &o) || !o.installed) continue;
        for (const std::string& feature : split(o.features, ',')) {
            if (feature.empty()) continue;
            const int n = p->feature_resource_count(p->context, o.package_id, feature.c_str());
            for (int r = 0; r < n; ++r) {
                LobbyMissingFile f{o.package_id, feature, o.name, {}};
                if (!p->feature_resource_get(p->context, o.package_id, feature.c_str(), r, &f.resource)) continue;
                if (!f.resource.required || f.resource.satisfied) continue;
                // Labels are compared across packages too: two mods wanting a file of the same
                // label give one row, which keeps the first mod's ids.
                const bool seen = std::any_of(out.begin(), out.end(), [&](const LobbyMissingFile& e) {
                    return std::strcmp(e.resource.label, f.resource.label) == 0;
                });
                if (!seen) out.push_back(std::move(f));
            }
        }
    }
    return out;
}

void np_lobby_snapshot(LauncherModel* m, const OstrelLauncherCNetplay* t, LobbySnapshot* out) {
    if (!out) return;
    // Zeroing also makes the text buffers empty strings, which append_item relies on. With a null
    // model it all stays zero, even seats.
    std::memset(out, 0, sizeof *out);
    if (!m) return;
    void* u = t ? t->user : nullptr;
    out->is_host = t && t->is_host && t->is_host(u) ? 1 : 0;
    const int count = t && t->member_count ? t->member_count(u) : 0;

    int room = 0;
    const int answer = t && t->room_seats ? t->room_seats(u) : 0;
    // An answer of 0 or 1 counts as no answer. After a 4 has been stored, a later 0 still gives a
    // room of 4; the model's own maximum serves only until a size is stored.
    if (answer > 1) {
        room = answer;
        m->np_room_size = answer;
    } else if (m->np_room_size >= 1) {
        room = m->np_room_size;
    } else {
        room = launcher_model_netplay_room_max_players(m, m->np_joined_lan ? 1 : 0);
    }
    // Only the stored seat count is clamped; room keeps its raw value for the link test at the
    // end.
    out->seats = std::clamp(room, 2, 8);

    if (t && t->spectators_allowed && t->spectators_allowed(u)) {
        const int n = t->max_spectators ? t->max_spectators(u) : 0;
        out->spectator_seats = std::clamp(n, 0, 4);
        out->spectator_base = t->spectator_seat_base ? t->spectator_seat_base(u, 0) : 0;
        // Spectator rows are seat minus base, so without a positive base no row can be worked out
        // and none is offered.
        if (out->spectator_base <= 0) out->spectator_seats = 0;
    }

    // count is above zero only when t is set, so testing it first keeps a null table from being
    // read.
    for (int i = 0; i < count && t->member_get; ++i) {
        LobbyMember mem{};
        if (!t->member_get(u, i, &mem)) continue;
        const uint8_t named = mem.display_name[0] ? 1 : 0;
        if (mem.spectator) {
            // With a base of 8, seat 9 lands in row 1.
            const int row = mem.seat - out->spectator_base;
            if (row < 0 || row >= out->spectator_seats) continue;
            out->spectators[row] = mem;
            out->spectator_occupied[row] = named;
        } else if (mem.seat >= 0 && mem.seat < 8) {
            // Any of the eight slots may be filled, even beyond out->seats, but the loop below
            // counts only seats inside the room. A member without a name is copied yet leaves the
            // seat unoccupied.
            out->players[mem.seat] = mem;
            out->player_occupied[mem.seat] = named;
        }
    }

    for (int s = 0; s < out->seats; ++s) {
        if (!out->player_occupied[s]) continue;
        ++out->seated;
        const LobbyMember& mem = out->players[s];
        // The host counts as seated but is never listed as unready or lacking files.
        if (mem.is_host) continue;
        if (mem.mods_known && !mem.is_local && mem.missing_mods == 0 && mem.missing_files >= 1) {
            ++out->needs_files_count;
            const std::string labels = lobby_files_labels(m, mem.needed_files);
            char entry[256];
            std::snprintf(entry, sizeof entry, "%s (%s)", mem.display_name, labels.c_str());
            append_item(out->needs_files, sizeof out->needs_files, entry);
        }
        // Missing mods outweigh the ready flag. Missing files alone do not, so a ready player may
        // appear only in needs_files.
        if (!mem.ready || (mem.mods_known && mem.missing_mods >= 1)) {
            ++out->not_ready_count;
            append_item(out->not_ready_names, sizeof out->not_ready_names, mem.display_name);
        }
    }

    const std::vector<LobbyMissingFile> missing = lobby_local_missing_files(m, t);
    out->local_missing_count = static_cast<int32_t>(missing.size());
    for (const LobbyMissingFile& f : missing)
        append_item(out->local_missing_labels, sizeof out->local_missing_labels, f.resource.label);
    out->needs_rom = launcher_model_can_launch(m) ? 0 : 1;
    if (room >= 4 && t)
        out->link_lobby = (t->link_lobby_mode && t->link_lobby_mode(u) == 1) || (t->link_lobby && t->link_lobby(u));
}
