/*
 * Turns the raw text of a request line into typed arguments and formats the replies that several
 * commands share. The key readers go through find_value, which locates a value without parsing the
 * JSON around it; json_get_str and json_get_int then apply their own rules to the text found
 * there, and json_get_addr builds on json_get_str. Range lists take a separate path, in which
 * parse_u32 moves a cursor through the text one number at a time. Nothing is kept between calls:
 * results go into the caller's buffers or straight out through the debug server.
 */
#include "debug/commands/command_args.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <nlohmann/json.hpp>

#include "debug/server/debug_server.h"

namespace {

// A fixed set of characters, unlike isspace, which depends on the locale and needs care with
// negative char values.
bool blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Start of the key's value: after its first quoted occurrence, blanks and colons skipped.
const char* find_value(const char* line, const char* key) {
    // A null line counts as a missing key, so the readers built on this need no check of their
    // own.
    if (!line || !key) return nullptr;
    // The quotes are part of the search, so a key "lo" does not match inside "seq_lo".
    const std::string quoted = std::string("\"") + key + "\"";
    const char* at = std::strstr(line, quoted.c_str());
    if (!at) return nullptr;
    at += quoted.size();
    while (*at == ' ' || *at == '\t' || *at == ':') ++at;
    return at;
}

} // namespace

extern "C" {

const char* json_get_str(const char* line, const char* key, char* buf, size_t size) {
    const char* v = find_value(line, key);
    // A buffer of size 0 has no room even for the terminator, and the size - 1 below would wrap
    // around.
    if (!v || !buf || size == 0) return nullptr;
    size_t n = 0;
    if (*v == '"') {
        // The scan runs on to the closing quote after the buffer is full; the extra characters are
        // dropped and one byte stays free for the terminator.
        for (++v; *v && *v != '"'; ++v)
            if (n + 1 < size) buf[n++] = *v;
        buf[n] = '\0';
        return buf;
    }
    // An unquoted value ends at a space, comma, closing brace or the end of the line. len keeps
    // its full length even when the copy in buf is cut.
    const char* start = v;
    while (*v && *v != ' ' && *v != ',' && *v != '}') ++v;
    const size_t len = static_cast<size_t>(v - start);
    n = len < size - 1 ? len : size - 1;
    std::memcpy(buf, start, n);
    buf[n] = '\0';
    bool digits = len > 0;
    for (const char* p = start; p < v; ++p) digits = digits && *p >= '0' && *p <= '9';
    // Bare decimals are rewritten in hexadecimal so that json_get_addr can read everything in base
    // 16: 256 becomes "0x100". The conversion works from the full text, because the copy in buf
    // may already have lost digits.
    if (digits) {
        const std::string whole(start, len);
        std::snprintf(buf, size, "0x%llX", std::strtoull(whole.c_str(), nullptr, 10));
    }
    return buf;
}

int parse_u32(const char** cursor, uint32_t* out) {
    if (!cursor || !*cursor || !out) return 0;
    const char* p = *cursor;
    while (blank(*p)) ++p;
    // strtoull accepts a minus sign and wraps the result, so a large negative number could land
    // back inside 32 bits; it is refused before the conversion.
    if (!*p || *p == '-') return 0;
    // strtoull sets errno on overflow but does not clear it on success, so an old ERANGE would
    // make a good number fail.
    errno = 0;
    char* end = nullptr;
    const unsigned long long v = std::strtoull(p, &end, 0);
    if (end == p || errno == ERANGE || v > 0xFFFFFFFFull) return 0;
    *out = static_cast<uint32_t>(v);
    *cursor = end;
    // The cursor moves only on success. With base 0, "0x10,5" yields 16 and leaves the cursor on
    // the comma.
    return 1;
}

int psx_debug_parse_trace_ranges(const char* text, PsxTraceRange* ranges, int capacity) {
    if (!text || !ranges || capacity < 0) return -1;
    const char* p = text;
    while (blank(*p)) ++p;
    // Blank text is a valid empty list, not a malformed one.
    if (!*p) return 0;
    int count = 0;
    for (;;) {
        uint32_t lo = 0, hi = 0;
        if (!parse_u32(&p, &lo)) return -1;
        while (blank(*p)) ++p;
        if (*p++ != ',') return -1;
        if (!parse_u32(&p, &hi)) return -1;
        // Dropping the top three bits maps the mirrored addresses onto one physical address:
        // 0x80010000 and 0xA0010000 both become 0x00010000. The order check has to follow, since
        // masking can change which end is larger.
        lo &= 0x1FFFFFFFu;
        hi &= 0x1FFFFFFFu;
        if (hi <= lo) return -1;
        // Checked only once a range has proved well formed, so a malformed range past the capacity
        // gives -1, not -2. Ranges stored before a failure stay in the caller's array.
        if (count == capacity) return -2;
        ranges[count++] = {lo, hi};
        while (blank(*p)) ++p;
        if (!*p) return count;
        if (*p++ != ';') return -1;
        while (blank(*p)) ++p;
        // A semicolon promises another range, so a trailing one is malformed.
        if (!*p) return -1;
    }
}

// Each output pointer may be null when the caller does not need that filter. A missing key leaves
// its filter wide open at the low end, and at the high end for addresses; a missing seq_hi comes
// out as 0.
void fn_dump_parse(const char* line, uint64_t* seq_lo, uint64_t* seq_hi, uint32_t* addr_lo, uint32_t* addr_hi,
                   int* count) {
    char buf[32];
    if (seq_lo) *seq_lo = json_get_str(line, "seq_lo", buf, sizeof buf) ? std::strtoull(buf, nullptr, 0) : 0;
    if (seq_hi) *seq_hi = json_get_str(line, "seq_hi", buf, sizeof buf) ? std::strtoull(buf, nullptr, 0) : 0;
    uint32_t a = 0;
    if (addr_lo) *addr_lo = psx::debug::json_get_addr(line, "addr_lo", &a) ? a : 0;
    if (addr_hi) *addr_hi = psx::debug::json_get_addr(line, "addr_hi", &a) ? a : 0xFFFFFFFFu;
    if (count) {
        // The count is held between 1 and 2048: 0 becomes 1, 5000 becomes 2048, and a missing key
        // gives 256.
        const long long c = psx::debug::json_get_int(line, "count", 256);
        *count = static_cast<int>(c < 1 ? 1 : c > 2048 ? 2048 : c);
    }
}

void append_word_array(char* out, size_t size, size_t* pos, const uint32_t* words, uint32_t count) {
    if (!out || !pos || *pos >= size) return;
    auto put = [&](const char* fmt, auto... args) {
        if (*pos >= size) return;
        const int n = std::snprintf(out + *pos, size - *pos, fmt, args...);
        // snprintf returns the length it wanted, not the length it wrote. When the text is cut,
        // the position stops on the terminator at size - 1, so it never passes the end of the
        // buffer.
        if (n > 0) *pos += static_cast<size_t>(n) < size - *pos ? static_cast<size_t>(n) : size - *pos - 1;
    };
    put("[");
    // The 16 spare bytes cover one more entry (13 characters with its comma), the closing bracket
    // and the terminator, so a full buffer drops whole words and still ends as a valid array. With
    // size 32 and position 0, two words fit and the position ends at 27.
    for (uint32_t i = 0; words && i < count && *pos + 16 < size; ++i) put(i ? ",\"0x%08X\"" : "\"0x%08X\"", words[i]);
    put("]");
}

void send_ok(int id) { debug_server_send_fmt("{\"id\":%d,\"ok\":true}", id); }

void emit_card_txn_json(const PsxCardTxn* t, int live) {
    if (!t) return;
    static const char* const kReasons[] = {"open",       "success",       "abort_reselect", "abort_reset",
                                           "abort_slot", "abort_bad_cmd", "abort_other"};
    // Reasons outside the table print as "unknown" instead of indexing past its seven names.
    const char* reason = t->end_reason < 7 ? kReasons[t->end_reason] : "unknown";
    debug_server_send_fmt(
        "{\"txn_seq\":%u,\"slot\":%u,\"cmd\":\"0x%02X\",\"sector\":\"0x%04X\",\"bytes\":%u,"
        "\"acks\":%u,\"start_byte_seq\":%u,\"end_byte_seq\":%u,\"start_func\":\"0x%08X\","
        "\"end_func\":\"0x%08X\",\"end_reason\":\"%s\",\"terminal_state\":%u,\"live\":%s,\"tx\":[",
        t->txn_seq, t->slot, t->cmd, t->sector, t->byte_count, t->acks, t->start_byte_seq, t->end_byte_seq,
        t->start_func, t->end_func, reason, t->terminal_state, live ? "true" : "false");
    // tx and rx hold 256 bytes each while byte_count can go higher, so the dump stops at 256. The
    // "bytes" member above still gives the full count.
    const unsigned n = t->byte_count < 256 ? t->byte_count : 256;
    auto bytes = [n](const uint8_t* b) {
        for (unsigned i = 0; i < n; ++i) {
            if (i) debug_server_send_line(",");
            debug_server_send_fmt("\"0x%02X\"", b[i]);
        }
    };
    bytes(t->tx);
    debug_server_send_line("],\"rx\":[");
    bytes(t->rx);
    debug_server_send_line("]}");
}

} // extern "C"

