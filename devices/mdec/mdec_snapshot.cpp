// The MDEC's state section, shared by both models; the reference model appends its tail.
#include <algorithm>
#include <cstring>

#include "devices/mdec/mdec.h"
#include "devices/mdec/mdec_internal.h"
#include "machine/clock/guest_clock.h"

using namespace psx::mdec;

namespace {

constexpr uint32_t kVersion = 2;
// 15 words, 8 flag bytes, two 64-byte tables, 64 scale values of 2 bytes, two sizes and an 8-byte
// age: 60 + 8 + 128 + 128 + 8 + 8 = 340. It must change with parse and mdec_snapshot_write.
constexpr uint32_t kFixedBytes = 340;
// Magic and cost 8, FIFOs and block 448, 15 state words 60, budget 4, remaining 2, halfwords 128,
// three bytes, error 4, chroma 256: 913 in all.
constexpr uint32_t kTailBytes = 913;
constexpr uint32_t kTailMagic = 0x31464D53u; // "SMF1"
constexpr uint32_t kMaxHalfwords = 0x400000u;
constexpr uint32_t kMaxOutput = 0x800000u;

// Reads little-endian values with a bounds check. A failed read returns 0, does not advance and
// leaves ok() false for good, so callers can read a whole run of fields and test ok() once.
class Reader {
  public:
    Reader(const uint8_t* p, uint32_t size) : p_(p), left_(size) {}
    bool ok() const { return ok_; }
    uint32_t left() const { return left_; }
    const uint8_t* here() const { return p_; }
    uint64_t le(uint32_t bytes) {
        if (left_ < bytes) {
            ok_ = false;
            return 0;
        }
        uint64_t v = 0;
        // Built byte by byte, so neither alignment nor host byte order matters: 34 12 gives
        // 0x1234.
        for (uint32_t i = 0; i < bytes; ++i) v |= uint64_t{p_[i]} << (8 * i);
        p_ += bytes;
        left_ -= bytes;
        return v;
    }
    uint32_t u32() { return static_cast<uint32_t>(le(4)); }
    uint16_t u16() { return static_cast<uint16_t>(le(2)); }
    uint8_t u8() { return static_cast<uint8_t>(le(1)); }
    void bytes(uint8_t* out, uint32_t n) {
        for (uint32_t i = 0; i < n; ++i) out[i] = u8();
    }
    void skip(uint32_t n) {
        if (left_ < n) {
            ok_ = false;
            return;
        }
        p_ += n;
        left_ -= n;
    }

