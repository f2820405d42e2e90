// Drives the serial port the way the BIOS pad and card routines do: select a port, send a
// byte, wait for it to be exchanged and for the device's acknowledge, read the answer.
#pragma once

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "devices/sio/sio.h"
#include "machine/core/env_switches.h"
#include "machine/interrupts/interrupt_controller.h"

namespace sio_test {

constexpr uint32_t kData = 0x1F801040u;
constexpr uint32_t kStat = 0x1F801044u;
constexpr uint32_t kMode = 0x1F801048u;
constexpr uint32_t kCtrl = 0x1F80104Au;
constexpr uint32_t kBaud = 0x1F80104Eu;

// TX enable, select, ACK interrupt enable; bit 13 picks port 2.
constexpr uint16_t kSelect = 0x1003;
constexpr uint16_t kAckIrqBit = 0x0010;

// One byte at the port's pace: 1,088 cycles to shift, then the acknowledge 170 later.
constexpr uint32_t kByteCycles = 1088;
constexpr uint32_t kAckCycles = 170;

// A fresh port with default models and a pad on port 1.
inline void power_on_port() {
    psx::env::reset_all();
    i_stat = 0;
    sio_init();
    sio_set_pad_connected(0, 1);
}

inline void select(int port) { sio_write(kCtrl, kSelect | (port ? 0x2000u : 0u)); }
inline void deselect() { sio_write(kCtrl, 0); }

struct Reply {
    uint8_t rx;
    bool ack;
};

// Sends b and waits out the exchange and the slowest acknowledge of any model (256
// cycles, then a 32-cycle hold); the acknowledge is then cleared the way the BIOS's
// handler does (CTRL bit 4).
inline Reply send(uint8_t b) {
    constexpr uint32_t kStep = 4;
    sio_write(kData, b);
    bool ack = false;
    for (uint32_t t = 0; t < kByteCycles + 256 + 64; t += kStep) {
        sio_tick(kStep);
        if ((sio_peek_stat() & 0x02u) && (sio_peek_stat() & 0x80u)) ack = true;
    }
    Reply r{(uint8_t)sio_read(kData), ack};
    sio_write(kCtrl, sio_peek_ctrl() | kAckIrqBit);
    return r;
}

// "FF+ 41+ 5A": each answer in hex, '+' where the device acknowledged.
inline std::string transcript(const std::vector<uint8_t>& bytes) {
    std::string out;
    for (uint8_t b : bytes) {
        const Reply r = send(b);
        char cell[8];
        std::snprintf(cell, sizeof cell, "%s%02X%s", out.empty() ? "" : " ", r.rx, r.ack ? "+" : "");
        out += cell;
    }
    return out;
}

inline std::string transcript(std::initializer_list<uint8_t> bytes) { return transcript(std::vector<uint8_t>(bytes)); }

} // namespace sio_test
