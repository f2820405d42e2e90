/*
 * Keeps the reason a start was refused, the launcher's notes on BIOS and disc, and the warnings
 * shown so far, and writes the first two as JSON into buffers the caller supplies. refuse_start
 * compares the warning count with the one its caller noted earlier and records either its own text
 * or the warning the player has already seen. Texts pass through the folder filter on their way
 * into the record, and the JSON functions read from there. The first refusal stays until the
 * record is reset.
 */
#include "app/stages/start_refusal.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "app/stages/start_message_box.h"
#include "app/stages/startup_flags.h"
#include "debug/reports/crash_trace.h"

namespace {
// An empty kind means that no refusal is recorded. Longer texts are cut to these sizes, terminator
// included.
struct RefusalRecord {
    char kind[48] = "";
    char title[96] = "";
    char message[1024] = "";
    char bios_note[320] = "";
    char disc_note[320] = "";
} s_refusal;

StartWarnings s_warnings;

bool is_sep(char c) { return c == '/' || c == '\\'; }

// Where the first path of line [0, n) starts, or n when it holds none.
size_t path_start(const char* l, size_t n) {
    // A rooted path needs a second slash further on, so a lone "/help" is not taken for one.
    auto slash_later = [&](size_t p) {
        for (size_t i = p + 1; i < n; ++i)
            if (l[i] == '/') return true;
        return false;
    };
    auto drive = [&](size_t p) {
        return p + 2 < n && std::isalpha((unsigned char)l[p]) && l[p + 1] == ':' && is_sep(l[p + 2]);
    };
    auto unc = [&](size_t p) { return p + 1 < n && l[p] == '\\' && l[p + 1] == '\\'; };
    auto rooted = [&](size_t p) {
        return p + 1 < n && l[p] == '/' && l[p + 1] != ' ' && l[p + 1] != '/' && slash_later(p);
    };
    if (n > 0 && (drive(0) || unc(0) || rooted(0))) return 0;
    for (size_t p = 1; p < n; ++p) {
        const unsigned char before = (unsigned char)l[p - 1];
        if (drive(p) && !std::isalnum(before)) return p;
        if (unc(p) && before != '\\') return p;
        // strchr also finds the terminator of its own string, so a zero byte has to be excluded
        // separately.
        if (rooted(p) && std::strchr("\t \"'(=", before) && before != '\0') return p;
    }
    return n;
}

// Length of the well-formed UTF-8 sequence at s (2 to 4 bytes), else 0.
size_t utf8_sequence(const unsigned char* s) {
    // Needs a zero-terminated text: the terminator is no continuation byte, so the checks stop
    // there and never read past it. C0, C1 and F5 upwards fall through to 0, as does a
    // continuation byte standing alone.
    const unsigned char b = s[0];
    auto cont = [](unsigned char c) { return c >= 0x80 && c <= 0xBF; };
    if (b >= 0xC2 && b <= 0xDF) return cont(s[1]) ? 2 : 0;
    if (b >= 0xE0 && b <= 0xEF) {
        if (!cont(s[1]) || !cont(s[2])) return 0;
        if (b == 0xE0 && s[1] < 0xA0) return 0; // overlong
        if (b == 0xED && s[1] > 0x9F) return 0; // surrogate
        return 3;
    }
    if (b >= 0xF0 && b <= 0xF4) {
        if (!cont(s[1]) || !cont(s[2]) || !cont(s[3])) return 0;
        if (b == 0xF0 && s[1] < 0x90) return 0; // overlong
        if (b == 0xF4 && s[1] > 0x8F) return 0; // above U+10FFFF
        return 4;
    }
    return 0;
}

bool put_bytes(char* buf, size_t size, size_t* pos, const char* bytes, size_t n) {
    // The extra one is the terminator. With size 10 and position 7, two bytes fit and three do
    // not; on failure nothing is written and the position stays.
    if (*pos + n + 1 > size) return false;
    std::memcpy(buf + *pos, bytes, n);
    *pos += n;
    buf[*pos] = '\0';
    return true;
}

// The JSON object of three named texts, or "null" (empty when even that does not fit).
size_t json_object(char* buf, size_t size, bool present, const char* const (&keys)[3], const char* const (&vals)[3],
                   int count) {
    // The keys carry the opening brace, commas and colons, so only the closing brace is added
    // here. The result is the whole object or the fallback; a partly written object is
    // overwritten.
    if (!buf || size == 0) return 0;
    if (present && size > 9) {
        size_t pos = 0;
        bool ok = true;
        for (int i = 0; i < count && ok; ++i)
            ok = put_text(buf, size, &pos, keys[i]) && put_json_string(buf, size, &pos, vals[i]);
        if (ok && put_text(buf, size, &pos, "}")) return pos;
    }
    // "null" and its terminator take five bytes.
    const char* fallback = size > 4 ? "null" : "";
    std::snprintf(buf, size, "%s", fallback);
    return std::strlen(buf);
}
} // namespace

