/*
 * Feeds TTransferRate samples through a fake clock and checks the figures it derives: received
 * bytes, total, bytes per second and seconds left. Other tests check the Italian-locale text made
 * from those figures and the permille of a known total.
 */
#include "net/TransferRate.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Decimal megabyte, the same unit the texts print: 12,345,678 bytes shows as "12,3 MB".
constexpr qint64 MB = 1000 * 1000;

// One Add call. Total is 0 when the size is unknown.
struct TSampleAt
{
    qint64 Milliseconds;
    qint64 Received;
    qint64 Total;
};

// Samples every second at bytesPerSecond from fromSecond to toSecond, both included.
std::vector<TSampleAt> Steady(int fromSecond, int toSecond, qint64 startBytes,
                              qint64 bytesPerSecond, qint64 total)
{
    std::vector<TSampleAt> samples;
    for (int second = fromSecond; second <= toSecond; ++second)
        samples.push_back(
            {second * 1000LL, startBytes + (second - fromSecond) * bytesPerSecond, total});
    return samples;
}

// Joins two runs of samples. The second run's start bytes continue where the first left off.
std::vector<TSampleAt> Then(std::vector<TSampleAt> first, const std::vector<TSampleAt>& second)
{
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

struct TRateCase
{
    const char* Name;
    std::vector<TSampleAt> Samples;
    TTransferFigures Expected;
};

// gtest calls this to print a parameter, so failures name the case rather than dumping its bytes.
void PrintTo(const TRateCase& c, std::ostream* out)
{
    *out << c.Name;
}

class TransferRateTest : public testing::TestWithParam<TRateCase>
{
};

TEST_P(TransferRateTest, FiguresFollowTheLastSeconds)
{
    qint64 now = 0;
    // The lambda captures now by reference, so setting now before each Add moves the rate's clock
    // to that sample's time.
    TTransferRate rate([&now] { return now; });
    for (const TSampleAt& sample : GetParam().Samples) {
        now = sample.Milliseconds;
        rate.Add(sample.Received, sample.Total);
    }
    const TTransferFigures figures = rate.Figures();
    const TTransferFigures& expected = GetParam().Expected;
    EXPECT_EQ(figures.Received, expected.Received);
    EXPECT_EQ(figures.Total, expected.Total);
    EXPECT_DOUBLE_EQ(figures.BytesPerSecond, expected.BytesPerSecond);
    EXPECT_EQ(figures.SecondsLeft, expected.SecondsLeft);
}

// Expected figures are {received, total, bytes per second, seconds left}, and -1 means unknown. In
// Steady, 4 MB remain at 1 MB/s, so 4 s. In TimeLeftRoundsUp, 4 MB at 3 MB/s is 1.33 s, which
// becomes 2. In FasterLink, from second 4 to 9 the count goes from 3 to 23 MB, so 4 MB/s, and 17
// MB left gives 4.25, which becomes 5. In StallHalfTheWindow, from second 3 to 8 the count goes
// from 3 to 5 MB, so 400 kB/s, and 5 MB left gives 12.5, which becomes 13. A zero rate or an
// unknown total leaves the time unknown.
INSTANTIATE_TEST_SUITE_P(
    Cases, TransferRateTest,
    testing::Values(
        TRateCase{"NothingYet", {}, {0, 0, 0, -1}},
        TRateCase{"StartTellsNoRate", {{0, 0, 10 * MB}}, {0, 10 * MB, 0, -1}},
        TRateCase{"TooShortForARate", {{0, 0, 10 * MB}, {300, MB, 10 * MB}}, {MB, 10 * MB, 0, -1}},
        TRateCase{"Steady", Steady(0, 6, 0, MB, 10 * MB), {6 * MB, 10 * MB, double(MB), 4}},
        TRateCase{"TimeLeftRoundsUp",
                  Steady(0, 2, 0, 3 * MB, 10 * MB),
                  {6 * MB, 10 * MB, double(3 * MB), 2}},
        // Only the last five seconds count: the slow start is forgotten.
        TRateCase{"FasterLink",
                  Then(Steady(0, 3, 0, MB, 40 * MB), Steady(4, 9, 3 * MB, 4 * MB, 40 * MB)),
                  {23 * MB, 40 * MB, double(4 * MB), 5}},
        TRateCase{"Stall",
                  Then(Steady(0, 3, 0, MB, 10 * MB), Steady(4, 9, 3 * MB, 0, 10 * MB)),
                  {3 * MB, 10 * MB, 0, -1}},
        TRateCase{"StallHalfTheWindow",
                  Then(Steady(0, 5, 0, MB, 10 * MB), Steady(6, 8, 5 * MB, 0, 10 * MB)),
                  {5 * MB, 10 * MB, 400 * 1000, 13}},
        TRateCase{"TotalUnknown", Steady(0, 6, 0, MB, 0), {6 * MB, 0, double(MB), -1}},
        TRateCase{"Done", Steady(0, 10, 0, MB, 10 * MB), {10 * MB, 10 * MB, double(MB), 0}},
        // A new download begins from nothing: the earlier one's rate is not its rate.
        TRateCase{"NewDownload",
                  Then(Steady(0, 4, 0, MB, 10 * MB), {{5000, 0, 2 * MB}, {5200, 1000, 2 * MB}}),
                  {1000, 2 * MB, 0, -1}}),
    [](const testing::TestParamInfo<TRateCase>& info) { return std::string(info.param.Name); });

struct TTextCase
{
    TTransferFigures Figures;
    const char* Text;
};

// The Italian settings give decimal commas. Bytes print without decimals and larger units with
// one. " di" plus the total appears only when the total is known, the rate only when it is
// non-zero, and the time only when it is not -1. 200 s prints as "3 min 20 s". 3725 s prints as "1
// h 02 min": the seconds are dropped and the minutes take two digits.
TEST(TransferFiguresText, SaysWhatIsKnownInTheLocalesDigits)
{
    const TScopedFormatSettings italian;
    const TTextCase cases[] = {
        {{12'345'678, 107'000'000, 8'400'000, 11},
         "12,3 MB di 107,0 MB \u00B7 8,4 MB/s \u00B7 11 s rimanenti"},
        {{512, 0, 0, -1}, "512 B"},
        {{1500, 0, 2500, -1}, "1,5 kB \u00B7 2,5 kB/s"},
        {{1500, 3000, 0, -1}, "1,5 kB di 3,0 kB"},
        {{2 * MB, 9 * MB, 35'000, 200},
         "2,0 MB di 9,0 MB \u00B7 35,0 kB/s \u00B7 3 min 20 s rimanenti"},
        {{1, 2'500'000'000, 1, 3725}, "1 B di 2,5 GB \u00B7 1 B/s \u00B7 1 h 02 min rimanenti"},
        {{9 * MB, 9 * MB, MB, 0}, "9,0 MB di 9,0 MB \u00B7 1,0 MB/s \u00B7 0 s rimanenti"},
    };
    for (const TTextCase& c : cases)
        EXPECT_EQ(TransferFiguresText(c.Figures), QString::fromUtf8(c.Text));
}

// The permille is 250 for 250 of 1000. It is 0 when the total is unknown, and it is capped at 1000
// when more than the total arrived.
TEST(TransferFigures, PermilleOfAKnownTotalOnly)
{
    EXPECT_EQ((TTransferFigures{250, 1000, 0, -1}).Permille(), 250);
    EXPECT_EQ((TTransferFigures{250, 0, 0, -1}).Permille(), 0);
    EXPECT_EQ((TTransferFigures{2000, 1000, 0, -1}).Permille(), 1000);
}

} // namespace
