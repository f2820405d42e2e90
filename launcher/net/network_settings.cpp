#include "launcher/net/network_settings.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "launcher/model/launcher_model.h"

namespace {

constexpr const char* kDir = "saves/netplay";
constexpr const char* kPath = "saves/netplay/network settings";

// The value with every CR and LF dropped: one key, one line.
std::string one_line(const char* v) {
    std::string out;
    for (const char* p = v; p && *p; ++p)
        if (*p != '\r' && *p != '\n') out += *p;
    return out;
}

bool s_read_once = false;

} // namespace

int np_save_network_settings(const LauncherModel* m) {
    if (!m) return 0;
    // Made 0755 whatever the umask; folders that exist keep their mode.
    for (const char* d : {"saves", kDir})
        if (::mkdir(d, 0755) == 0) ::chmod(d, 0755);
    const std::string tmp = std::string(kPath) + ".part";
    std::FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f) return 0;
    const char* ip = m->np_preferred_ip[0] ? m->np_preferred_ip : m->np_host_ip;
    const std::string text = "lobby_url=" + one_line(m->np_lobby_url) + "\npreferred_ip=" + one_line(ip) +
                             "\npreferred_port=" + one_line(m->np_host_port) + "\n";
    const bool wrote = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    if (std::fclose(f) != 0 || !wrote || std::rename(tmp.c_str(), kPath) != 0) {
        std::remove(tmp.c_str());
        return 0;
    }
    return 1;
}

int np_read_network_settings(LauncherModel* m) {
    if (!m) return 0;
    std::FILE* f = std::fopen(kPath, "rb");
    if (!f) return 0;
    struct stat st {};
    if (::fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode)) {
        std::fclose(f);
        return 0;
    }
    char line[320];
    while (std::fgets(line, sizeof line, f)) {
        line[std::strcspn(line, "\r\n")] = '\0';
        char* eq = std::strchr(line, '=');
        if (!eq) continue;
        *eq = '\0';
        const char* key = line;
        const char* value = eq + 1;
        if (!*value) continue;
        if (std::strcmp(key, "lobby_url") == 0) {
            copy_str(m->np_lobby_url, sizeof m->np_lobby_url, value);
        } else if (std::strcmp(key, "preferred_ip") == 0) {
            copy_str(m->np_host_ip, sizeof m->np_host_ip, value);
            copy_str(m->np_preferred_ip, sizeof m->np_preferred_ip, value);
        } else if (std::strcmp(key, "preferred_port") == 0) {
            copy_str(m->np_host_port, sizeof m->np_host_port, value);
        }
    }
    std::fclose(f);
    const OstrelLauncherCNetplay* t = m->netplay;
    if (m->netplay_enabled && t && m->np_lobby_url[0] && t->set_lobby_url) t->set_lobby_url(t->user, m->np_lobby_url);
    return 1;
}

void np_read_network_settings_once(LauncherModel* m) {
    if (s_read_once || !m) return;
    s_read_once = true;
    np_read_network_settings(m);
}
