/* What the serial port records of itself for the debug server and freeze diagnosis: a
 * trace of every routed byte, a ring of raised interrupts, a log of memory-card
 * transactions, the card hand-off ring, an audit of the synchronous path's acknowledges,
 * and the pacing counters. Recording never changes what the guest sees. The rings are
 * zero-initialised storage: pages nobody wrote cost nothing. */
#ifndef VDZ_DEVICES_SIO_SIO_TRACE_H
#define VDZ_DEVICES_SIO_SIO_TRACE_H

#include <stdint.h>

#include "machine/exported.h"

PSX_BEGIN_DECLS

#define SIO_TRACE_RECORDS 1048576u
#define SIO_IRQ_RECORDS 1048576u
#define SIO_TXN_RECORDS 65536u
#define SIO_TXN_BYTES 256u
#define SIO_HANDOFF_RECORDS 256u

/* One routed byte. */
typedef struct SioTraceRecord {
    uint32_t seq;
    uint8_t sent;
    uint8_t rx;
    uint8_t card_state_before, card_state_after;
    uint8_t device_before, device_after;
    uint16_t ctrl;
    uint32_t func;
    uint8_t card_abort;
    uint8_t irq_countdown;
    uint8_t in_exception;
    uint8_t guest_7514;
    uint32_t sr;
    uint8_t slot_state[2];
    uint8_t pad_[2];
} SioTraceRecord;

/* One raised serial interrupt. */
typedef struct SioIrqRecord {
    uint32_t total_before;
    uint32_t ack_seq;
    uint32_t i_stat_before, i_stat_after;
    uint32_t ack_card_state;
    uint32_t device;
    uint32_t ctrl;
    uint32_t func;
    uint32_t guest_7514;
    uint8_t ack_kind, ack_port, ack_delay;
    uint8_t pad_;
} SioIrqRecord;

/* One memory-card transaction. Closing reasons: */
enum {
    SIO_TXN_COMPLETED = 1,
    SIO_TXN_NEW_PROBE = 2,  /* 0x81 while the loaded transaction was mid-way */
    SIO_TXN_RESET = 3,      /* CTRL reset */
    SIO_TXN_OTHER_SLOT = 4, /* a parked transaction addressed on the other slot */
    SIO_TXN_REFUSED = 5,    /* the command byte was refused */
    SIO_TXN_OTHER_END = 6,  /* deselect mid-transaction and every other end */
};
typedef struct SioTxnRecord {
    uint32_t number;
    uint32_t seq_open;
    uint32_t seq_last;
    uint32_t func_open;
    uint32_t func_close;
    uint8_t slot;
    uint8_t command;
    uint16_t sector; /* 0xFFFF until the card has taken the address */
    uint16_t acked;
    uint8_t state_close;
    uint8_t reason;
    uint16_t logged;
    uint8_t sent[SIO_TXN_BYTES];
    uint8_t returned[SIO_TXN_BYTES];
    uint8_t pad_[2];
} SioTxnRecord;

/* Hand-off kinds: 1 a card read cut off after 0x81 0x52 (arms), 2 interrupt 7 unmasked,
 * 3 masked, 4 a data-register write of 0x81 0x52 0x53 0x57, 5 an acknowledge interrupt of
 * a card exchange. */
typedef struct SioHandoffRecord {
    uint8_t kind;
    uint8_t byte;
    uint16_t i_mask;
    uint32_t store_pc;
    uint32_t func;
    uint32_t ctrl;
    uint32_t stat;
    uint32_t card_state;
    uint64_t cycle;
} SioHandoffRecord;

PSX_EXPORT uint32_t sio_get_seq(void);
/* Rings come back through non-null pointers with their write index. */
PSX_EXPORT uint32_t sio_get_trace(const SioTraceRecord** ring, uint32_t* index);
PSX_EXPORT uint32_t sio_get_irq_ring(const SioIrqRecord** ring, uint32_t* index);
PSX_EXPORT uint32_t sio_get_card_txns(const SioTxnRecord** ring, uint32_t* index, int* live);
PSX_EXPORT const SioTxnRecord* sio_get_card_txn_live(void);
PSX_EXPORT const SioHandoffRecord* sio_get_card_handoff(uint32_t* index, uint32_t* total);
PSX_EXPORT uint32_t sio_card_handoff_cap(void);
PSX_EXPORT int sio_card_handoff_armed(void);

/* 21 words: the card, pad and other blocks, each total, armed, no ACK, no ACK interrupt
 * enable, CTRL, STAT before, STAT after. */
PSX_EXPORT void sio_get_card_arm_audit(uint32_t out[21]);
PSX_EXPORT uint32_t sio_get_card_arm_countdown_after(void);
/* 16 values of the pacing state and its counters. */
PSX_EXPORT void sio_get_pace_state(int64_t out[16]);
PSX_EXPORT void sio_get_freeze_diag(int32_t* irq_pending, int32_t* irq_countdown, uint32_t* stat, uint32_t* ctrl,
                                    int32_t* card_busy);
/* Bursts are not measured: ten zeros. */
PSX_EXPORT void sio_get_burst_stats(uint64_t out[10]);

PSX_END_DECLS

#ifdef __cplusplus
namespace psx::sio {

// Recording points of the port and the card protocol.
void trace_reset();
// A card selection starts (no-op while a record is live).
void txn_open();
// Closes the live record, if any.
void txn_close(uint8_t reason);
// The card protocol answered `sent` (acknowledging it or not); the live record logs it
// and may close.
void txn_card_byte(uint8_t sent, uint32_t state_before, bool acked);
// One routed byte, before the sequence number advances.
void trace_byte(uint8_t sent, uint32_t card_state_before, int32_t device_before, bool counted_abort);
// A serial interrupt was raised; call before the running total advances.
void trace_irq(uint32_t i_stat_before);
// A guest write to the data register.
void handoff_data_write(uint8_t byte);
// An acknowledge interrupt was raised for a card exchange.
void handoff_card_ack();
// The synchronous path's exchange and what it did with the acknowledge.
void ack_audit(uint16_t stat_before, bool armed, bool device_acked);
// The starvation ring's view of one event (kinds 1..14).
void starvation(uint32_t kind, uint32_t byte, uint32_t extra);
// A STAT read: records kind 3 when the value changed since the last read.
void starvation_stat_read(uint16_t stat);

} // namespace psx::sio
#endif

#endif
