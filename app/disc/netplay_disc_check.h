// What the netplay match start verified about the mounted disc: its track-table
// fingerprint and whether it passed the online disc check. A disc chosen afresh in the
// launcher forgets both.
#pragma once

#include <string>

namespace psx::app {

struct NetplayDiscCheck {
    std::string fingerprint; // empty: no disc verified
    bool online_disc_valid = false;
};

NetplayDiscCheck& netplay_disc_check();
void netplay_disc_check_forget();

} // namespace psx::app