  private:
    const uint8_t* p_;
    uint32_t left_;
    bool ok_ = true;
};

// Everything parsed waits here until the whole section has been checked. The halfwords and output
// pointers point into the caller's buffer, which must outlive this object.
struct Staged {
    uint32_t version;
    DefaultState d;
    uint8_t luma[64], chroma[64];
    int16_t scale[64];
    int64_t age;
    const uint8_t* halfwords;
    const uint8_t* output;
    ReferenceState r;
};

bool tail_valid(const ReferenceState& r, uint32_t magic) {
    // Signed 64-bit, so that -cost below is a true negative number.
    const int64_t cost = g_mdec.r.block_cost;
    // The block cost must equal the running one, so a section saved under another cost is refused.
    // The ranges matter because the state machine uses the cursors as array indexes, partly
    // without masking them.
    return magic == kTailMagic && r.block_cost == g_mdec.r.block_cost && r.in_read < 32 && r.out_read < 32 &&
           r.in_count <= 32 && r.out_count <= 32 && r.state <= 4 && r.busy <= 1 && r.position <= 64 &&
           r.collected <= 64 && r.block_index <= 5 && r.available <= 48 && r.out_position <= 48 &&
           r.quant_index <= 127 && r.scale_index < 64 && r.budget >= -cost && r.budget <= 128 && r.error == 0;
}

bool parse_tail(Reader& in, ReferenceState& r) {
    // The tail must fill the rest of the section exactly; extra bytes fail as well as missing
    // ones.
    if (in.left() != kTailBytes) return false;
    const uint32_t magic = in.u32();
    r.block_cost = in.u32();
    for (uint32_t& w : r.in_fifo) w = in.u32();
    for (uint32_t& w : r.out_fifo) w = in.u32();
    for (uint32_t& w : r.block_out) w = in.u32();
    r.in_read = in.u32();
    r.in_count = in.u32();
    r.out_read = in.u32();
    r.out_count = in.u32();
    r.command = in.u32();
    r.control = in.u32();
    r.state = in.u32();
    r.busy = in.u32();
    r.position = in.u32();
    r.collected = in.u32();
    r.block_index = in.u32();
    r.available = in.u32();
    r.out_position = in.u32();
    r.quant_index = in.u32();
    r.scale_index = in.u32();
    r.budget = static_cast<int32_t>(in.u32());
    r.remaining = in.u16();
    for (uint16_t& h : r.halfwords) h = in.u16();
    r.row = in.u8();
    r.countdown = in.u8();
    r.words_per_row = in.u8();
    r.error = in.u32();
    for (int16_t& v : r.cr) v = static_cast<int16_t>(in.u16());
    for (int16_t& v : r.cb) v = static_cast<int16_t>(in.u16());
    return in.ok() && tail_valid(r, magic);
}

// Fields are read in the order mdec_snapshot_write emits them. Only s is written, so a refused
// section leaves the device as it was.
bool parse(const uint8_t* buffer, uint32_t size, Staged& s) {
    if (!buffer || size < kFixedBytes) return false;
    Reader in(buffer, size);
    s.version = in.u32();
    DefaultState& d = s.d;
    d.command = in.u32();
    d.expected_halfwords = in.u32();
    d.last_status = in.u32();
    d.decode_macroblocks = in.u32();
    d.decode_blocks = in.u32();
    d.decode_stop_reason = in.u32();
    d.decode_input_pos = in.u32();
    d.decode_input_end = in.u32();
    d.dma_in_words = in.u32();
    d.dma_out_words = in.u32();
    d.dma_read_underflows = in.u32();
    d.output_pos = in.u32();
    // Two words written as zero; their content is ignored.
    in.skip(8);
    d.output_bit15 = in.u8();
    d.output_signed = in.u8();
    d.output_depth = in.u8();
    d.current_block = in.u8();
    d.busy = in.u8();
    d.input_full = in.u8();
    d.enable_dma_in = in.u8();
    d.enable_dma_out = in.u8();
    in.bytes(s.luma, 64);
    in.bytes(s.chroma, 64);
    for (int16_t& v : s.scale) v = static_cast<int16_t>(in.u16());
    d.input_count = in.u32();
    d.output_size = in.u32();
    s.age = static_cast<int64_t>(in.le(8));
    const uint32_t n = d.input_count, m = d.output_size;
    // The limits on n and m come before the size sum, so 2u * n stays at or below 0x800000 and
    // cannot wrap. The read position must not lie past the end of the output.
    if (!in.ok() || (s.version != 1 && s.version != 2) || n > kMaxHalfwords || d.expected_halfwords > kMaxHalfwords ||
        m > kMaxOutput || m < d.output_pos || uint64_t{kFixedBytes} + 2u * n + m > size)
        return false;
    s.halfwords = in.here();
    in.skip(2u * n);
    s.output = in.here();
    in.skip(m);
    // The default model accepts bytes after the output; the reference model takes them as its tail
    // and requires it.
    if (!g_mdec.reference) return in.ok();
    return in.ok() && parse_tail(in, s.r);
}

bool grow_for(const Staged& s) {
    // Room for the halfwords a command still expects, not just those saved, so that input can
    // continue after a load.
    const uint32_t halfwords = std::max(s.d.input_count, s.d.expected_halfwords);
    const uint32_t bytes = s.d.output_size;
    if (g_mdec.reference) // the reference model leaves empty arrays alone
        return (halfwords == 0 || g_mdec.input.grow(halfwords)) && (bytes == 0 || g_mdec.output.grow(bytes));
    return g_mdec.input.grow(std::max(halfwords, 1u)) && g_mdec.output.grow(std::max(bytes, 1u));
}

// The order must match parse_tail field by field.
void write_tail(PstWriter* w) {
    const ReferenceState& r = g_mdec.r;
    pst_w_u32(w, kTailMagic);
    pst_w_u32(w, r.block_cost);
    for (uint32_t v : r.in_fifo) pst_w_u32(w, v);
    for (uint32_t v : r.out_fifo) pst_w_u32(w, v);
    for (uint32_t v : r.block_out) pst_w_u32(w, v);
    for (uint32_t v :
         {r.in_read, r.in_count, r.out_read, r.out_count, r.command, r.control, r.state, r.busy, r.position,
          r.collected, r.block_index, r.available, r.out_position, r.quant_index, r.scale_index})
        pst_w_u32(w, v);
    pst_w_i32(w, r.budget);
    pst_w_u16(w, r.remaining);
    for (uint16_t h : r.halfwords) pst_w_u16(w, h);
    pst_w_u8(w, r.row);
    pst_w_u8(w, r.countdown);
    pst_w_u8(w, r.words_per_row);
    pst_w_u32(w, r.error);
    for (int16_t v : r.cr) pst_w_i16(w, v);
    for (int16_t v : r.cb) pst_w_i16(w, v);
}

} // namespace