bool put_text(char* buf, size_t size, size_t* pos, const char* text) {
    if (!buf || !pos) return false;
    const char* t = text ? text : "";
    return put_bytes(buf, size, pos, t, std::strlen(t));
}

bool put_json_string(char* buf, size_t size, size_t* pos, const char* text) {
    // Room for the opening quote and a terminator. When a later piece does not fit, the text
    // written so far stays in the buffer and the caller has to discard it.
    if (!buf || !pos || *pos + 2 > size) return false;
    buf[(*pos)++] = '"';
    buf[*pos] = '\0';
    const unsigned char* s = (const unsigned char*)(text ? text : "");
    while (*s) {
        const unsigned char c = *s;
        char piece[8];
        size_t n = 1, step = 1;
        if (c == '\n') {
            piece[0] = '\\', piece[1] = 'n', n = 2;
        } else if (c == '"' || c == '\\') {
            piece[0] = '\\', piece[1] = (char)c, n = 2;
        } else if (c == '\r') {
            // Dropped, so a Windows line end leaves just the escaped newline.
            n = 0;
        } else if (c <= 0x20) {
            piece[0] = ' ';
        } else if (c < 0x80) {
            piece[0] = (char)c;
        } else if (size_t len = utf8_sequence(s)) {
            std::memcpy(piece, s, len);
            n = step = len;
        } else {
            std::snprintf(piece, sizeof piece, "\\u%04x", c);
            n = 6;
        }
        if (n && !put_bytes(buf, size, pos, piece, n)) return false;
        s += step;
    }
    return put_bytes(buf, size, pos, "\"", 1);
}

