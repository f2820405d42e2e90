// Route files for the tests, put together byte by byte from the file layout alone.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace route_test {

using Bytes = std::vector<uint8_t>;

// Low byte first whatever the host's byte order: 0x204 is appended as 04 02 00 00.
inline void put32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}
inline void put16(Bytes& b, uint16_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
inline void put_text(Bytes& b, const std::string& s) { b.insert(b.end(), s.begin(), s.end()); }
// The text has to be exactly seven characters, since nothing here checks it. With the zero byte it
// fills eight bytes, and another length would shift the fields that follow.
inline void put_magic(Bytes& b, const char* seven) {
    put_text(b, seven);
    b.push_back(0);
}

// One extension entry: tag, length, payload, zero padding to a multiple of 4 (pad_byte
// replaces the padding's first byte when given).
inline Bytes entry(uint32_t tag, const Bytes& payload, int pad_byte = -1) {
    Bytes b;
    put32(b, tag);
    // The length field counts the payload alone, so a reader has to work out the padding itself.
    put32(b, uint32_t(payload.size()));
    b.insert(b.end(), payload.begin(), payload.end());
    // The outer modulo turns a full 4 into 0: a payload of 5 bytes gets 3 bytes of padding, one of
    // 8 gets none.
    const size_t pad = (4 - payload.size() % 4) % 4;
    for (size_t i = 0; i < pad; ++i) b.push_back(i == 0 && pad_byte >= 0 ? uint8_t(pad_byte) : 0);
    return b;
}
inline Bytes text_entry(uint32_t tag, const std::string& s) { return entry(tag, Bytes(s.begin(), s.end())); }

// The payload is 4 + 1 + 3 = 8 bytes, so entry() adds no padding of its own and the three zeros
// count towards the length.
inline Bytes marker(uint32_t frame, uint8_t kind) {
    Bytes p;
    put32(p, frame);
    p.push_back(kind);
    p.insert(p.end(), 3, 0);
    return entry(0x80000110u, p);
}

inline Bytes capacity_admission() {
    Bytes p;
    put32(p, 1);
    put32(p, 4000000);
    return entry(0x204, p);
}

// 36 bytes in all: the kind widened to four bytes, then 32 copies of fill.
inline Bytes disc_entry(uint8_t kind, uint8_t fill) {
    Bytes p{kind, 0, 0, 0};
    p.insert(p.end(), 32, fill);
    return p;
}

// All five identity entries, the pin given.
inline Bytes identity(const std::string& pin, bool with_boot_mode = true) {
    Bytes b;
    auto add = [&](const Bytes& e) { b.insert(b.end(), e.begin(), e.end()); };
    add(text_entry(0x80000101u, pin));
    add(text_entry(0x80000102u, "SLUS-01234"));
    add(entry(0x80000103u, disc_entry(1, 0xAB)));
    add(text_entry(0x80000104u, "SCPH1001"));
    if (with_boot_mode) add(text_entry(0x80000105u, "hle-calls"));
    return b;
}

struct DigitalRecord {
    uint16_t buttons;
};

// Digital records 1..n with the buttons button(i) gives for record i (1-based).
template <typename F>
Bytes digital_records(uint32_t n, F button) {
    Bytes b;
    b.reserve(size_t(n) * 8);
    for (uint32_t i = 1; i <= n; ++i) {
        put32(b, i);
        put16(b, button(i));
        b.push_back(0);
        b.push_back(0);
    }
    return b;
}

// Twelve bytes a record, 4 + 2 + 4 + 1 + 1, against eight for a digital one.
inline void dualshock_record(Bytes& b, uint32_t seq, uint16_t buttons, uint8_t analog) {
    put32(b, seq);
    put16(b, buttons);
    for (uint8_t s : {0x80, 0x7F, 0x81, 0x80}) b.push_back(s);
    b.push_back(analog);
    b.push_back(0);
}

// The header takes 28 bytes, the magic and five words. Neither record_size nor frames is checked
// against records, so a test can declare a count that the data doesn't hold.
inline Bytes v3(uint32_t record_size, uint32_t frames, const Bytes& extensions, const Bytes& records) {
    Bytes b;
    put_magic(b, "PSXRTI3");
    put32(b, 3);
    put32(b, record_size);
    put32(b, frames);
    put32(b, 0);
    put32(b, uint32_t(extensions.size()));
    b.insert(b.end(), extensions.begin(), extensions.end());
    b.insert(b.end(), records.begin(), records.end());
    return b;
}

// This header stops at 24 bytes: it has no extension length, and the records follow the reserved
// word directly.
inline Bytes v1_v2(const char* magic, uint32_t version, uint32_t record_size, uint32_t frames, const Bytes& records,
                   uint32_t reserved = 0) {
    Bytes b;
    put_magic(b, magic);
    put32(b, version);
    put32(b, record_size);
    put32(b, frames);
    put32(b, reserved);
    b.insert(b.end(), records.begin(), records.end());
    return b;
}

inline Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes b;
    for (const Bytes& p : parts) b.insert(b.end(), p.begin(), p.end());
    return b;
}

} // namespace route_test
