// The render benchmarks' headless 800 x 600 display: one platform, window,
// asset manager and display for the whole benchmark process, with "user:"
// names reaching /tmp.
#pragma once

void EnsureBenchDisplay();