extern "C" {

// Works line by line and cuts from the start of the first path to the last separator: "Cannot read
// /home/u/game.cue" becomes "Cannot read game.cue". With two paths in one line, the text between
// them goes too.
void psx_start_refusal_without_folders(char* out, size_t size, const char* text) {
    if (!out || size == 0) return;
    const char* x = text ? text : "";
    size_t w = 0;
    auto emit = [&](const char* from, size_t n) {
        // Stops one byte short of the size to leave room for the terminator; text that does not
        // fit is cut.
        for (size_t i = 0; i < n && w + 1 < size; ++i) out[w++] = from[i];
    };
    while (*x && w + 1 < size) {
        const char* nl = std::strchr(x, '\n');
        const size_t n = nl ? (size_t)(nl - x) : std::strlen(x);
        const size_t start = path_start(x, n);
        if (start == n) {
            emit(x, n);
        } else {
            size_t tail = start;
            for (size_t i = start; i < n; ++i)
                if (is_sep(x[i])) tail = i + 1;
            emit(x, start);
            emit(x + tail, n - tail);
        }
        if (!nl) break;
        emit("\n", 1);
        x = nl + 1;
    }
    out[w] = '\0';
}

void psx_start_refusal_set(const char* kind, const char* title, const char* message) {
    // The first refusal wins, because a later one is often just a consequence of it. A missing or
    // empty kind is ignored, since an empty kind marks the record as free.
    if (!kind || !*kind || s_refusal.kind[0]) return;
    std::snprintf(s_refusal.kind, sizeof s_refusal.kind, "%s", kind);
    psx_start_refusal_without_folders(s_refusal.title, sizeof s_refusal.title, title);
    psx_start_refusal_without_folders(s_refusal.message, sizeof s_refusal.message, message);
}

const char* psx_start_refusal_kind(void) { return s_refusal.kind[0] ? s_refusal.kind : nullptr; }

// Clears the launcher notes along with the refusal, but leaves the warnings and their count.
void psx_start_refusal_reset(void) { s_refusal = RefusalRecord{}; }

// Unlike the refusal, a newer note replaces the older one, and a null text empties it. Names other
// than "bios" and "disc" are ignored.
void psx_start_note_launcher(const char* which, const char* text) {
    if (!which) return;
    if (std::strcmp(which, "bios") == 0)
        psx_start_refusal_without_folders(s_refusal.bios_note, sizeof s_refusal.bios_note, text);
    else if (std::strcmp(which, "disc") == 0)
        psx_start_refusal_without_folders(s_refusal.disc_note, sizeof s_refusal.disc_note, text);
}

const char* psx_start_launcher_note(const char* which) {
    if (which && std::strcmp(which, "bios") == 0) return s_refusal.bios_note;
    if (which && std::strcmp(which, "disc") == 0) return s_refusal.disc_note;
    return "";
}

size_t psx_start_refusal_json(char* buf, size_t size) {
    static const char* const keys[3] = {"{\"kind\": ", ", \"title\": ", ", \"message\": "};
    const char* const vals[3] = {s_refusal.kind, s_refusal.title, s_refusal.message};
    return json_object(buf, size, s_refusal.kind[0] != '\0', keys, vals, 3);
}

size_t psx_start_launcher_status_json(char* buf, size_t size) {
    static const char* const keys[3] = {"{\"bios\": ", ", \"disc\": ", ""};
    const char* const vals[3] = {s_refusal.bios_note, s_refusal.disc_note, ""};
    // Either note is enough for an object, and the other then appears as an empty string. The
    // count of 2 keeps the third, empty pair out.
    return json_object(buf, size, s_refusal.bios_note[0] || s_refusal.disc_note[0], keys, vals, 2);
}

} // extern "C"

StartWarnings& start_warnings() { return s_warnings; }

void show_start_warning(const char* title, const char* text) {
    const char* t = title ? title : "";
    const char* m = text ? text : "";
    std::fprintf(stderr, "%s: %s\n", t, m);
    if (!g_headless && !g_hidden_window) psx::app::show_warning_box(t, m);
    // Counted even when no box is shown, so a headless run also reports the warning as its reason.
    ++s_warnings.count;
    s_warnings.last_title = t;
    s_warnings.last_text = m;
}

void refuse_start(const char* kind, const char* title, const char* message, int warnings_before) {
    // If the caller noted 2 and the count is still 2, this refusal brings its own text and, in a
    // launcher run that is not headless, its own box. At 3 a warning came in between, and no
    // second box follows.
    if (s_warnings.count == warnings_before) {
        psx_start_refusal_set(kind, title, message);
        if (g_launcher_runs && !g_headless) psx::app::show_warning_box(title, message);
    } else {
        // The player has seen that warning already; the report carries it instead.
        psx_start_refusal_set(kind, s_warnings.last_title.c_str(), s_warnings.last_text.c_str());
    }
    std::fprintf(stderr, "vavadadiz: start refused (%s)\n", kind ? kind : "");
    psx_crash_trace_set_exit_origin("start_refused");
}

// Empty, not null, when no refusal is recorded.
const char* start_refusal_title() { return s_refusal.title; }
const char* start_refusal_message() { return s_refusal.message; }
