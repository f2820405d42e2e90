/* Environment switches.
 *
 * Each subsystem keeps its switches in one table (a file named <subsystem>_switches.cpp;
 * the machine keeps one per folder, machine/<folder>/<folder>_switches.{h,cpp}): the
 * variable's name, the parser that turns its text into a value (the unset default
 * included), and when it is read.
 * `psx::env::text` is the program's only call of getenv.
 *
 *   const psx::env::Switch<int> kMmioWait{"PSX_MMIO_WAIT", parse_mmio_wait};
 *   if (kMmioWait.get()) ...
 *
 * A switch read at first use keeps its value for the rest of the process, as the console
 * model expects; `reset` (tests only) forgets it so the next use reads the environment
 * again. A switch read at each use parses the current text every time. */
#ifndef VDZ_MACHINE_CORE_ENV_SWITCHES_H
#define VDZ_MACHINE_CORE_ENV_SWITCHES_H

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

namespace psx::env {

// Text of a variable, or null when it is unset. An empty value is returned as "".
const char* text(const char* name);

// Copy of a variable's text; nullopt when unset.
std::optional<std::string> string(const char* name);

enum class ReadAt : uint8_t {
    FirstUse, // parsed once, on the first get(), then kept
    EachUse,  // parsed on every get()
};

// Forgets every first-use value read so far (tests that change the environment in-process).
void reset_all();

namespace detail {
struct SwitchBase {
    virtual void forget() const = 0;
    const char* name;
    explicit SwitchBase(const char* n);
    SwitchBase(const SwitchBase&) = delete;
    SwitchBase& operator=(const SwitchBase&) = delete;

  protected:
    ~SwitchBase();
};
} // namespace detail

template <typename T>
class Switch final : public detail::SwitchBase {
  public:
    using Parser = T (*)(const char* text); // text is null when unset

    Switch(const char* var, Parser parser, ReadAt at = ReadAt::FirstUse)
        : detail::SwitchBase(var), parse_(parser), at_(at) {}

    T get() const {
        if (ready_.load(std::memory_order_acquire)) return value_; // never set for EachUse
        if (at_ == ReadAt::EachUse) return parse_(text(name));
        std::lock_guard<std::mutex> lock(mutex_);
        if (!ready_.load(std::memory_order_relaxed)) {
            value_ = parse_(text(name));
            ready_.store(true, std::memory_order_release);
        }
        return value_;
    }

    // Tests only: the next get() reads the environment again.
    void reset() const { forget(); }
    void forget() const override {
        std::lock_guard<std::mutex> lock(mutex_);
        ready_.store(false, std::memory_order_release);
    }

  private:
    Parser parse_;
    ReadAt at_;
    mutable std::mutex mutex_;
    mutable std::atomic<bool> ready_{false};
    mutable T value_{};
};

// A switch whose variable's name a configuration record gives, read at each use since the
// record may name another variable next time. A null or empty name reads as unset.
template <typename T>
class NamedSwitch final {
  public:
    using Parser = T (*)(const char* text); // text is null when unset

    explicit NamedSwitch(Parser parser) : parse_(parser) {}
    NamedSwitch(const NamedSwitch&) = delete;
    NamedSwitch& operator=(const NamedSwitch&) = delete;

    T get(const char* var) const { return parse_(var && *var ? text(var) : nullptr); }

  private:
    Parser parse_;
};

// Parsers shared by many tables. Each names the rule it applies to the text.
bool set_nonempty_not_zero(const char* t);               // set, non-empty, first character not '0'
bool set_at_all(const char* t);                          // set, even to ""
bool equals_one(const char* t);                          // exactly "1"
bool starts_with_one(const char* t);                     // set and the first character is '1'
bool unless_starts_with_zero(const char* t);             // on unless set with '0' first (unset and "" are on)
int atoi_or_zero(const char* t);                         // std::atoi, 0 when unset
std::optional<std::string> optional_text(const char* t); // the text itself; nullopt when unset

} // namespace psx::env

#endif
