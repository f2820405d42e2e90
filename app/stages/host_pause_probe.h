// Start-up's answer to the host pause stack: no host pause while a netplay match runs,
// since the peers cannot wait for one player's menu.
#pragma once

// True (refuse) while a match is active; the reason text is not needed.
bool host_pause_refuse_netplay(const char* reason);
