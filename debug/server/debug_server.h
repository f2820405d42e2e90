/* The debug server: a loopback TCP listener whose I/O thread reads one request line per
 * connection and hands it to the emulator thread, which runs it at its next poll and
 * collects the reply lines the I/O thread then sends whole. The traces start-up arms are
 * parity_trace.h and device_trace.h. */
#ifndef VDZ_DEBUG_DEBUG_SERVER_H
#define VDZ_DEBUG_DEBUG_SERVER_H

#include <stdint.h>

#include "machine/core/post_mortem.h"
#include "machine/cpu/cpu_state.h"
#include "machine/exported.h"

PSX_BEGIN_DECLS

/* Starts the server on 127.0.0.1 (a port of 0 or less keeps the current one, 4370 at
 * first), arms the start's environment switches and allocates the rings. */
PSX_EXPORT void debug_server_init(int port);
/* Reply lines of the running command; each goes out ending in exactly one line feed. */
PSX_EXPORT void debug_server_send_fmt(const char* fmt, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;
PSX_EXPORT void debug_server_send_line(const char* text);
PSX_EXPORT void debug_server_get_status(int* listening, int* port, int* last_error);
PSX_EXPORT int debug_server_is_connected(void);
PSX_EXPORT uint64_t debug_server_get_tcp_stall_ms(void);
PSX_EXPORT uint64_t debug_server_get_tcp_drops(void);
/* Registers the guest CPU and installs the guest cycle profile's sampler. */
PSX_EXPORT void debug_server_set_cpu(CPUState* cpu);
PSX_EXPORT uint32_t debug_guest_ra(void);
PSX_EXPORT uint32_t debug_guest_sp(void);
PSX_EXPORT void debug_server_log_call_entry_fn(uint32_t addr);
/* From inside a command: hands the reply collected so far to the I/O thread and waits up
 * to wait_ms for it to be sent (a command that ends the process answers first). */
PSX_EXPORT void debug_server_deliver_reply_now(int wait_ms);
/* Stops the I/O thread and closes the listener; rings and buffers stay. */
PSX_EXPORT void debug_server_shutdown(void);

/* Hooks kept for compiled code and plugins; they record nothing. */
PSX_EXPORT void debug_server_log_sio_write(uint32_t addr, uint32_t value);
PSX_EXPORT void debug_server_log_call_entry_cpu(CPUState* cpu, uint32_t addr);
PSX_EXPORT void debug_server_cyc_observe(uint32_t pc, uint64_t cycle);
PSX_EXPORT void debug_server_trace_write_check(uint32_t addr, uint32_t value, uint32_t width);
PSX_EXPORT void debug_server_check_watchpoints(uint32_t addr, uint32_t value, uint32_t width);

/* The debug tools' toggle keys: the key's state text into buffer (when non-null and size
 * positive); nonzero when the key is known. */
PSX_EXPORT int psx_debug_toggle_key(int key, char* buffer, int size);

PSX_END_DECLS

#ifdef __cplusplus
#include <string>

namespace psx::debug {
// The guest CPU debug_server_set_cpu registered (null before).
const CPUState* bound_cpu();

// How long the server waits; tests shorten them.
struct ServerWaits {
    int reply_wait_ms = 1000;          // one wait for the emulator thread's reply
    int reply_waits = 30;              // waits before the busy reply
    int line_deadline_ms = 10000;      // a connection whose line has not come by then is closed
    void (*request_taken)() = nullptr; // called on the emulator thread before a request runs
};
ServerWaits& server_waits();
// Requests the I/O thread has posted to the emulator thread so far.
uint64_t requests_posted();

// Runs one request line as a poll would and returns the collected reply (tests, and the
// loops that hold the emulator thread).
std::string run_request(const char* line);
} // namespace psx::debug
#endif

#endif
