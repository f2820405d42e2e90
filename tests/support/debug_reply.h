// One request through the debug server's command table, in this process, with its reply parsed;
// a reply that is not JSON fails the test.
#pragma once

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "debug/server/debug_server.h"

namespace vdz_test {

inline nlohmann::json reply(const std::string& line) {
    const std::string text = psx::debug::run_request(line.c_str());
    auto j = nlohmann::json::parse(text, nullptr, false);
    EXPECT_FALSE(j.is_discarded()) << text;
    return j;
}

} // namespace vdz_test
