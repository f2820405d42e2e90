/* What every debug command shares: the readers that pick arguments out of the raw request
 * line (there is no JSON parser: a key is its first quoted occurrence anywhere in the
 * line), the range and filter parsers, and the reply writers. */
#ifndef VDZ_DEBUG_COMMAND_ARGS_H
#define VDZ_DEBUG_COMMAND_ARGS_H

#include <stddef.h>
#include <stdint.h>

#include "machine/exported.h"

PSX_BEGIN_DECLS

typedef struct PsxTraceRange {
    uint32_t lo, hi;
} PsxTraceRange;

/* The string rule: the key's value into buf (cut to size-1), or null when the key is
 * absent. An unquoted value of decimal digits only comes back as "0x%llX". */
PSX_EXPORT const char* json_get_str(const char* line, const char* key, char* buf, size_t size);
/* 1 and the cursor past the number on success; fails on a sign, nothing read or a value
 * above 32 bits. */
PSX_EXPORT int parse_u32(const char** cursor, uint32_t* out);
/* "lo,hi;lo,hi..." (physical, hi excluded): the count, -1 when malformed, -2 when more
 * ranges than capacity. */
PSX_EXPORT int psx_debug_parse_trace_ranges(const char* text, PsxTraceRange* ranges, int capacity);
PSX_EXPORT void fn_dump_parse(const char* line, uint64_t* seq_lo, uint64_t* seq_hi, uint32_t* addr_lo,
                              uint32_t* addr_hi, int* count);
PSX_EXPORT void append_word_array(char* out, size_t size, size_t* pos, const uint32_t* words, uint32_t count);
PSX_EXPORT void send_ok(int id);

/* One memory-card transaction as the card transaction dump lists it. */
typedef struct PsxCardTxn {
    uint32_t txn_seq, start_byte_seq, end_byte_seq, start_func, end_func;
    uint8_t slot, cmd;
    uint16_t sector, acks;
    uint8_t terminal_state, end_reason;
    uint16_t byte_count;
    uint8_t tx[256], rx[256];
} PsxCardTxn;
PSX_EXPORT void emit_card_txn_json(const PsxCardTxn* txn, int live);

PSX_END_DECLS

#ifdef __cplusplus
#include <string>

namespace psx::debug {
// The integer rule: the key's value read base 0 (an optional quote before it), or fallback
// when the key is absent or holds no number.
long long json_get_int(const char* line, const char* key, long long fallback);
// The address rule: quoted or 0x-prefixed values are hexadecimal, bare digits decimal.
bool json_get_addr(const char* line, const char* key, uint32_t* out);
// text as a JSON string, quotes included: every text a client or a file gave goes out so.
std::string json_quote(const char* text);
// {"id":N,"ok":false,"error":"..."} with the text escaped.
void send_error(int id, const char* text);
} // namespace psx::debug
#endif

#endif
