// A setup host for the tests: the real start-up entries, then a line saying the host went on.
#include <cstdio>
#include <cstring>

#include "codegen/host/codegen_host.h"
#include "launcher/launcher_c_api.h"

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::setvbuf(stderr, nullptr, _IOLBF, 0);
    // --relaunch-test <relaunch exe> <disc or "">: what start-up does when the launcher
    // ends asking for a relaunch after a build.
    if (argc >= 4 && std::strcmp(argv[1], "--relaunch-test") == 0) {
        static OstrelLauncherCGameInfo info{};
        psx_game_codegen_setup_apply(&info);
        ostrel_launcher_record_relaunch_exe(argv[2]);
        psx_game_codegen_relaunch_or_exit(argv[3]);
    }
    psx_game_codegen_forward_if_built(argc, argv);
    std::printf("setup host continued\n");
    return 0;
}
