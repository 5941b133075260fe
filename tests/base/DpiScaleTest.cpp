/*
 * Tests ScaleForDpi, which multiplies a pixel count by the density from the installed provider
 * over 96 and rounds halves away from zero. With no provider, or with a density of 0 or below, the
 * count is returned as it is. The fixture's destructor clears the provider so that no test sees
 * one left over.
 */
#include "base/DpiScale.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

class DpiScale : public ::testing::Test
{
protected:
    ~DpiScale() override { SetScreenDensityProvider({}); }
};

} // namespace

TEST_F(DpiScale, WithoutAProviderTheDensityIs96)
{
    for (const int n : {0, 1, 17, -5, std::numeric_limits<int>::max()})
        EXPECT_EQ(ScaleForDpi(n), n);
}

TEST_F(DpiScale, ScalesAndRoundsHalvesAwayFromZero)
{
    const struct
    {
        int Density;
        int N;
        int Expected;
    } cases[] = {
        {96, 17, 17},
        {120, 10, 13},
        {120, -10, -13},
        {144, 15, 23},
        {144, -15, -23},
        {192, 17, 34},
        {72, 10, 8},
        {72, 2, 2},
        {120, 0, 0},
        {0, 17, 17},
        {-1, 17, 17},
        {192, std::numeric_limits<int>::max(), std::numeric_limits<int>::max()},
        {192, std::numeric_limits<int>::min(), std::numeric_limits<int>::min()},
    };
    for (const auto& c : cases) {
        SetScreenDensityProvider([density = c.Density] { return density; });
        EXPECT_EQ(ScaleForDpi(c.N), c.Expected) << c.Density << " " << c.N;
    }
}