extern "C" {

uint32_t mdec_snapshot_bytes(void) {
    const uint64_t total = uint64_t{kFixedBytes} + 2ull * g_mdec.d.input_count + g_mdec.d.output_size +
                           (g_mdec.reference ? kTailBytes : 0u);
    // A total beyond 32 bits is reported as 0.
    return total > 0xFFFFFFFFull ? 0u : static_cast<uint32_t>(total);
}

void mdec_snapshot_write(PstWriter* w) {
    const DefaultState& d = g_mdec.d;
    for (uint32_t v : {kVersion, d.command, d.expected_halfwords, d.last_status, d.decode_macroblocks, d.decode_blocks,
                       d.decode_stop_reason, d.decode_input_pos, d.decode_input_end, d.dma_in_words, d.dma_out_words,
                       d.dma_read_underflows, d.output_pos, 0u, 0u})
        pst_w_u32(w, v);
    for (uint8_t v : {d.output_bit15, d.output_signed, d.output_depth, d.current_block, d.busy, d.input_full,
                      d.enable_dma_in, d.enable_dma_out})
        pst_w_u8(w, v);
    pst_w_bytes(w, g_mdec.luma_quant, 64);
    pst_w_bytes(w, g_mdec.chroma_quant, 64);
    for (int16_t v : g_mdec.scale) pst_w_i16(w, v);
    pst_w_u32(w, d.input_count);
    pst_w_u32(w, d.output_size);
    // Stored as an age, not an absolute cycle, so the load can place it relative to its own
    // counter.
    pst_w_u64(w, static_cast<uint64_t>(mdec_color_age_cycles()));
    for (uint32_t i = 0; i < d.input_count; ++i) pst_w_u16(w, g_mdec.input.data[i]);
    if (d.output_size) pst_w_bytes(w, g_mdec.output.data.data(), d.output_size);
    if (g_mdec.reference) write_tail(w);
}

int mdec_snapshot_validate(const uint8_t* buffer, uint32_t size) {
    Staged s{};
    return parse(buffer, size, s) ? 1 : 0;
}

// Checks the section and grows the arrays but loads nothing.
int mdec_snapshot_prepare(const uint8_t* buffer, uint32_t size) {
    Staged s{};
    return parse(buffer, size, s) && grow_for(s) ? 1 : 0;
}

int mdec_snapshot_read(const uint8_t* buffer, uint32_t size) {
    Staged s{};
    // Both steps that can fail come before the first write to device state, so a return of 0
    // leaves registers and tables unchanged.
    if (!parse(buffer, size, s) || !grow_for(s)) return 0;
    const uint32_t n = s.d.input_count;
    for (uint32_t i = 0; i < n; ++i)
        g_mdec.input.data[i] = static_cast<uint16_t>(s.halfwords[2 * i] | s.halfwords[2 * i + 1] << 8);
    if (s.d.output_size) std::memcpy(g_mdec.output.data.data(), s.output, s.d.output_size);
    if (g_mdec.reference) g_mdec.r = s.r;
    g_mdec.d = s.d;
    std::memcpy(g_mdec.luma_quant, s.luma, 64);
    std::memcpy(g_mdec.chroma_quant, s.chroma, 64);
    std::memcpy(g_mdec.scale, s.scale, sizeof s.scale);
    const uint64_t now = psx_cycle_count;
    // With the counter at 5000, an age of 1200 gives cycle 3800. An age of 6000 would lie before
    // cycle 0 and counts as no decode, as does any negative age. In version 1 an age of 1000 also
    // means none; version 2 takes it literally.
    const bool none =
        s.age == -1 || (s.version == 1 && s.age == 1000) || s.age < 0 || static_cast<uint64_t>(s.age) > now;
    g_mdec.last_color_decode_cycle = none ? kNoColourDecode : now - static_cast<uint64_t>(s.age);
    return 1;
}

} // extern "C"
