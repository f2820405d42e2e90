#include "support/bps_encoder.h"

#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <utility>

namespace vdz_test {
namespace {

enum Action : uint64_t { kSourceRead = 0, kTargetRead = 1, kSourceCopy = 2, kTargetCopy = 3 };
constexpr size_t kMinMatch = 4;
constexpr unsigned kHashBits = 18;

uint32_t crc_of(const uint8_t* p, size_t n) { return (uint32_t)crc32_z(0, p, n); }

void put_le32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back((uint8_t)(v >> (8 * i)));
}

uint32_t hash4(const uint8_t* p) {
    const uint32_t v = (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
    return (v * 2654435761u) >> (32 - kHashBits);
}

// How far a and b agree, at most limit bytes; b may run into what a is reading (a < b).
size_t agree(const uint8_t* a, const uint8_t* b, size_t limit) {
    size_t n = 0;
    while (n < limit && a[n] == b[n]) ++n;
    return n;
}

void put_relative(std::vector<uint8_t>& out, int64_t& from, int64_t to) {
    const int64_t delta = to - from;
    bps_put_number(out, (uint64_t)(delta < 0 ? -delta : delta) << 1 | (delta < 0 ? 1 : 0));
    from = to;
}

} // namespace

void bps_put_number(std::vector<uint8_t>& out, uint64_t value) {
    for (;;) {
        const uint8_t low = value & 0x7F;
        value >>= 7;
        if (value == 0) {
            out.push_back(0x80 | low);
            return;
        }
        out.push_back(low);
        --value;
    }
}

std::vector<uint8_t> bps_seal(std::vector<uint8_t> body, const std::vector<uint8_t>& source,
                              const std::vector<uint8_t>& target) {
    put_le32(body, crc_of(source.data(), source.size()));
    put_le32(body, crc_of(target.data(), target.size()));
    put_le32(body, crc_of(body.data(), body.size()));
    return body;
}

std::vector<uint8_t> bps_encode(const std::vector<uint8_t>& source, const std::vector<uint8_t>& target,
                                const std::string& metadata) {
    std::vector<uint8_t> out = {'B', 'P', 'S', '1'};
    bps_put_number(out, source.size());
    bps_put_number(out, target.size());
    bps_put_number(out, metadata.size());
    out.insert(out.end(), metadata.begin(), metadata.end());

    // Where each 4-byte string was last seen, plus one (0: never).
    std::vector<size_t> source_seen(size_t{1} << kHashBits, 0), target_seen(size_t{1} << kHashBits, 0);
    for (size_t s = 0; s + kMinMatch <= source.size(); ++s) source_seen[hash4(&source[s])] = s + 1;

    const size_t n = target.size();
    int64_t source_offset = 0, target_offset = 0;
    size_t literal_start = 0, i = 0;
    const auto flush_literals = [&](size_t end) {
        if (end > literal_start) {
            bps_put_number(out, (uint64_t)(end - literal_start - 1) << 2 | kTargetRead);
            out.insert(out.end(), target.begin() + (ptrdiff_t)literal_start, target.begin() + (ptrdiff_t)end);
        }
    };
    while (i < n) {
        size_t best = 0, at = 0;
        Action kind = kTargetRead;
        if (i < source.size()) {
            best = agree(&source[i], &target[i], std::min(source.size(), n) - i);
            kind = kSourceRead;
        }
        if (i + kMinMatch <= n) {
            const uint32_t h = hash4(&target[i]);
            if (const size_t s = source_seen[h]) {
                const size_t len = agree(&source[s - 1], &target[i], std::min(source.size() - (s - 1), n - i));
                if (len > best) best = len, at = s - 1, kind = kSourceCopy;
            }
            // An earlier place in the output, the byte before included: overlapping runs repeat.
            for (const size_t t : {target_seen[h], i}) {
                if (t == 0) continue;
                const size_t len = agree(&target[t - 1], &target[i], n - i);
                if (len > best) best = len, at = t - 1, kind = kTargetCopy;
            }
        }
        if (best < kMinMatch) {
            if (i + kMinMatch <= n) target_seen[hash4(&target[i])] = i + 1;
            ++i;
            continue;
        }
        flush_literals(i);
        bps_put_number(out, (uint64_t)(best - 1) << 2 | kind);
        if (kind == kSourceCopy) {
            put_relative(out, source_offset, (int64_t)at);
            source_offset += (int64_t)best;
        } else if (kind == kTargetCopy) {
            put_relative(out, target_offset, (int64_t)at);
            target_offset += (int64_t)best;
        }
        for (size_t k = i; k < i + best && k + kMinMatch <= n; k += 64) target_seen[hash4(&target[k])] = k + 1;
        i += best;
        literal_start = i;
    }
    flush_literals(n);
    return bps_seal(std::move(out), source, target);
}

} // namespace vdz_test
