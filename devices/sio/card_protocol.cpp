// The memory card as the serial port sees it: the byte machine behind 0x81 that reads a
// 128-byte frame, writes one, or identifies the card. A written frame reaches the card
// file before the card answers 'G'.
#include <cstring>

#include "devices/memcard/memcard.h"
#include "devices/seams/debug.h"
#include "devices/sio/sio_state.h"

namespace psx::sio {
namespace {

constexpr uint8_t kRead = 'R';
constexpr uint8_t kWrite = 'W';
constexpr uint8_t kIdentify = 'S';
constexpr uint8_t kGood = 'G';
constexpr uint8_t kBad = 'N';
constexpr uint32_t kFrames = MEMCARD_FRAMES;
constexpr uint32_t kFrameBytes = MEMCARD_FRAME_BYTES;

// States of the exchange.
enum : uint32_t {
    // The step function is picked by numeric range in mc_process_byte, so the read, write and
    // identify groups each have to stay contiguous. A state names the byte about to be handled: in
    // kCommand the command byte comes in and the flag byte goes out.
    kIdle = 0,
    kCommand = 1,
    kId1 = 2,
    kId2 = 3,
    kAddrHi = 4,
    kAddrLo = 5,
    kReadAck1 = 6,
    kReadAck2 = 7,
    kReadEchoHi = 8,
    kReadEchoLo = 9,
    kReadData = 10,
    kReadChecksum = 11,
    kReadEnd = 12,
    kWriteFirst = 13,
    kWriteData = 14,
    kWriteChecksum = 15,
    kWriteAck1 = 16,
    kWriteAck2 = 17,
    kWriteEnd = 18,
    kIdentify1 = 19,
    kIdentify2 = 20,
    kIdentify3 = 21,
    kIdentify4 = 22,
    kWaitDeselect = 23,
};

// Bits are only added to stat here; ack false leaves kStatAck as it was rather than clearing it.
void answer(uint8_t rx, bool ack) {
    g_sio.rx = rx;
    g_sio.stat |= kStatExchanged;
    if (ack) {
        g_sio.stat |= kStatAck;
    }
}

uint8_t frame_checksum(const CardContext& c) {
    // The XOR covers both address bytes and the frame. For address 0x0001 and a frame of zeros it
    // is 0x01; 128 bytes of 0xFF cancel out, so at address 0x0400 it is 0x04.
    uint8_t x = c.addr_hi ^ c.addr_lo;
    for (uint8_t b : c.buffer) x ^= b;
    return x;
}

void fetch_frame(CardContext& c) {
    // A high byte above 3 means sector 1024 or more, past the last frame, and such a read is
    // served as 0xFF bytes.
    if (c.addr_hi > 3)
        std::memset(c.buffer, 0xFF, sizeof c.buffer);
    else
        memcard_read_sector(g_sio.card_port, c.sector, c.buffer); // a failed read leaves the buffer
    c.count = 0;
    c.checksum = frame_checksum(c);
}

// Stores the frame and publishes the card file; 'G' only once the file holds it.
uint8_t commit_frame(const CardContext& c) {
    const int slot = g_sio.card_port;
    if (memcard_write_sector(slot, c.sector, c.buffer) != 0) return kBad;
    memcard_flush(slot);
    // A refused trailer (-2) and a failed write (-1) both become 'N'. The frame stays in memory
    // and dirty, so later reads already return it.
    return memcard_last_flush_result(slot) < 0 ? kBad : kGood;
}

void write_checksum(CardContext& c, uint8_t received) {
    const bool match = received == frame_checksum(c);
    const bool in_range = c.sector < kFrames;
    // From here on c.checksum holds the outcome byte that kWriteEnd sends, no longer an XOR. With
    // the card model a 'G' is provisional and the frame is stored at kWriteAck2; without it the
    // frame is stored right now. A wrong checksum at sector 1024 gives 'N' with the model and 0xFF
    // without.
    if (g_sio.models.card)
        c.checksum = !match ? kBad : in_range ? kGood : 0xFF;
    else if (match && in_range)
        c.checksum = commit_frame(c);
    else
        c.checksum = in_range ? kBad : 0xFF;
}

// Selection, the command, the card's ID bytes and the frame address; and the states that
// only wait for the guest to deselect.
void opening_step(CardContext& c, uint8_t b) {
    SioState& s = g_sio;
    Counters& n = s.counters;
    const bool model = s.models.card != 0;
    switch (c.state) {
        case kIdle:
            // The port is latched once, so the whole exchange goes to one card even if port_select
            // changes midway.
            s.card_port = s.port_select;
            if (!memcard_is_present(s.card_port)) {
                answer(0xFF, false); // an empty slot never answers: the guest times out
                return;
            }
            ++n.mc_acks;
            c.state = kCommand;
            answer(0xFF, true);
            return;
        case kCommand:
            ++n.mc_commands;
            c.command = b;
            // With the card model 'S' is treated like an unknown command: it gets no acknowledge,
            // and the exchange then waits for deselection.
            if (b == kRead || b == kWrite || (b == kIdentify && !model)) {
                if (b == kRead) ++n.mc_reads;
                c.state = kId1;
                answer(c.flag, true);
            } else {
                c.state = model ? kWaitDeselect : kIdle;
                answer(model ? c.flag : 0xFF, false);
            }
            return;
        case kId1:
            c.state = kId2;
            answer(0x5A, true);
            return;
        case kId2:
            c.state = c.command == kIdentify ? kIdentify1 : kAddrHi;
            answer(0x5D, true);
            return;
        case kAddrHi:
            c.addr_hi = b;
            c.state = kAddrLo;
            answer(0x00, true);
            return;
        case kAddrLo:
            c.addr_lo = b;
            // Two address bytes can name sectors up to 65,535, and none is refused here; later
            // steps compare with kFrames. Bytes 0x01 and 0x40 give sector 320.
            c.sector = (uint16_t)((c.addr_hi << 8) | c.addr_lo);
            if (c.command == kRead) {
                fetch_frame(c);
                c.state = kReadAck1;
                answer(model ? c.addr_hi : 0x00, true);
            } else {
                c.count = 0;
                c.state = kWriteFirst;
                answer(c.addr_hi, true);
            }
            return;
        case kWaitDeselect: answer(0xFF, false); return;
        default:
            c.state = kIdle;
            answer(0xFF, false);
            return;
    }
}

// The read's acknowledgement, the echoed address, the frame, its checksum and the end byte.
void read_step(CardContext& c) {
    SioState& s = g_sio;
    const bool model = s.models.card != 0;
    switch (c.state) {
        case kReadAck1:
            c.state = kReadAck2;
            answer(0x5C, true);
            return;
        case kReadAck2:
            c.state = kReadEchoHi;
            answer(0x5D, true);
            return;
        case kReadEchoHi:
            c.state = kReadEchoLo;
            answer(model && c.sector >= kFrames ? 0xFF : c.addr_hi, true);
            return;
        case kReadEchoLo:
            // With the model an out-of-range read ends here with no data. Without it the 0xFF
            // frame is sent in full and the end byte is 0xFF instead of 'G'.
            if (model && c.sector >= kFrames) {
                c.state = kWaitDeselect;
                answer(0xFF, false);
                return;
            }
            c.count = 0;
            c.state = kReadData;
            answer(c.addr_lo, true);
            return;
        case kReadData: {
            const uint8_t v = c.buffer[c.count % kFrameBytes];
            if (++c.count >= kFrameBytes) c.state = kReadChecksum;
            answer(v, true);
            return;
        }
        case kReadChecksum:
            c.state = kReadEnd;
            answer(c.checksum, true);
            return;
        default: // kReadEnd
            ++s.counters.mc_reads_done;
            psx::devices_debug_seams.card_read_summary_record((uint32_t)s.card_port, c.command, c.sector, c.checksum,
                                                              (uint8_t)c.count, c.buffer);
            c.state = model ? kWaitDeselect : kIdle;
            answer(c.sector >= kFrames ? 0xFF : kGood, false);
            return;
    }
}

// The frame's bytes, its checksum, the acknowledgement and the end byte with the outcome.
void write_step(CardContext& c, uint8_t b) {
    const bool model = g_sio.models.card != 0;
    switch (c.state) {
        case kWriteFirst:
            c.buffer[c.count++ % kFrameBytes] = b;
            c.state = kWriteData;
            answer(c.addr_lo, true);
            return;
        case kWriteData: {
            // The model echoes each byte one step late, so the earlier value is fetched before b
            // is stored. The count is already 1 after kWriteFirst, so count - 1 does not wrap.
            const uint8_t previous = c.buffer[(c.count - 1) % kFrameBytes];
            c.buffer[c.count++ % kFrameBytes] = b;
            if (c.count >= kFrameBytes) c.state = kWriteChecksum;
            answer(model ? previous : 0x00, true);
            return;
        }
        case kWriteChecksum:
            write_checksum(c, b);
            c.state = kWriteAck1;
            answer(model ? c.buffer[kFrameBytes - 1] : 0x00, true);
            return;
        case kWriteAck1:
            c.state = kWriteAck2;
            answer(0x5C, true);
            return;
        case kWriteAck2:
            // Storing waits for this byte, so with the model an exchange cut off earlier leaves
            // the card unchanged. Only a provisional 'G' is acted on, and a failed flush turns it
            // into 'N' for the end byte. The flag is cleared here only if the commit succeeded.
            if (model && c.checksum == kGood) {
                c.checksum = commit_frame(c);
                if (c.checksum == kGood) c.flag = 0;
            }
            c.state = kWriteEnd;
            answer(0x5D, true);
            return;
        default: // kWriteEnd
            if (!model) c.flag = 0;
            c.state = model ? kWaitDeselect : kIdle;
            answer(c.checksum, false);
            return;
    }
}

// The identify command's four bytes after its ID.
void identify_step(CardContext& c) {
    static const uint8_t kBytes[4] = {0x04, 0x00, 0x00, 0x80};
    // The index runs from 0 to 3; the last byte, 0x80, goes out without an acknowledge and the
    // state returns to kIdle.
    const uint32_t k = c.state - kIdentify1;
    c.state = k < 3 ? c.state + 1 : kIdle;
    answer(kBytes[k], k < 3);
}

} // namespace

// The flag and the buffer are left alone. The flag has to outlive the exchange, as it is the reply
// to the next command byte.
void card_clear_transaction(CardContext& c) {
    c.state = kIdle;
    c.command = 0;
    c.sector = 0;
    c.addr_hi = c.addr_lo = 0;
    c.count = 0;
    c.checksum = 0;
}

void mc_process_byte(uint8_t b) {
    SioState& s = g_sio;
    CardContext& c = s.card;
    if (c.state > s.counters.mc_max_state) s.counters.mc_max_state = c.state;
    if (c.state >= kReadAck1 && c.state <= kReadEnd)
        read_step(c);
    else if (c.state >= kWriteFirst && c.state <= kWriteEnd)
        write_step(c, b);
    else if (c.state >= kIdentify1 && c.state <= kIdentify4)
        identify_step(c);
    else
        opening_step(c, b);
}

} // namespace psx::sio
