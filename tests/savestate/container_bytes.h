// A small reader and writer of the machine-state container's byte form, written from the
// format's description (not from the product's code), so tests can take a real state
// apart, break it in one place and put it back together.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <vector>

namespace vdz_test::container {

using Bytes = std::vector<uint8_t>;

// Built from shifts, so the host's byte order does not matter. The top byte is made unsigned
// first, since shifting a value of 0x80 or more by 24 would overflow an int.
inline uint32_t u32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24; }
inline uint64_t u64(const uint8_t* p) { return u32(p) | (uint64_t)u32(p + 4) << 32; }
inline void put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = (uint8_t)(v >> (8 * i));
}
inline void put64(uint8_t* p, uint64_t v) {
    put32(p, (uint32_t)v);
    put32(p + 4, (uint32_t)(v >> 32));
}

struct Section {
    uint32_t id = 0;
    uint32_t encoding = 0;
    Bytes stored;
    // Lets a test write a false length while stored stays intact.
    std::optional<uint64_t> declared_length; // written instead of stored.size()
};

struct Container {
    Bytes header; // 36 bytes
    std::vector<Section> sections;

    uint32_t word(size_t offset) const { return u32(header.data() + offset); }
    void set_word(size_t offset, uint32_t v) { put32(header.data() + offset, v); }
    // Returns the first match, or null. The pointer is lost when sections grows.
    Section* find(uint32_t id) {
        for (Section& s : sections)
            if (s.id == id) return &s;
        return nullptr;
    }
};

// Accepts only an exact fit: sections must fill the buffer to its last byte, or it throws.
inline Container parse(const Bytes& b) {
    if (b.size() < 36) throw std::runtime_error("short container");
    Container c;
    c.header.assign(b.begin(), b.begin() + 36);
    size_t pos = 36;
    for (uint32_t i = 0; i < c.word(28); ++i) {
        // pos never passes b.size(), so the subtraction cannot wrap.
        if (b.size() - pos < 16) throw std::runtime_error("short section header");
        Section s;
        s.id = u32(&b[pos]);
        s.encoding = u32(&b[pos + 4]);
        const uint64_t n = u64(&b[pos + 8]);
        pos += 16;
        // Compared with the bytes left and not as pos + n, which a huge length could wrap.
        if (n > b.size() - pos) throw std::runtime_error("section past the end");
        s.stored.assign(b.begin() + pos, b.begin() + pos + n);
        pos += n;
        c.sections.push_back(std::move(s));
    }
    if (pos != b.size()) throw std::runtime_error("bytes after the last section");
    return c;
}

// The section count written is the number of sections unless given.
inline Bytes build(const Container& c, std::optional<uint32_t> count = std::nullopt) {
    Bytes out = c.header;
    // Overwrites whatever count the copied header held, so a false count must be passed as the
    // argument.
    put32(out.data() + 28, count ? *count : (uint32_t)c.sections.size());
    for (const Section& s : c.sections) {
        uint8_t h[16];
        put32(h, s.id);
        put32(h + 4, s.encoding);
        put64(h + 8, s.declared_length ? *s.declared_length : s.stored.size());
        out.insert(out.end(), h, h + 16);
        out.insert(out.end(), s.stored.begin(), s.stored.end());
    }
    return out;
}

// Raw sections come back as stored; for others the first word gives the inflated size.
inline Bytes payload(const Section& s) {
    if (s.encoding == 0) return s.stored;
    const uint32_t n = u32(s.stored.data());
    Bytes out(n);
    uLongf got = n;
    // got goes in as the room available and comes out as the bytes written. A stream that is too
    // short still returns Z_OK, hence the second test.
    if (uncompress(out.data(), &got, s.stored.data() + 4, (uLong)(s.stored.size() - 4)) != Z_OK || got != n)
        throw std::runtime_error("bad zlib section");
    return out;
}

inline Section raw(uint32_t id, Bytes bytes) { return Section{id, 0, std::move(bytes), std::nullopt}; }

inline Section deflated(uint32_t id, const Bytes& bytes) {
    // The worst-case size, so compress2 cannot run out of room; it then sets n to the real length,
    // and the resize trims the rest.
    uLongf n = compressBound((uLong)bytes.size());
    Bytes stored(4 + n);
    put32(stored.data(), (uint32_t)bytes.size());
    if (compress2(stored.data() + 4, &n, bytes.data(), (uLong)bytes.size(), 9) != Z_OK)
        throw std::runtime_error("compress");
    stored.resize(4 + n);
    return Section{id, 1, std::move(stored), std::nullopt};
}

} // namespace vdz_test::container
