/*
 * Scales pixel lengths from the 96-dpi design density to the density an installable provider
 * reports, falling back to 96.
 */
#include "base/DpiScale.h"

#include <cmath>
#include <limits>

namespace {

constexpr int DesignDensity = 96;

TScreenDensityProvider& Provider()
{
    static TScreenDensityProvider provider;
    return provider;
}

int CurrentDensity()
{
    const int density = Provider() ? Provider()() : DesignDensity;
    return density > 0 ? density : DesignDensity;
}

} // namespace

void SetScreenDensityProvider(TScreenDensityProvider provider)
{
    Provider() = std::move(provider);
}

int ScaleForDpi(int n)
{
    const int density = CurrentDensity();
    // At 96 dpi, n comes back unchanged with no floating-point step.
    if (density == DesignDensity)
        return n;
    // std::round takes halves away from zero; the result is held within the range of int.
    const double scaled = std::round(static_cast<double>(n) * density / DesignDensity);
    if (scaled >= std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    if (scaled <= std::numeric_limits<int>::min())
        return std::numeric_limits<int>::min();
    return static_cast<int>(scaled);
}
