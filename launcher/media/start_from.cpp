// The START FROM list: the rows the scan found, the player's choice among them and what
// the launcher entry hands to start-up for it.
#include <algorithm>
#include <cstring>

#include "launcher/model/launcher_model.h"

namespace {

bool list_shown(const LauncherModel* m) { return m && m->start_from_offered; }

// The disc's number as the table gives it, or its place.
int disc_number_at(const LauncherModel* m, int i) {
    // A table number of 0 or less counts as not given; the disc at index 1 is then disc 2.
    const int n = m->discs ? m->discs[i].number : 0;
    return n > 0 ? n : i + 1;
}

// A path set in the model takes precedence over the one in the disc table.
const char* disc_effective_path(const LauncherModel* m, int i) {
    if (m->disc_paths[i][0]) return m->disc_paths[i];
    return m->discs && m->discs[i].path ? m->discs[i].path : "";
}

} // namespace

bool launcher_model_start_from_available(const LauncherModel* m) { return m && m->start_from_offered; }

void launcher_model_set_start_entries(LauncherModel* m, const LauncherStartEntry* entries, int count,
                                      const int32_t* summary) {
    if (!m) return;
    // A null entries pointer forces the count to 0, so the copy below is skipped.
    count = entries ? std::clamp(count, 0, kLauncherMaxStartEntries) : 0;
    if (count > 0) std::memcpy(m->start_entries, entries, sizeof(LauncherStartEntry) * (size_t)count);
    m->start_count = count;
    // An old index could point at a different row of the new list, so the choice is dropped.
    m->start_selected = -1;
    for (int i = 0; i < 4; ++i) m->start_scan_summary[i] = summary ? summary[i] : 0;
}

// A list that is not offered reads as empty, which makes launcher_model_start_entry return null
// for each index too.
int launcher_model_start_count(const LauncherModel* m) { return list_shown(m) ? m->start_count : 0; }

const LauncherStartEntry* launcher_model_start_entry(const LauncherModel* m, int i) {
    return i >= 0 && i < launcher_model_start_count(m) ? &m->start_entries[i] : nullptr;
}

int launcher_model_start_selected(const LauncherModel* m) {
    if (!list_shown(m) || m->start_selected < 0 || m->start_selected >= m->start_count) return -1;
    return m->start_selected;
}

void launcher_model_select_start(LauncherModel* m, int i) {
    if (!m) return;
    const LauncherStartEntry* e = launcher_model_start_entry(m, i);
    if (!e || (e->kind != kStartSaveState && e->kind != kStartReplay)) {
        m->start_selected = -1;
        return;
    }
    // A state that names its disc moves the disc selection along, matched by disc number and not
    // by index. The image is set again only when the selection really changes.
    if (e->kind == kStartSaveState && e->disc > 0) {
        for (int d = 0; d < m->disc_count; ++d) {
            if (disc_number_at(m, d) != e->disc) continue;
            if (d != m->disc_selected) {
                m->disc_selected = d;
                launcher_model_set_rom(m, disc_effective_path(m, d));
            }
            break;
        }
    }
    m->start_selected = i;
}

// Returns 1 with a slot, 2 with a path and 0 for an ordinary start. The outputs are reset first,
// so a caller never reads a value left from an earlier choice.
int launcher_model_start_handover(const LauncherModel* m, int* slot_out, const char** path_out) {
    if (slot_out) *slot_out = -1;
    if (path_out) *path_out = nullptr;
    const int i = launcher_model_start_selected(m);
    if (i < 0) return 0;
    const LauncherStartEntry& e = m->start_entries[i];
    if (e.kind == kStartSaveState) {
        if (e.slot < 0) return 0;
        if (slot_out) *slot_out = e.slot;
        return 1;
    }
    if (!e.path[0]) return 0;
    if (path_out) *path_out = e.path;
    return 2;
}
