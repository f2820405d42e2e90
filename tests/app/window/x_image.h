// A window's pixels read back through Xlib as RGB bytes, whatever the visual's masks.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>
#include <vector>

// The rectangle (x, y, width, height) of the window as RGB rows; empty when it cannot be read.
inline std::vector<uint8_t> x_image_rgb(Display* display, Drawable window, int x, int y, int width, int height) {
    std::vector<uint8_t> rgb;
    XImage* image = XGetImage(display, window, x, y, width, height, AllPlanes, ZPixmap);
    if (!image) return rgb;
    rgb.reserve(size_t(width) * height * 3);
    for (int row = 0; row < height; ++row)
        for (int col = 0; col < width; ++col) {
            const unsigned long p = XGetPixel(image, col, row);
            rgb.push_back(uint8_t((p & image->red_mask) >> __builtin_ctzl(image->red_mask)));
            rgb.push_back(uint8_t((p & image->green_mask) >> __builtin_ctzl(image->green_mask)));
            rgb.push_back(uint8_t((p & image->blue_mask) >> __builtin_ctzl(image->blue_mask)));
        }
    XDestroyImage(image);
    return rgb;
}
