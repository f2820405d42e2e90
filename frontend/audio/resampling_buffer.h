// Resampling audio buffer: the producer pushes 16-bit frames into a ring, the audio callback
// pulls frames read through a windowed-sinc polyphase filter at a rate nudged to keep the
// ring's fill near a target. No locking and no I/O: the owner serialises push and pull.
#pragma once

#include <atomic>
#include <cstdint>

extern "C" {

struct rab_config {
    int32_t channels;          // interleaved channels per frame, 1 or 2
    double in_rate;            // frames per second pushed
    double out_rate;           // frames per second pulled
    int32_t taps;              // filter length in input frames, even, at least 4
    int32_t phases;            // fractional positions in the coefficient table, at least 16
    double target_ms;          // fill the rate control aims at, and the fill output starts at
    double capacity_ms;        // ring length (raised to target_ms + 40 when smaller)
    double kp;                 // proportional gain on the filtered relative fill error
    double ki;                 // integral gain per second
    double max_correction;     // limit of the relative rate correction
    double error_smoothing_ms; // time constant of the fill error's filter
    double slew_percent_per_s; // largest change of the correction per second, in percent
    double deadband_ms;        // half-width of the zero-error band around target_ms
    double reserved_a;         // carried for the owner; not read here
    double reserved_b;         // carried for the owner; not read here
};

struct rab_stats {
    uint64_t frames_pushed;
    uint64_t frames_pulled;
    uint64_t underruns;      // output frames made while started but short of input
    uint64_t overflow_drops; // input frames dropped because the ring was full
    double fill_ms;          // fill at the start of the last pull
    double correction;       // current relative rate correction
};

// One per output stream; the caller owns the record, the buffer owns `table` and `ring`.
// The statistics are relaxed atomics so diagnostics can read them without the stream's lock
// while the callback thread writes them.
struct rab_state {
    rab_config config;
    int32_t half;
    double cutoff; // pass band end as a fraction of the input Nyquist frequency
    float* table;  // phases rows of taps coefficients
    float* ring;   // capacity frames of channels samples in [-1, 1)
    int64_t capacity;
    uint64_t write_count; // frames ever written; the next goes to slot write_count % capacity
    double read_pos;      // input position of the next output frame, on write_count's scale
    double step;          // input frames per output frame
    double filtered_error;
    double correction;
    double integral;
    double gain;    // output fade level, 0 to 1
    int32_t primed; // 0 until the fill first reaches target_ms
    float last_frame[2];

    std::atomic<uint64_t> frames_pushed;
    std::atomic<uint64_t> frames_pulled;
    std::atomic<uint64_t> underruns;
    std::atomic<uint64_t> overflow_drops;
    std::atomic<double> fill_ms;
    std::atomic<double> stats_correction;
};

enum {
    RAB_OK = 0,
    RAB_ERR_MISSING = 1,
    RAB_ERR_CHANNELS = 2,
    RAB_ERR_TAPS = 3,
    RAB_ERR_PHASES = 4,
    RAB_ERR_RATE = 5,
    RAB_ERR_TABLE_ALLOC = 6,
    RAB_ERR_RING_ALLOC = 7,
};

void rab_config_defaults(rab_config* config);
// Codes 1 to 5 leave the state untouched; a failure leaves no heap block behind.
int32_t rab_init(rab_state* state, const rab_config* config);
// Safe on an absent state and when called twice.
void rab_free(rab_state* state);
void rab_push(rab_state* state, const int16_t* frames, int32_t count);
// Always writes exactly `count` frames.
void rab_pull(rab_state* state, int16_t* out, int32_t count);
double rab_fill_ms(const rab_state* state);
// After the producer discarded audio: wait for the target fill again if below it, and restart the rate control.
void rab_resume_after_sink(rab_state* state);
// Lock-free; the six values may come from different moments.
void rab_get_stats(const rab_state* state, rab_stats* stats);

} // extern "C"
