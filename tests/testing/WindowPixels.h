#pragma once

// Pixels of a window that Qt renders, read in window coordinates. On the
// main thread.

#include <cstdlib>

#include "kits/interface/GraphicsDefs.h"
#include "kits/interface/Window.h"
#include "kits/render/qt/Screenshot.h"

namespace testing_support {

// True when the pixel at where is within steps of expected on each of red,
// green and blue; false too when the window is not shown.
inline bool PixelNear(BWindow* window, BPoint where, rgb_color expected, int steps) {
    rgb_color pixel{};
    auto near = [steps](uint8 a, uint8 b) { return std::abs(int(a) - int(b)) <= steps; };
    return kits::qt::GrabWindowPixel(window, where, &pixel) && near(pixel.red, expected.red) &&
           near(pixel.green, expected.green) && near(pixel.blue, expected.blue);
}

inline bool PixelIs(BWindow* window, BPoint where, rgb_color expected) {
    return PixelNear(window, where, expected, 0);
}

} // namespace testing_support
