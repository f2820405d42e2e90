// Native-execution switch, load freeze, tier holds and their witness, the native block list,
// backend resolution and the switches the loader's start-up applies.
#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <optional>
#include <string>

#include "codegen/loader/loader_internal.h"
#include "codegen/loader/overlay_loader.h"
#include "machine/kernel/interrupt_check.h"
#include "machine/clock/guest_clock.h"
#include "codegen/seams/netplay.h"

namespace overlay_internal {

namespace state {
NativeExec native{.enabled = true, .perf_diag = false, .entries = 0};
IrqPolicy irq;
} // namespace state

uint32_t g_poll_skip_ok = 1;

void refresh_poll_skip() { g_poll_skip_ok = !irq().suppress && irq().budget == 0 ? 1u : 0u; }

namespace {

// Guest time of a witness event.
struct GuestMoment {
    uint64_t frame, cycle;
};

struct Violation {
    GuestMoment at;
    uint32_t pc;
};

// What tier holds saw: counts over the run, and the begin and end of the last hold interval.
struct Witness {
    bool saved_native_exec;
    uint64_t intervals, admission_checks, blocked_admissions, dispatch_checks, blocked_dispatches;
    uint64_t blocked_flag_changes;
    GuestMoment begin, end;
    uint64_t begin_native, end_native;
    uint32_t begin_cand, end_cand, begin_dlls, end_dlls;
    std::optional<Violation> first_violation;
    uint32_t violations;
    uint32_t overflow;
};

// Violation bits of the witness: what changed while a hold was active.
constexpr uint32_t kViolationNativeExec = 1;
constexpr uint32_t kViolationCandidates = 2;
constexpr uint32_t kViolationLibraries = 4;
constexpr uint32_t kViolationNativeEntries = 8;

struct SwitchState {
    bool load_freeze;
    uint32_t holders[2]; // replay, netplay
    uint32_t native_block[kNativeBlockCap];
    int native_block_n;
    uint64_t native_block_hits;
    bool diff_mode;
    uint32_t diff_addr;
    char witness_id[kWitnessIdMax + 1];
    int backend_active;
    char backend_msg[256];
    Witness w;
};
SwitchState s_sw;

} // namespace

static void sat_inc(uint64_t& v) {
    if (v == UINT64_MAX)
        s_sw.w.overflow = 1;
    else
        ++v;
}

void note_native_entry() { sat_inc(native().entries); }

bool diff_mode() { return s_sw.diff_mode; }
void set_diff_mode(bool on) {
    s_sw.diff_mode = on;
    forget_direct_verdicts();
}
std::optional<uint32_t> diff_addr() {
    if (!s_sw.diff_addr) return std::nullopt;
    return s_sw.diff_addr;
}

bool tier_hold_active() { return s_sw.holders[0] != 0 || s_sw.holders[1] != 0; }

static GuestMoment guest_now() { return {g_vblank_raise_count, psx_cycle_count}; }

static void witness_update(uint32_t pc) {
    if (!tier_hold_active()) return;
    uint32_t bits = 0;
    if (native().enabled) bits |= kViolationNativeExec;
    if ((uint32_t)candidates().count != s_sw.w.begin_cand) bits |= kViolationCandidates;
    if ((uint32_t)libraries().count != s_sw.w.begin_dlls) bits |= kViolationLibraries;
    if (native().entries != s_sw.w.begin_native) bits |= kViolationNativeEntries;
    if (bits && !s_sw.w.first_violation) s_sw.w.first_violation = Violation{guest_now(), pc};
    s_sw.w.violations |= bits;
}

void witness_dispatch_refused(uint32_t phys) {
    witness_update(phys);
    sat_inc(s_sw.w.dispatch_checks);
    sat_inc(s_sw.w.blocked_dispatches);
}

void witness_admission_refused(uint32_t phys) {
    witness_update(phys);
    sat_inc(s_sw.w.admission_checks);
    sat_inc(s_sw.w.blocked_admissions);
}

bool native_blocked(uint32_t phys) {
    for (int i = 0; i < s_sw.native_block_n; ++i)
        if (s_sw.native_block[i] == phys) {
            ++s_sw.native_block_hits;
            return true;
        }
    return false;
}

int native_block_count() { return s_sw.native_block_n; }

bool loads_allowed() {
    if (tier_hold_active()) {
        witness_admission_refused(0);
        return false;
    }
    if (s_sw.load_freeze) return false;
    return psx::codegen_netplay_seams.psx_netplay_is_resimulating() == 0;
}

// Unsigned number with automatic base; false when the text is empty or not a number.
static bool parse_auto(const char* s, unsigned long long* out) {
    if (!s || !*s) return false;
    char* end = nullptr;
    unsigned long long v = strtoull(s, &end, 0);
    if (end == s) return false;
    *out = v;
    return true;
}

// Set and non-empty: the number with automatic base, or 0 when it is not one.
static std::optional<unsigned long long> auto_number_when_set(const char* t) {
    if (!t || !*t) return std::nullopt;
    unsigned long long v = 0;
    parse_auto(t, &v);
    return v;
}

static std::optional<uint32_t> rate_limit(const char* t) {
    auto v = auto_number_when_set(t);
    if (!v) return std::nullopt;
    return (uint32_t)std::clamp<unsigned long long>(*v, 1, 0xFFFFFFFFull);
}

static std::optional<uint32_t> word_when_set(const char* t) {
    auto v = auto_number_when_set(t);
    if (!v) return std::nullopt;
    return (uint32_t)*v;
}

static const char* text_as_is(const char* t) { return t; }

// Kept only when it is a plain measurement name.
static std::string witness_id(const char* id) {
    if (!id) return {};
    size_t n = strlen(id);
    bool ok = n <= kWitnessIdMax;
    for (size_t i = 0; ok && i < n; ++i)
        ok = isalnum((unsigned char)id[i]) || id[i] == '-' || id[i] == '.' || id[i] == ':' || id[i] == '_';
    return ok ? std::string(id) : std::string();
}

static int backend_id(const char* s) {
    if (!s) return OVERLAY_BACKEND_AUTO;
    if (strcmp(s, "gcc") == 0) return OVERLAY_BACKEND_GCC;
    if (strcmp(s, "tcc") == 0) return OVERLAY_BACKEND_TCC;
    if (strcmp(s, "auto-no-gcc") == 0) return OVERLAY_BACKEND_AUTO_NO_GCC;
    return OVERLAY_BACKEND_AUTO;
}

// Only the four names override the configuration; anything else is ignored.
static std::optional<int> backend_override(const char* t) {
    if (!t || !*t) return std::nullopt;
    if (strcmp(t, "gcc") && strcmp(t, "tcc") && strcmp(t, "auto-no-gcc") && strcmp(t, "auto")) return std::nullopt;
    return backend_id(t);
}

static int modtext_limit(const char* t) {
    int n = (t && *t) ? atoi(t) : 0;
    return (n >= 1 && n <= 255) ? n : kModtextLoadLimitDefault;
}

static bool unit_defer_on(const char* t) { return !(t && (t[0] == '0' || t[0] == 'n' || t[0] == 'N')); }
static bool unit_irq_defer_on(const char* t) { return t && (t[0] == '1' || t[0] == 'y' || t[0] == 'Y'); }

using psx::env::ReadAt;
using psx::env::set_nonempty_not_zero;

// The loader's environment: start-up switches are read at every start-up, the others where noted.
LoaderSwitchTable::LoaderSwitchTable()
    : perf_diag{"PSX_RUNTIME_PERF_DIAG", set_nonempty_not_zero, ReadAt::EachUse},
      native_block{"PSX_NATIVE_BLOCK", text_as_is, ReadAt::EachUse},
      native_off{"PSX_OVERLAY_NATIVE_OFF", set_nonempty_not_zero, ReadAt::EachUse},
      irq_suppress{"PSX_OVERLAY_IRQ_SUPPRESS", set_nonempty_not_zero, ReadAt::EachUse},
      irq_rate_limit{"PSX_OVERLAY_IRQ_RATELIMIT", rate_limit, ReadAt::EachUse},
      irq_budget{"PSX_OVERLAY_IRQ_BUDGET", word_when_set, ReadAt::EachUse},
      irq_no_cdrom{"PSX_OVERLAY_IRQ_NO_CDROM", set_nonempty_not_zero, ReadAt::EachUse},
      irq_defer_cdrom{"PSX_OVERLAY_IRQ_DEFER_CDROM", set_nonempty_not_zero, ReadAt::EachUse},
      irq_post_pump{"PSX_OVERLAY_IRQ_POST_PUMP", set_nonempty_not_zero, ReadAt::EachUse},
      diff{"PSX_OVERLAY_DIFF", set_nonempty_not_zero, ReadAt::EachUse},
      diff_addr{"PSX_OVERLAY_DIFF_ADDR", word_when_set, ReadAt::EachUse},
      witness_id{"PSX_TIER_WITNESS_ID", overlay_internal::witness_id, ReadAt::EachUse},
      backend{"PSX_OVERLAY_BACKEND", backend_override, ReadAt::EachUse},                      // at each resolution
      cache_inventory{"PSX_OVERLAY_CACHE_INVENTORY", set_nonempty_not_zero, ReadAt::EachUse}, // at each scan
      modtext_load_limit{"PSX_OVERLAY_MODTEXT_LOAD_LIMIT", modtext_limit},
      unit_defer{"PSX_OVERLAY_UNIT_DEFER", unit_defer_on},
      unit_irq_defer{"PSX_OVERLAY_UNIT_IRQ_DEFER", unit_irq_defer_on},
      fp_log{"PSX_OVERLAY_FP_LOG", set_nonempty_not_zero} {}

const LoaderSwitchTable kSwitches;

void forget_first_use_switches() {
    kSwitches.modtext_load_limit.reset();
    kSwitches.unit_defer.reset();
    kSwitches.unit_irq_defer.reset();
    kSwitches.fp_log.reset();
    forget_direct_verdicts();
}

static void seed_native_block(const char* v) {
    if (!v || !*v) return;
    int added = 0;
    const char* p = v;
    char item[64];
    for (;;) {
        while (*p == ' ' || *p == '\t' || *p == ',') ++p;
        if (!*p || (unsigned char)*p < 0x20) break;
        size_t n = 0;
        while (p[n] && p[n] != ' ' && p[n] != '\t' && p[n] != ',' && (unsigned char)p[n] >= 0x20) ++n;
        if (n < sizeof item) {
            memcpy(item, p, n);
            item[n] = 0;
            unsigned long long x = 0;
            if (parse_auto(item, &x) && x != 0) {
                int before = s_sw.native_block_n;
                if (overlay_loader_native_block_add((uint32_t)x) > before) ++added;
            }
        }
        p += n;
        if (!*p || (unsigned char)*p < 0x20) break;
    }
    msg("PSX_NATIVE_BLOCK seeded %d native-block entr%s from '%s'", added, added == 1 ? "y" : "ies", v);
}

void read_start_env() {
    seed_native_block(kSwitches.native_block.get());
    if (kSwitches.native_off.get()) {
        native().enabled = false;
        msg("PSX_OVERLAY_NATIVE_OFF set: native overlay exec OFF from boot");
    }
    if (kSwitches.irq_suppress.get()) {
        overlay_loader_set_irq_suppress(1, 0);
        msg("PSX_OVERLAY_IRQ_SUPPRESS set: native overlay IRQ checks suppressed from boot");
    } else if (auto rate = kSwitches.irq_rate_limit.get()) {
        overlay_loader_set_irq_suppress(1, *rate);
        msg("PSX_OVERLAY_IRQ_RATELIMIT set: native overlay IRQ checks every %u call(s)", (unsigned)*rate);
    }
    if (auto budget = kSwitches.irq_budget.get()) {
        irq().budget = *budget;
        irq().last_checked.reset();
        refresh_poll_skip();
        msg("PSX_OVERLAY_IRQ_BUDGET set: native overlay IRQ checks every %u guest cycle(s)", irq().budget);
    }
    if (kSwitches.irq_no_cdrom.get()) {
        irq().no_cdrom = true;
        msg("PSX_OVERLAY_IRQ_NO_CDROM set: native overlay CDROM-only IRQ checks suppressed");
    }
    if (kSwitches.irq_defer_cdrom.get()) {
        irq().defer_cdrom = true;
        msg("PSX_OVERLAY_IRQ_DEFER_CDROM set: native overlay CDROM IRQ delivery deferred");
    }
    if (kSwitches.irq_post_pump.get()) {
        irq().post_pump = true;
        irq().last_checked.reset();
        msg("PSX_OVERLAY_IRQ_POST_PUMP set: native overlay dispatch-return IRQ pump enabled");
    }
    if (kSwitches.diff.get()) {
        s_sw.diff_mode = true;
        msg("PSX_OVERLAY_DIFF set: native/interp shadow diff ON from boot");
    }
    if (auto addr = kSwitches.diff_addr.get()) {
        s_sw.diff_addr = *addr;
        msg("PSX_OVERLAY_DIFF_ADDR set: shadow diff restricted to 0x%08X", s_sw.diff_addr);
    }
    snprintf(s_sw.witness_id, sizeof s_sw.witness_id, "%s", kSwitches.witness_id.get().c_str());
    forget_direct_verdicts();
}

void switches_reset() {
    forget_first_use_switches();
    native() = NativeExec{.enabled = true, .perf_diag = false, .entries = 0};
    irq() = IrqPolicy{};
    refresh_poll_skip();
    s_sw = SwitchState{};
}

} // namespace overlay_internal

