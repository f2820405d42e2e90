// Native-execution switch, load freeze, tier holds and their witness, the native block list,
// backend resolution and loader start-up.
#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "codegen/loader/loader_internal.h"
#include "codegen/loader/overlay_loader.h"
#include "machine/kernel/interrupt_check.h"
#include "machine/clock/guest_clock.h"
#include "codegen/seams/netplay.h"

namespace overlay_internal {

bool s_native_exec = true;
static bool s_load_freeze = false;
static uint32_t s_holders[2];
static uint32_t s_native_block[64];
static int s_native_block_n = 0;
static uint64_t s_native_block_hits = 0;
bool s_irq_suppress = false;
uint32_t s_irq_rate = 0;
uint64_t s_irq_suppress_counter = 0;
uint64_t s_irq_suppressed = 0;
uint32_t s_irq_budget = 0;
bool s_irq_budget_has_last = false;
uint64_t s_irq_budget_last = 0;
bool s_irq_no_cdrom = false;
bool s_irq_defer_cdrom = false;
bool s_post_pump = false;
bool s_perf_diag = false;
uint64_t s_native_entries = 0;
static bool s_diff_mode = false;
static uint32_t s_diff_addr = 0;
static char s_witness_id[97];

static int s_backend_active = 0;
static char s_backend_msg[256];

struct Witness {
    bool saved_native_exec;
    uint64_t intervals, admission_checks, blocked_admissions, dispatch_checks, blocked_dispatches;
    uint64_t blocked_flag_changes;
    uint64_t begin_frame, begin_cycle, end_frame, end_cycle;
    uint64_t begin_native, end_native;
    uint32_t begin_cand, end_cand, begin_dlls, end_dlls;
    uint64_t fv_frame, fv_cycle;
    uint32_t fv_pc;
    bool fv_recorded;
    uint32_t violations;
    uint32_t overflow;
};
static Witness s_w;

static void sat_inc(uint64_t& v) {
    if (v == UINT64_MAX)
        s_w.overflow = 1;
    else
        ++v;
}

void note_native_entry() { sat_inc(s_native_entries); }

bool tier_hold_active() { return s_holders[0] != 0 || s_holders[1] != 0; }

static uint64_t frame_now() { return g_vblank_raise_count; }

static void witness_update(uint32_t pc) {
    if (!tier_hold_active()) return;
    uint32_t bits = 0;
    if (s_native_exec) bits |= 1;
    if ((uint32_t)s_cand_n != s_w.begin_cand) bits |= 2;
    if ((uint32_t)s_dll_n != s_w.begin_dlls) bits |= 4;
    if (s_native_entries != s_w.begin_native) bits |= 8;
    if (bits && !s_w.fv_recorded) {
        s_w.fv_recorded = true;
        s_w.fv_frame = frame_now();
        s_w.fv_cycle = psx_cycle_count;
        s_w.fv_pc = pc;
    }
    s_w.violations |= bits;
}

void witness_dispatch_refused(uint32_t phys) {
    witness_update(phys);
    sat_inc(s_w.dispatch_checks);
    sat_inc(s_w.blocked_dispatches);
}

void witness_admission_refused(uint32_t phys) {
    witness_update(phys);
    sat_inc(s_w.admission_checks);
    sat_inc(s_w.blocked_admissions);
}

bool native_blocked(uint32_t phys) {
    for (int i = 0; i < s_native_block_n; ++i)
        if (s_native_block[i] == phys) {
            ++s_native_block_hits;
            return true;
        }
    return false;
}

bool loads_allowed() {
    if (tier_hold_active()) {
        witness_admission_refused(0);
        return false;
    }
    if (s_load_freeze) return false;
    return psx_netplay_is_resimulating() == 0;
}

static bool env_flag(const char* name) {
    const char* v = getenv(name);
    return v && v[0] && v[0] != '0';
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
                int before = s_native_block_n;
                if (overlay_loader_native_block_add((uint32_t)x) > before) ++added;
            }
        }
        p += n;
        if (!*p || (unsigned char)*p < 0x20) break;
    }
    msg("PSX_NATIVE_BLOCK seeded %d native-block entr%s from '%s'", added, added == 1 ? "y" : "ies", v);
}

