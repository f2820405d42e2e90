// Drives the CD-ROM controller through its four byte ports as the guest would, with the
// drive's device step run as guest time moves on.
#pragma once

#include <cstdint>
#include <ostream>
#include <vector>

#include "devices/cdrom/cdrom.h"
#include "machine/clock/guest_clock.h"

namespace cd_test {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t kBase = 0x1F801800u;
constexpr uint32_t kNoEvent = 0xFFFFFFFFu;

enum : uint8_t {
    GetStat = 0x01,
    Setloc = 0x02,
    Play = 0x03,
    ReadN = 0x06,
    Pause = 0x09,
    Init = 0x0A,
    SetFilter = 0x0D,
    SetMode = 0x0E,
    GetlocL = 0x10,
};

inline void select(uint8_t index) { cdrom_write(kBase, index); }
inline void put(uint8_t index, uint32_t reg, uint8_t v) {
    select(index);
    cdrom_write(kBase + reg, v);
}
inline uint8_t get(uint8_t index, uint32_t reg) {
    select(index);
    return (uint8_t)cdrom_read(kBase + reg);
}
inline uint8_t status_register() { return (uint8_t)cdrom_read(kBase); }
inline uint8_t flag() { return get(1, 3) & 0x1F; }
inline void acknowledge() { put(1, 3, 0x1F); }

// Moves time on to the drive's next event, at most limit cycles, as the machine's device
// service does; returns the cycles moved.
inline uint64_t advance_to_event(uint64_t limit) {
    const uint32_t d = cdrom_cycles_to_irq(kNoEvent);
    uint64_t n = d == kNoEvent || d > limit ? limit : (d ? d : 1);
    if (n > 0x4000000u) n = 0x4000000u;
    psx_cycle_count += n;
    cdrom_advance((uint32_t)n);
    return n;
}

inline void advance(uint64_t cycles) {
    while (cycles) cycles -= advance_to_event(cycles);
}

// Cycles until the flag register is set, at most limit (kNoEvent when it stays clear).
inline uint64_t cycles_until_flag(uint64_t limit) {
    uint64_t waited = 0;
    while (!flag() && waited < limit) waited += advance_to_event(limit - waited);
    return flag() ? waited : kNoEvent;
}

struct Answer {
    uint8_t irq = 0;
    Bytes bytes;
    bool operator==(const Answer&) const = default;
};
inline std::ostream& operator<<(std::ostream& os, const Answer& a) {
    os << "INT" << (int)a.irq << " [";
    for (uint8_t b : a.bytes) os << ' ' << std::hex << (int)b;
    return os << " ]";
}

inline Answer take_answer() {
    Answer a;
    a.irq = flag();
    while (status_register() & 0x20) a.bytes.push_back(get(1, 1));
    acknowledge();
    return a;
}

inline void issue(uint8_t command, const Bytes& params = {}) {
    for (uint8_t p : params) put(0, 2, p);
    put(0, 1, command);
}

inline Answer command(uint8_t cmd, const Bytes& params = {}) {
    issue(cmd, params);
    return take_answer();
}

// The data FIFO loaded and read through port 2, n bytes.
inline Bytes read_data(size_t n) {
    put(0, 3, 0x00);
    put(0, 3, 0x80);
    Bytes out;
    for (size_t i = 0; i < n; ++i) out.push_back(get(0, 2));
    return out;
}

inline void mount(const std::string& path) {
    psx_cycle_count = 1000;
    cdrom_init(path.c_str());
}

} // namespace cd_test