using namespace overlay_internal;

extern "C" {

void overlay_loader_set_native_exec(int on) {
    if (tier_hold_active()) {
        if (on) sat_inc(s_sw.w.blocked_flag_changes);
        return;
    }
    native().enabled = on != 0;
    forget_direct_verdicts();
}
int overlay_loader_get_native_exec(void) { return native().enabled ? 1 : 0; }

void overlay_loader_set_load_freeze(int freeze) {
    if (!freeze && tier_hold_active()) sat_inc(s_sw.w.blocked_flag_changes);
    s_sw.load_freeze = freeze != 0;
}
int overlay_loader_load_frozen(void) { return (tier_hold_active() || s_sw.load_freeze) ? 1 : 0; }

int overlay_loader_tier_hold(int holder) {
    if (holder < 0 || holder > 1) return 0;
    if (s_sw.holders[holder] == 0xFFFFFFFFu) {
        s_sw.w.overflow = 1;
        return 0;
    }
    if (!tier_hold_active()) {
        s_sw.w.saved_native_exec = native().enabled;
        s_sw.w.begin = guest_now();
        s_sw.w.begin_cand = (uint32_t)candidates().count;
        s_sw.w.begin_dlls = (uint32_t)libraries().count;
        s_sw.w.begin_native = native().entries;
        sat_inc(s_sw.w.intervals);
        native().enabled = false;
    }
    ++s_sw.holders[holder];
    forget_direct_verdicts();
    witness_update(0);
    return 1;
}

void overlay_loader_tier_release(int holder) {
    if (holder < 0 || holder > 1 || s_sw.holders[holder] == 0) return;
    witness_update(0);
    --s_sw.holders[holder];
    if (!tier_hold_active()) {
        s_sw.w.end = guest_now();
        s_sw.w.end_cand = (uint32_t)candidates().count;
        s_sw.w.end_dlls = (uint32_t)libraries().count;
        s_sw.w.end_native = native().entries;
        native().enabled = s_sw.w.saved_native_exec;
        forget_direct_verdicts();
    }
}

void overlay_loader_tier_witness(OverlayTierWitness* out) {
    witness_update(0);
    if (!out) return;
    const bool held = tier_hold_active();
    *out = {};
    out->holders_replay = s_sw.holders[0];
    out->holders_netplay = s_sw.holders[1];
    out->native_exec = native().enabled ? 1 : 0;
    out->load_frozen = (uint32_t)overlay_loader_load_frozen();
    out->candidates = (uint32_t)candidates().count;
    out->dlls = (uint32_t)libraries().count;
    out->native_entries = native().entries;
    out->intervals = s_sw.w.intervals;
    out->admission_checks = s_sw.w.admission_checks;
    out->blocked_admissions = s_sw.w.blocked_admissions;
    out->dispatch_checks = s_sw.w.dispatch_checks;
    out->blocked_dispatches = s_sw.w.blocked_dispatches;
    out->blocked_flag_changes = s_sw.w.blocked_flag_changes;
    const GuestMoment end = held ? guest_now() : s_sw.w.end;
    out->begin_frame = s_sw.w.begin.frame;
    out->begin_cycle = s_sw.w.begin.cycle;
    out->end_frame = end.frame;
    out->end_cycle = end.cycle;
    out->begin_native_entries = s_sw.w.begin_native;
    out->end_native_entries = held ? native().entries : s_sw.w.end_native;
    out->begin_candidates = s_sw.w.begin_cand;
    out->end_candidates = held ? (uint32_t)candidates().count : s_sw.w.end_cand;
    out->begin_dlls = s_sw.w.begin_dlls;
    out->end_dlls = held ? (uint32_t)libraries().count : s_sw.w.end_dlls;
    const Violation first = s_sw.w.first_violation.value_or(Violation{});
    out->first_violation_frame = first.at.frame;
    out->first_violation_cycle = first.at.cycle;
    out->first_violation_pc = first.pc;
    out->violations = s_sw.w.violations;
    out->overflow = s_sw.w.overflow;
}

int overlay_loader_tier_witness_json(char* buf, size_t size) {
    if (!buf || size == 0) return 0;
    OverlayTierWitness w;
    overlay_loader_tier_witness(&w);
    int n = snprintf(
        buf, size,
        "{\"schema\":\"overlay-tier-witness-v1\",\"source\":\"\",\"tree\":\"\",\"measurement\":\"%s\","
        "\"holders\":{\"replay\":%u,\"netplay\":%u},\"native_exec\":%u,\"load_frozen\":%u,\"candidates\":%u,"
        "\"dlls\":%u,\"native_entries\":%llu,\"intervals\":%llu,\"admission_checks\":%llu,\"blocked_admissions\":%llu,"
        "\"dispatch_checks\":%llu,\"blocked_dispatches\":%llu,\"blocked_flag_changes\":%llu,"
        "\"begin\":{\"frame\":%llu,\"cycle\":%llu,\"candidates\":%u,\"dlls\":%u,\"native_entries\":%llu},"
        "\"end\":{\"frame\":%llu,\"cycle\":%llu,\"candidates\":%u,\"dlls\":%u,\"native_entries\":%llu},"
        "\"violations\":%u,\"first_violation\":{\"frame\":%llu,\"cycle\":%llu,\"pc\":%u},\"overflow\":%u}",
        s_sw.witness_id, w.holders_replay, w.holders_netplay, w.native_exec, w.load_frozen, w.candidates, w.dlls,
        (unsigned long long)w.native_entries, (unsigned long long)w.intervals, (unsigned long long)w.admission_checks,
        (unsigned long long)w.blocked_admissions, (unsigned long long)w.dispatch_checks,
        (unsigned long long)w.blocked_dispatches, (unsigned long long)w.blocked_flag_changes,
        (unsigned long long)w.begin_frame, (unsigned long long)w.begin_cycle, w.begin_candidates, w.begin_dlls,
        (unsigned long long)w.begin_native_entries, (unsigned long long)w.end_frame, (unsigned long long)w.end_cycle,
        w.end_candidates, w.end_dlls, (unsigned long long)w.end_native_entries, w.violations,
        (unsigned long long)w.first_violation_frame, (unsigned long long)w.first_violation_cycle, w.first_violation_pc,
        w.overflow);
    if (n < 0 || (size_t)n >= size) {
        buf[0] = 0;
        return 0;
    }
    return n;
}

int overlay_loads_allowed(void) { return loads_allowed() ? 1 : 0; }

int overlay_loader_native_block_add(uint32_t address) {
    uint32_t a = address & kPhysMask;
    for (int i = 0; i < s_sw.native_block_n; ++i)
        if (s_sw.native_block[i] == a) return s_sw.native_block_n;
    if (s_sw.native_block_n >= kNativeBlockCap) return -1;
    s_sw.native_block[s_sw.native_block_n++] = a;
    forget_direct_verdicts();
    return s_sw.native_block_n;
}
void overlay_loader_native_block_clear(void) {
    s_sw.native_block_n = 0;
    forget_direct_verdicts();
    s_sw.native_block_hits = 0;
}
int overlay_loader_native_block_list(uint32_t* buf, int capacity) {
    for (int i = 0; buf && i < capacity && i < s_sw.native_block_n; ++i) buf[i] = s_sw.native_block[i];
    return s_sw.native_block_n;
}
uint64_t overlay_loader_native_block_hits(void) { return s_sw.native_block_hits; }

void overlay_loader_set_irq_suppress(int on, uint32_t rate) {
    irq().suppress = on != 0;
    irq().rate = rate;
    irq().suppress_counter = 0;
    irq().suppressed = 0;
    refresh_poll_skip();
}
void overlay_loader_get_irq_suppress(int* flag, uint32_t* rate, uint64_t* suppressed) {
    if (flag) *flag = irq().suppress ? 1 : 0;
    if (rate) *rate = irq().rate;
    if (suppressed) *suppressed = irq().suppressed;
}

const char* overlay_backend_name(int id) {
    switch (id) {
        case OVERLAY_BACKEND_GCC: return "gcc";
        case OVERLAY_BACKEND_TCC: return "tcc";
        case OVERLAY_BACKEND_AUTO_NO_GCC: return "auto-no-gcc";
        default: return "auto";
    }
}

int overlay_backend_resolve(const char* configured, int gcc_available) {
    const int want = kSwitches.backend.get().value_or(backend_id(configured));
    const int eff = want == OVERLAY_BACKEND_GCC ? OVERLAY_BACKEND_GCC
                    : (want == OVERLAY_BACKEND_TCC || want == OVERLAY_BACKEND_AUTO_NO_GCC)
                        ? OVERLAY_BACKEND_TCC
                        : (gcc_available ? OVERLAY_BACKEND_GCC : OVERLAY_BACKEND_TCC);
    snprintf(s_sw.backend_msg, sizeof s_sw.backend_msg, "backend resolved: want=%s effective=%s (gcc_toolchain=%d)",
             overlay_backend_name(want), overlay_backend_name(eff), gcc_available ? 1 : 0);
    s_sw.backend_active = eff;
    return eff;
}
int overlay_backend_active(void) { return s_sw.backend_active; }
const char* overlay_backend_last_msg(void) { return s_sw.backend_msg; }

} // extern "C"
