// The moderation list: a fixed table in insertion order (until the first removal), read
// from and rewritten whole to moderation.ini. The rewrite goes through a temporary file
// and a rename, so a crash mid-write never costs the player the list they had.
#include "launcher/net/moderation_list.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "config/file_replace.h"

namespace {

constexpr size_t kPathBytes = 1024;
constexpr int kReadPiece = 512; // fgets keeps 511 bytes and the terminator

// Entries 0 to count - 1 are live; slots beyond may hold old data. Saving needs both loaded and a
// non-empty path.
struct ModerationState {
    ModerationEntry entries[MODERATION_MAX_ENTRIES];
    int count = 0;
    bool loaded = false;
    char path[kPathBytes] = {};
};
ModerationState s_mod;

constexpr const char kHeader[] =
    "# Players you have chosen not to hear from, or not to meet.\n"
    "#\n"
    "# The key on the left is an opaque account id from the lobby server.\n"
    "# The name on the right is only a LABEL, so this file is readable --\n"
    "# it is never matched on, and it is whatever the player was last\n"
    "# called. Renaming does not escape this list, and nobody inherits an\n"
    "# entry by taking a name.\n"
    "#\n"
    "#   [ignored]  their chat is hidden\n"
    "#   [blocked]  hidden everywhere, and the matchmaker is asked not to\n"
    "#              pair you\n"
    "#\n"
    "# Written by the launcher; safe to edit by hand while it is closed.\n";

// Line ends are stripped only at the back, where fgets leaves them.
bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool is_trailing(char c) { return is_blank(c) || c == '\r' || c == '\n'; }

// Trims [begin, end) in place and returns the new begin; *end is moved back.
char* trim(char* begin, char** end) {
    while (begin < *end && is_blank(*begin)) ++begin;
    while (*end > begin && is_trailing((*end)[-1])) --*end;
    return begin;
}

// Copies at most cap - 1 bytes of text and a terminator.
void copy_cut(char* out, size_t cap, const char* text, size_t length) {
    // Returning early here lets a caller pass null for a text it does not want, and keeps cap - 1
    // from wrapping round at zero.
    if (!out || cap == 0) return;
    if (length > cap - 1) length = cap - 1;
    std::memcpy(out, text, length);
    out[length] = '\0';
}

// Ids match exactly, case included. The index holds only until the next removal or load.
int find(const char* id) {
    for (int i = 0; i < s_mod.count; ++i)
        if (std::strcmp(s_mod.entries[i].account_id, id) == 0) return i;
    return -1;
}

// The section title is written just before its first entry, so a level without entries leaves no
// title in the file.
void append_section(std::string& text, int level, const char* name) {
    bool first = true;
    for (int i = 0; i < s_mod.count; ++i) {
        const ModerationEntry& e = s_mod.entries[i];
        if (e.level != level) continue;
        if (first) text.append("\n[").append(name).append("]\n");
        first = false;
        text.append(e.account_id).append(" = ").append(e.display_name).append("\n");
    }
}

} // namespace

int ostrel_moderation_load(const char* dir) {
    s_mod.count = 0;
    // Set even when the file turns out not to exist, so that the first change can create it.
    s_mod.loaded = true;
    const char* base = dir && *dir ? dir : ".";
    const int n = std::snprintf(s_mod.path, sizeof s_mod.path, "%s/moderation.ini", base);
    // A cut path would name some other file: leave the list unread and unsaveable.
    if (n < 0 || (size_t)n >= sizeof s_mod.path) {
        s_mod.path[0] = '\0';
        return 0;
    }
    FILE* f = std::fopen(s_mod.path, "rb");
    if (!f) return 0;
    char line[kReadPiece];
    // Lines before the first section title, or under an unknown one, are skipped.
    int level = MODERATION_NONE;
    while (std::fgets(line, sizeof line, f)) {
        char* end = line + std::strlen(line);
        // The line end must go before the section titles are compared, or "[blocked]" followed by
        // a line feed would not match.
        char* p = trim(line, &end);
        *end = '\0';
        if (p == end || *p == '#' || *p == ';') continue;
        if (*p == '[') {
            level = std::strcmp(p, "[ignored]") == 0   ? MODERATION_IGNORED
                    : std::strcmp(p, "[blocked]") == 0 ? MODERATION_BLOCKED
                                                       : MODERATION_NONE;
            continue;
        }
        if (level == MODERATION_NONE) continue;
        if (s_mod.count >= MODERATION_MAX_ENTRIES) break;
        // The first equals sign divides the line, so "ab12 = x=y" gives id "ab12" and name "x=y".
        // A line without one is an id with an empty name.
        char* eq = std::strchr(p, '=');
        char* key_end = eq ? eq : end;
        // Moves key_end back over the blanks before the equals sign. Nothing is terminated there,
        // so the copies below work from lengths.
        char* key = trim(p, &key_end);
        char* value_end = end;
        char* value = eq ? trim(eq + 1, &value_end) : end;
        const size_t key_length = (size_t)(key_end - key);
        // An id too long for its field is skipped instead of cut, because a cut id could equal
        // another account's.
        if (key_length == 0 || key_length >= MODERATION_ID_BYTES) continue;
        ModerationEntry& e = s_mod.entries[s_mod.count++];
        std::memset(&e, 0, sizeof e);
        copy_cut(e.account_id, sizeof e.account_id, key, key_length);
        copy_cut(e.display_name, sizeof e.display_name, value, (size_t)(value_end - value));
        e.level = level;
    }
    std::fclose(f);
    return s_mod.count;
}

