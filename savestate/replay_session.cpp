/*
 * Builds a path for a new recording from a folder, a cleaned title and a UTC stamp, then tries
 * numbered variants until one names no existing file. Nothing is created on disk.
 */
#include "savestate/replay_session.h"

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>

namespace {

constexpr size_t kTitleMax = 48;

// Letters, digits and '-' stay; '.' stays except first; a run of anything else becomes one
// '_' (none at the start); trailing '_' and '.' go.
std::string file_title(const char* title) {
    std::string out;
    // The limit counts characters kept, not characters read: "..My Game!!" becomes "My_Game".
    for (const char* p = title ? title : ""; *p && out.size() < kTitleMax; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
        if (keep || (c == '.' && !out.empty())) {
            out += static_cast<char>(c);
        } else if (!out.empty() && out.back() != '_') {
            out += '_';
        }
    }
    while (!out.empty() && (out.back() == '_' || out.back() == '.')) out.pop_back();
    return out.empty() ? "replay" : out;
}

} // namespace

extern "C" {

int replay_session_boot_path(const char* folder, const char* title, time_t now, char* out, size_t size) {
    if (!out || !folder || !*folder) return 0;
    std::tm utc{};
    if (!gmtime_r(&now, &utc)) return 0;
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
    const std::string base = std::string(folder) + "/" + file_title(title) + "-" + stamp;
    // The first try has no number; later ones end in -2 up to -99.
    for (int n = 1; n <= 99; ++n) {
        const std::string candidate = base + (n == 1 ? "" : "-" + std::to_string(n)) + ".zuridi";
        // The extra byte is the terminator. Later candidates are never shorter, so there is no
        // point in going on.
        if (candidate.size() + 1 > size) return 0;
        std::error_code ec;
        // A failed check counts as taken.
        if (std::filesystem::exists(candidate, ec) || ec) continue;
        std::snprintf(out, size, "%s", candidate.c_str());
        return 1;
    }
    return 0;
}

} // extern "C"
