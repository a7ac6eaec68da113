/*
 * Turns palette numbers into RGB and RGB into a weighted brightness, whose differences decide
 * which text colour stays legible on a background.
 */
#include "core/Canvas.h"

#include <array>
#include <cmath>

Rgb qb_color(int n) {
    static constexpr std::array<Rgb, 16> palette{{
        {0, 0, 0},
        {0, 0, 128},
        {0, 128, 0},
        {0, 128, 128},
        {128, 0, 0},
        {128, 0, 128},
        {128, 128, 0},
        {192, 192, 192},
        {128, 128, 128},
        {0, 0, 255},
        {0, 255, 0},
        {0, 255, 255},
        {255, 0, 0},
        {255, 0, 255},
        {255, 255, 0},
        {255, 255, 255},
    }};
    if (n < 0 || n >= static_cast<int>(palette.size())) return {};
    return palette[static_cast<size_t>(n)];
}

double perceived_brightness(Rgb c) { return 0.299 * c.r + 0.587 * c.g + 0.114 * c.b; }

int readable_color(int n, int background) {
    // The least difference in brightness at which text reads on its background.
    constexpr double kLeast = 125;
    const double behind = perceived_brightness(qb_color(background));
    auto reads = [&](int c) { return std::abs(perceived_brightness(qb_color(c)) - behind) >= kLeast; };
    if (reads(n)) return n;
    // Colour 2 on black differs by about 75 and fails; 10 differs by about 150 and is taken.
    if (n >= 1 && n <= 7 && reads(n + 8)) return n + 8;
    // Splitting at 128 leaves a difference of about 127 or more, so this last choice also meets
    // kLeast.
    return behind < 128 ? 15 : 0;
}