int ostrel_moderation_save(void) {
    // Without a load first, saving would replace the player's file with a list that never included
    // its entries.
    if (!s_mod.loaded || !s_mod.path[0]) return -1;
    // The minus one leaves out the literal's terminator, which would otherwise land in the file as
    // a zero byte.
    std::string text(kHeader, sizeof kHeader - 1);
    append_section(text, MODERATION_IGNORED, "ignored");
    append_section(text, MODERATION_BLOCKED, "blocked");
    return psx::atomic_write_file(s_mod.path, text, nullptr) ? 0 : -1;
}

int ostrel_moderation_level(const char* account_id) {
    if (!account_id || !*account_id) return MODERATION_NONE;
    const int i = find(account_id);
    return i < 0 ? MODERATION_NONE : s_mod.entries[i].level;
}

// Any level but none counts, so a blocked player is ignored as well.
int ostrel_moderation_is_ignored(const char* account_id) { return ostrel_moderation_level(account_id) != 0; }

int ostrel_moderation_is_blocked(const char* account_id) {
    return ostrel_moderation_level(account_id) == MODERATION_BLOCKED;
}

// Adds, changes or removes one entry, then saves the whole list. Level none removes. The result is
// 0 on success and -1 for a bad level, a full table or a failed save; after a failed save the
// change still holds in memory.
int ostrel_moderation_set(const char* account_id, const char* display_name, int level) {
    if (!account_id || !*account_id) return 0;
    // Other levels would be kept in memory but never written, and vanish at the next start.
    if (level < MODERATION_NONE || level > MODERATION_BLOCKED) return -1;
    const int i = find(account_id);
    const bool has_name = display_name && *display_name;
    if (level != MODERATION_NONE) {
        ModerationEntry* e = nullptr;
        if (i >= 0) {
            e = &s_mod.entries[i];
        } else {
            // A full table refuses only new ids; a listed player can still change level.
            if (s_mod.count >= MODERATION_MAX_ENTRIES) return -1;
            e = &s_mod.entries[s_mod.count++];
            std::memset(e, 0, sizeof *e);
            copy_cut(e->account_id, sizeof e->account_id, account_id, std::strlen(account_id));
        }
        // An empty or null name keeps the label already stored.
        if (has_name) copy_cut(e->display_name, sizeof e->display_name, display_name, std::strlen(display_name));
        e->level = level;
    } else {
        // Removing an id that is not listed succeeds without touching the file.
        if (i < 0) return 0;
        // The last entry fills the gap: removing A from A, B, C leaves C, B. Indexes taken earlier
        // for ostrel_moderation_get may now name another entry.
        s_mod.entries[i] = s_mod.entries[--s_mod.count];
    }
    return ostrel_moderation_save();
}

int ostrel_moderation_count(void) { return s_mod.count; }

int ostrel_moderation_get(int index, char* id, size_t id_size, char* name, size_t name_size, int* level) {
    if (index < 0 || index >= s_mod.count) return 0;
    const ModerationEntry& e = s_mod.entries[index];
    copy_cut(id, id_size, e.account_id, std::strlen(e.account_id));
    copy_cut(name, name_size, e.display_name, std::strlen(e.display_name));
    if (level) *level = e.level;
    return 1;
}

// Joins the blocked ids with semicolons and returns the full length without the terminator, even
// when the buffer is too small or null. A result of size or more therefore means the list was cut,
// and a first call with null gives the length to allocate for.
int ostrel_moderation_blocked_list(char* buf, size_t size) {
    const bool writing = buf && size;
    if (writing) buf[0] = '\0';
    size_t total = 0;
    bool fits = writing;
    for (int i = 0; i < s_mod.count; ++i) {
        const ModerationEntry& e = s_mod.entries[i];
        if (e.level != MODERATION_BLOCKED) continue;
        const size_t separator = total ? 1 : 0;
        const size_t length = std::strlen(e.account_id);
        // Once one id does not fit, fits stays false, so the buffer holds whole ids from the front
        // of the list. For "ab" and "cde" the second needs 2 + 1 + 3 + 1 = 7 bytes; with 6 the
        // buffer keeps "ab" and the result is still 6.
        fits = fits && total + separator + length + 1 <= size;
        if (fits) {
            if (separator) buf[total] = ';';
            // Copying length + 1 bytes brings the terminator along, so the buffer is a complete
            // string after each id; the next separator overwrites it.
            std::memcpy(buf + total + separator, e.account_id, length + 1);
        }
        total += separator + length;
    }
    return (int)total;
}
