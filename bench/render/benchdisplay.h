// The render benchmarks' headless 800 x 600 display: one platform, window,
// asset manager and display for the whole benchmark process, with "user:"
// names reaching /tmp.
#pragma once

void EnsureBenchDisplay();

// Under a real display (SDL_VIDEODRIVER=x11 under xvfb-run): shows the window,
// in an 800 x 600 window or full screen (the picture scaled to the screen).
// False when headless.
bool ShowBenchDisplay(bool fullScreen);
