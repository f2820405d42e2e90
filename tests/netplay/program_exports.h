// The functions a program exports to the code it loads: its dynamic symbol table as nm reads it.
#pragma once

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>

#include "support/running_child.h"

namespace netplay_test {

inline std::set<std::string> exported_functions(const char* program) {
    vdz_test::RunningChild nm({"nm", "-D", "--defined-only", program});
    const auto r = nm.finish();
    EXPECT_EQ(r.exit_status, 0) << r.err;
    std::set<std::string> exported;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string address, type, name;
        if (words >> address >> type >> name && (type == "T" || type == "t")) exported.insert(name);
    }
    return exported;
}

} // namespace netplay_test
