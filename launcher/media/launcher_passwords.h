// The password record's check byte: a running value starts at kPasswordCheckStart and, for
// each of the first eleven digits, becomes ((value XOR digit) * kPasswordCheckMultiplier)
// mod 256; the check byte is that value XOR the twelfth digit. Both numbers are this build's
// choice: the title's reader of the record is our own, built with the same two, so they
// change together or not at all.
#pragma once

#include <cstdint>

constexpr uint8_t kPasswordCheckStart = 0x5A;
constexpr uint8_t kPasswordCheckMultiplier = 0x1F;