static void read_start_env() {
    seed_native_block(getenv("PSX_NATIVE_BLOCK"));
    if (env_flag("PSX_OVERLAY_NATIVE_OFF")) {
        s_native_exec = false;
        msg("PSX_OVERLAY_NATIVE_OFF set: native overlay exec OFF from boot");
    }
    if (env_flag("PSX_OVERLAY_IRQ_SUPPRESS")) {
        overlay_loader_set_irq_suppress(1, 0);
        msg("PSX_OVERLAY_IRQ_SUPPRESS set: native overlay IRQ checks suppressed from boot");
    } else {
        unsigned long long r = 0;
        const char* v = getenv("PSX_OVERLAY_IRQ_RATELIMIT");
        if (v && *v) {
            parse_auto(v, &r);
            if (r <= 1) r = 1;
            if (r > 0xFFFFFFFFull) r = 0xFFFFFFFFull;
            overlay_loader_set_irq_suppress(1, (uint32_t)r);
            msg("PSX_OVERLAY_IRQ_RATELIMIT set: native overlay IRQ checks every %u call(s)", (unsigned)r);
        }
    }
    {
        unsigned long long b = 0;
        const char* v = getenv("PSX_OVERLAY_IRQ_BUDGET");
        if (v && *v) {
            parse_auto(v, &b);
            s_irq_budget = (uint32_t)b;
            s_irq_budget_has_last = false;
            msg("PSX_OVERLAY_IRQ_BUDGET set: native overlay IRQ checks every %u guest cycle(s)", s_irq_budget);
        }
    }
    if (env_flag("PSX_OVERLAY_IRQ_NO_CDROM")) {
        s_irq_no_cdrom = true;
        msg("PSX_OVERLAY_IRQ_NO_CDROM set: native overlay CDROM-only IRQ checks suppressed");
    }
    if (env_flag("PSX_OVERLAY_IRQ_DEFER_CDROM")) {
        s_irq_defer_cdrom = true;
        msg("PSX_OVERLAY_IRQ_DEFER_CDROM set: native overlay CDROM IRQ delivery deferred");
    }
    if (env_flag("PSX_OVERLAY_IRQ_POST_PUMP")) {
        s_post_pump = true;
        s_irq_budget_has_last = false;
        msg("PSX_OVERLAY_IRQ_POST_PUMP set: native overlay dispatch-return IRQ pump enabled");
    }
    if (env_flag("PSX_OVERLAY_DIFF")) {
        s_diff_mode = true;
        msg("PSX_OVERLAY_DIFF set: native/interp shadow diff ON from boot");
    }
    {
        unsigned long long a = 0;
        const char* v = getenv("PSX_OVERLAY_DIFF_ADDR");
        if (v && *v) {
            parse_auto(v, &a);
            s_diff_addr = (uint32_t)a;
            msg("PSX_OVERLAY_DIFF_ADDR set: shadow diff restricted to 0x%08X", s_diff_addr);
        }
    }
    s_witness_id[0] = 0;
    if (const char* id = getenv("PSX_TIER_WITNESS_ID")) {
        size_t n = strlen(id);
        bool ok = n <= 96;
        for (size_t i = 0; ok && i < n; ++i)
            ok = isalnum((unsigned char)id[i]) || id[i] == '-' || id[i] == '.' || id[i] == ':' || id[i] == '_';
        if (ok) snprintf(s_witness_id, sizeof s_witness_id, "%s", id);
    }
}

