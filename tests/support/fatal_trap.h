// Turns the fatal halt into a C++ exception so tests can observe it without exiting.
#pragma once

#include <stdexcept>
#include <string>

namespace vdz_test {

struct FatalHalt : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Installs the throwing hook for the lifetime of the object.
class FatalTrap {
  public:
    FatalTrap();
    ~FatalTrap();
    FatalTrap(const FatalTrap&) = delete;
    FatalTrap& operator=(const FatalTrap&) = delete;
};

// Runs fn and returns the fatal reason it raised ("" when it returned normally).
template <typename Fn>
std::string fatal_reason_of(Fn&& fn) {
    FatalTrap trap;
    try {
        fn();
    } catch (const FatalHalt& e) {
        return e.what();
    }
    return "";
}

} // namespace vdz_test