namespace psx::debug {

long long json_get_int(const char* line, const char* key, long long fallback) {
    const char* v = find_value(line, key);
    if (!v) return fallback;
    // Skipping one opening quote lets "0x10" in quotes and a bare 16 both read as 16. Text such as
    // true fails the next check and gives the fallback.
    if (*v == '"') ++v;
    if (*v != '-' && (*v < '0' || *v > '9')) return fallback;
    return std::strtoll(v, nullptr, 0);
}

bool json_get_addr(const char* line, const char* key, uint32_t* out) {
    char buf[32];
    const char* s = json_get_str(line, key, buf, sizeof buf);
    if (!s) return false;
    // Quoted digits reach this point unchanged and are read as hexadecimal, so "100" in quotes is
    // 0x100 while a bare 100 arrives as 0x64. When the key is absent, out is left untouched.
    if (s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) s += 2;
    *out = static_cast<uint32_t>(std::strtoul(s, nullptr, 16));
    return true;
}

std::string json_quote(const char* text) {
    // The replace handler puts a substitute character in place of invalid UTF-8; the default
    // handler would throw on it. An indent of -1 keeps the result on one line.
    return nlohmann::json(text ? text : "").dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void send_error(int id, const char* text) {
    debug_server_send_fmt("{\"id\":%d,\"ok\":false,\"error\":%s}", id, json_quote(text).c_str());
}

} // namespace psx::debug