void switches_reset() {
    s_native_exec = true;
    s_load_freeze = false;
    s_holders[0] = s_holders[1] = 0;
    s_native_block_n = 0;
    s_native_block_hits = 0;
    s_irq_suppress = false;
    s_irq_rate = 0;
    s_irq_suppress_counter = s_irq_suppressed = 0;
    s_irq_budget = 0;
    s_irq_budget_has_last = false;
    s_irq_no_cdrom = s_irq_defer_cdrom = s_post_pump = false;
    s_perf_diag = false;
    s_native_entries = 0;
    s_diff_mode = false;
    s_diff_addr = 0;
    s_witness_id[0] = 0;
    s_w = {};
    s_backend_active = 0;
    s_backend_msg[0] = 0;
}

} // namespace overlay_internal

using namespace overlay_internal;

extern "C" {

void overlay_loader_set_native_exec(int on) {
    if (tier_hold_active()) {
        if (on) sat_inc(s_w.blocked_flag_changes);
        return;
    }
    s_native_exec = on != 0;
}
int overlay_loader_get_native_exec(void) { return s_native_exec ? 1 : 0; }

void overlay_loader_set_load_freeze(int freeze) {
    if (!freeze && tier_hold_active()) sat_inc(s_w.blocked_flag_changes);
    s_load_freeze = freeze != 0;
}
int overlay_loader_load_frozen(void) { return (tier_hold_active() || s_load_freeze) ? 1 : 0; }

int overlay_loader_tier_hold(int holder) {
    if (holder < 0 || holder > 1) return 0;
    if (s_holders[holder] == 0xFFFFFFFFu) {
        s_w.overflow = 1;
        return 0;
    }
    if (!tier_hold_active()) {
        s_w.saved_native_exec = s_native_exec;
        s_w.begin_frame = frame_now();
        s_w.begin_cycle = psx_cycle_count;
        s_w.begin_cand = (uint32_t)s_cand_n;
        s_w.begin_dlls = (uint32_t)s_dll_n;
        s_w.begin_native = s_native_entries;
        sat_inc(s_w.intervals);
        s_native_exec = false;
    }
    ++s_holders[holder];
    witness_update(0);
    return 1;
}

void overlay_loader_tier_release(int holder) {
    if (holder < 0 || holder > 1 || s_holders[holder] == 0) return;
    witness_update(0);
    --s_holders[holder];
    if (!tier_hold_active()) {
        s_w.end_frame = frame_now();
        s_w.end_cycle = psx_cycle_count;
        s_w.end_cand = (uint32_t)s_cand_n;
        s_w.end_dlls = (uint32_t)s_dll_n;
        s_w.end_native = s_native_entries;
        s_native_exec = s_w.saved_native_exec;
    }
}

void overlay_loader_tier_witness(OverlayTierWitness* out) {
    witness_update(0);
    if (!out) return;
    const bool held = tier_hold_active();
    *out = {};
    out->holders_replay = s_holders[0];
    out->holders_netplay = s_holders[1];
    out->native_exec = s_native_exec ? 1 : 0;
    out->load_frozen = (uint32_t)overlay_loader_load_frozen();
    out->candidates = (uint32_t)s_cand_n;
    out->dlls = (uint32_t)s_dll_n;
    out->native_entries = s_native_entries;
    out->intervals = s_w.intervals;
    out->admission_checks = s_w.admission_checks;
    out->blocked_admissions = s_w.blocked_admissions;
    out->dispatch_checks = s_w.dispatch_checks;
    out->blocked_dispatches = s_w.blocked_dispatches;
    out->blocked_flag_changes = s_w.blocked_flag_changes;
    out->begin_frame = s_w.begin_frame;
    out->begin_cycle = s_w.begin_cycle;
    out->end_frame = held ? frame_now() : s_w.end_frame;
    out->end_cycle = held ? psx_cycle_count : s_w.end_cycle;
    out->begin_native_entries = s_w.begin_native;
    out->end_native_entries = held ? s_native_entries : s_w.end_native;
    out->begin_candidates = s_w.begin_cand;
    out->end_candidates = held ? (uint32_t)s_cand_n : s_w.end_cand;
    out->begin_dlls = s_w.begin_dlls;
    out->end_dlls = held ? (uint32_t)s_dll_n : s_w.end_dlls;
    out->first_violation_frame = s_w.fv_frame;
    out->first_violation_cycle = s_w.fv_cycle;
    out->first_violation_pc = s_w.fv_pc;
    out->violations = s_w.violations;
    out->overflow = s_w.overflow;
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
        s_witness_id, w.holders_replay, w.holders_netplay, w.native_exec, w.load_frozen, w.candidates, w.dlls,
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
    uint32_t a = address & 0x1FFFFFFFu;
    for (int i = 0; i < s_native_block_n; ++i)
        if (s_native_block[i] == a) return s_native_block_n;
    if (s_native_block_n >= 64) return -1;
    s_native_block[s_native_block_n++] = a;
    return s_native_block_n;
}
void overlay_loader_native_block_clear(void) {
    s_native_block_n = 0;
    s_native_block_hits = 0;
}
int overlay_loader_native_block_list(uint32_t* buf, int capacity) {
    for (int i = 0; buf && i < capacity && i < s_native_block_n; ++i) buf[i] = s_native_block[i];
    return s_native_block_n;
}
uint64_t overlay_loader_native_block_hits(void) { return s_native_block_hits; }

void overlay_loader_set_irq_suppress(int on, uint32_t rate) {
    s_irq_suppress = on != 0;
    s_irq_rate = rate;
    s_irq_suppress_counter = 0;
    s_irq_suppressed = 0;
}
void overlay_loader_get_irq_suppress(int* flag, uint32_t* rate, uint64_t* suppressed) {
    if (flag) *flag = s_irq_suppress ? 1 : 0;
    if (rate) *rate = s_irq_rate;
    if (suppressed) *suppressed = s_irq_suppressed;
}

const char* overlay_backend_name(int id) {
    switch (id) {
        case 1: return "gcc";
        case 3: return "tcc";
        case 4: return "auto-no-gcc";
        default: return "auto";
    }
}

int overlay_backend_resolve(const char* configured, int gcc_available) {
    int want = 2;
    auto map = [](const char* s) {
        if (!s) return 2;
        if (strcmp(s, "gcc") == 0) return 1;
        if (strcmp(s, "tcc") == 0) return 3;
        if (strcmp(s, "auto-no-gcc") == 0) return 4;
        return 2;
    };
    want = map(configured);
    const char* env = getenv("PSX_OVERLAY_BACKEND");
    if (env && *env &&
        (!strcmp(env, "gcc") || !strcmp(env, "tcc") || !strcmp(env, "auto-no-gcc") || !strcmp(env, "auto")))
        want = map(env);
    int eff = want == 1 ? 1 : (want == 3 || want == 4) ? 3 : (gcc_available ? 1 : 3);
    snprintf(s_backend_msg, sizeof s_backend_msg, "backend resolved: want=%s effective=%s (gcc_toolchain=%d)",
             overlay_backend_name(want), overlay_backend_name(eff), gcc_available ? 1 : 0);
    s_backend_active = eff;
    return eff;
}
int overlay_backend_active(void) { return s_backend_active; }
const char* overlay_backend_last_msg(void) { return s_backend_msg; }

int overlay_loader_init(const char* cache_root, const char* game_id, uint32_t config_hash) {
    tables_first_use();
    s_perf_diag = env_flag("PSX_RUNTIME_PERF_DIAG");
    dispatch_reset();
    snprintf(s_cache_root, sizeof s_cache_root, "%s", cache_root ? cache_root : "");
    snprintf(s_game_id, sizeof s_game_id, "%s", game_id ? game_id : "");
    s_config_hash = config_hash;
    publication_forget_root();
    fill_callbacks();
    scan_cache_dir();
    load_bios_resident_shards();
    read_start_env();
    s_initialised = true;
    return 1;
}

int overlay_loader_is_initialised(void) { return s_initialised ? 1 : 0; }

} // extern "C"
