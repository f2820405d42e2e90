// Prints what the emoji renderer makes of this process's environment: the backend, a
// smiley's render, and the US flag from the sheet named by argument 1.
#include <cstdio>

#include "launcher/emoji/emoji.h"

int main(int argc, char** argv) {
    if (argc > 1) ostrel_emoji_flags_load(argv[1]);
    std::printf("backend=%s\n", ostrel_emoji_backend_name());
    EmojiBitmap bmp;
    const int smile = ostrel_emoji_render("\xF0\x9F\x98\x80", 4, 24, &bmp);
    ostrel_emoji_free(&bmp);
    std::printf("smile=%d\n", smile);
    const int flag = ostrel_emoji_render("\xF0\x9F\x87\xBA\xF0\x9F\x87\xB8", 8, 24, &bmp);
    std::printf("flag=%d %dx%d\n", flag, bmp.width, bmp.height);
    ostrel_emoji_free(&bmp);
    return 0;
}
