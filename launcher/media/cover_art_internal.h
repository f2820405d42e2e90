// The curl download with its tool and its time limit open, so tests can run a tool that
// stalls and see it killed without waiting out the real limit.
#pragma once

namespace launcher_cover {

constexpr const char* kCurlPath = "/usr/bin/curl";
constexpr int kCurlKillMs = 30000;

bool tool_available(const char* tool);
int fetch_with_tool(const char* tool, int kill_after_ms, const char* url, const char* out_path);

} // namespace launcher_cover
