// CD-ROM sector layout helpers shared by the disc reader and the CHD codecs:
// BCD times, the sync pattern, EDC and the Reed-Solomon product code (ECC).
#pragma once

#include <cstddef>
#include <cstdint>

namespace PS1::cd {

inline constexpr uint32_t kRawSectorBytes = 2352;
inline constexpr uint32_t kUserDataBytes = 2048;
inline constexpr uint32_t kSubcodeBytes = 96;
inline constexpr uint32_t kFrameBytes = kRawSectorBytes + kSubcodeBytes; // one CHD frame
inline constexpr uint32_t kLeadInFrames = 150;

extern const uint8_t kSync[12];

inline uint8_t to_bcd(uint32_t v) { return static_cast<uint8_t>(v + (v / 10) * 6); }

// minutes, seconds, frames of a frame count, each in BCD.
void frames_to_bcd_msf(uint32_t frames, uint8_t out[3]);

// CRC-16 (0x1021, initial 0, MSB first) as carried by subchannel Q.
uint16_t crc16_q(const uint8_t* data, size_t len);

// CD-ROM EDC: reflected CRC-32 with polynomial 0x8001801B, no inversion.
uint32_t edc_compute(const uint8_t* data, size_t len);

// Fills P (bytes 2076..2247) and Q (2248..2351) parity from bytes 12..2075
// exactly as they stand.
void ecc_generate(uint8_t* raw);

// Puts back the sync pattern and the P and Q parity of a sector whose
// header, data and EDC are in place. Mode 2 (header byte 15 == 2) parity is
// computed with the four header bytes taken as zero, so that it stays valid
// whatever address the sector is written at.
void restore_sync_and_parity(uint8_t* raw);

bool has_sync(const uint8_t* raw);

// Whole raw sectors rebuilt from cooked payloads, addressed by LBA.
void build_mode1(uint32_t lba, const uint8_t* user2048, uint8_t* raw);
void build_mode2_form1(uint32_t lba, const uint8_t* user2048, uint8_t* raw);
void build_mode2_form2(uint32_t lba, const uint8_t* user2324, uint8_t* raw);
void build_mode2_header(uint32_t lba, uint8_t* raw); // sync + header, mode 2

// Offset of the 2048 user bytes inside a raw sector: 16 for Mode 1, else 24.
uint32_t user_data_offset(const uint8_t* raw);

} // namespace PS1::cd
