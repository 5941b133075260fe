// Lengths designed for 96 dots per inch, scaled to the density of the screen in use.
#pragma once

#include <functional>

// Pixels per inch of the active window, or of the screen when none is active. The GUI installs
// it at start-up; without one (or when it answers 0 or less) the density is 96.
using TScreenDensityProvider = std::function<int()>;
void SetScreenDensityProvider(TScreenDensityProvider provider);

// n × density / 96, rounded to the nearest integer with halves away from zero.
int ScaleForDpi(int n);
