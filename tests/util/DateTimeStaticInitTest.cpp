#include "util/DateTime.h"

#include <gtest/gtest.h>

namespace {

// Encoded while the program's statics are being set up, before main.
const TDateTime EncodedBeforeMain = EncodeDateTime(2024, 1, 3, 10, 0, 0);

} // namespace

TEST(DateTime, EncodesCorrectlyDuringStaticInitialisation)
{
    EXPECT_EQ(EncodedBeforeMain, EncodeDateTime(2024, 1, 3, 10, 0, 0));
    EXPECT_EQ(DecodeDate(EncodedBeforeMain).Year, 2024);
}
