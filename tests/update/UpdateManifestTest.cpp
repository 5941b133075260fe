/*
 * Tests ConfrontaElenco, which takes a header line and tab-separated file lines (name, date, time,
 * digest) and fills a memory table with one row per accepted file. It returns how many rows need
 * updating, a totals line and the refused names. The fixture pins the zone to UTC and clears the
 * offset override, writes installed files with chosen write times, and prepends a fixed header to
 * every list. The tests cover lenient field reading, states chosen from the installed copy's age,
 * a daylight-saving shift, tracing, names leaving ServerDir, and hostile bytes read through
 * ReadManifestLines. The last test reads the header's marker, date and note through
 * ParseManifestHeader.
 */
#include "update/UpdateManifest.h"
#include "base/DateFormat.h"
#include "base/DebugTrace.h"
#include "base/TimeZone.h"
#include "platform/FileTimes.h"
#include "update/UpdateRow.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace {

// Publication date in the first field, note in the fifth, marker in the last; the ManifestHeader
// test reads these back.
const QString Header =
    QStringLiteral("20240115\tx\ty\tz\tNote di rilascio\t- Aggiornamenti Palvorex -");
// 32 hex characters, the digest length kept in rows; a longer digest is cut to this length.
const QString Md5 = QStringLiteral("0123456789ABCDEF0123456789ABCDEF");

class ConfrontaElencoTest : public ::testing::Test
{
protected:
    // FZone holds the zone at UTC for the fixture's lifetime. Clearing the override lets the local
    // offset follow that zone until a test sets one.
    ConfrontaElencoTest() : FZone("UTC") { SetUtcOffsetForTesting(std::nullopt); }

    // ServerDir with its trailing slash; row names are resolved relative to it.
    QString ServerDir() const { return Folder.Path() + QLatin1Char('/'); }

    // The ASSERT here returns only from this helper, not from the calling test.
    void Install(const QString& relative, TDateTime lastWrite) const
    {
        const QString path = Folder.WriteFile(relative, "contenuto");
        ASSERT_TRUE(PlatformSetFileLastWriteTime(path, lastWrite));
    }

    TComparisonResult Compare(const QStringList& fileLines)
    {
        // The header is prepended so each test lists only file lines.
        return ConfrontaElenco(QStringList{Header} + fileLines, ServerDir(), Table);
    }

    QVariant Field(int row, const QString& field) const
    {
        return Table.ValueAt(row, Table.FieldIndex(field));
    }

    TTestFolder Folder;
    TMemTable Table;
    TScopedFormatSettings FSettings;

private:
    TScopedTimeZone FZone;
};

// Builds a well-formed file line; the digest defaults to Md5.
QString Line(const QString& name, const QString& date, const QString& time,
             const QString& md5 = Md5)
{
    return name + QLatin1Char('\t') + date + QLatin1Char('\t') + time + QLatin1Char('\t') + md5;
}

} // namespace

// With no file lines the table still gets its five columns, but no rows.
TEST_F(ConfrontaElencoTest, HeaderOnlyGivesAnEmptyList)
{
    const TComparisonResult result = Compare({});
    EXPECT_EQ(Table.RecordCount(), 0);
    EXPECT_EQ(Table.FieldCount(), 5);
    EXPECT_EQ(result.DaAggiornare, 0);
    EXPECT_EQ(result.TotalsLine, QStringLiteral("Totale 0 file di cui 0 da aggiornare."));
}

// Six lines give four rows. Empty and tab-only lines are skipped. In row 1 the doubled tab is
// passed over, the digest's spaces are trimmed, and "&amp;" decodes to "&". No file is installed,
// so all four are Nuovo and to update.
TEST_F(ConfrontaElencoTest, ReadsTheFieldsOfAFileLine)
{
    const TComparisonResult result = Compare({
        Line(QStringLiteral("sub\\a.dll"), QStringLiteral("20240113"), QStringLiteral("101500")),
        QStringLiteral("R&amp;D.txt\t\t20240113\t101500\t  ") + Md5 + QStringLiteral("  "),
        QStringLiteral("&#65;.txt\t101500\t") + Md5, // the date left out
        Line(QStringLiteral("long.txt"), QStringLiteral("20240113"), QStringLiteral("101500"),
             Md5 + QStringLiteral("FFFF")),
        QString(),
        QStringLiteral("\t\t"),
    });
    ASSERT_EQ(Table.RecordCount(), 4);
    EXPECT_EQ(Field(0, UpdateRow::NomeFile).toString(), QStringLiteral("sub\\a.dll"));
    EXPECT_EQ(Field(0, UpdateRow::DataNew).toDouble(), EncodeDateTime(2024, 1, 13, 10, 15, 0));
    EXPECT_EQ(Field(0, UpdateRow::MD5New).toString(), Md5);
    EXPECT_EQ(Field(0, UpdateRow::Stato).toString(), UpdateState::Nuovo);
    EXPECT_FALSE(Field(0, UpdateRow::DataOld).isValid());
    EXPECT_EQ(Field(1, UpdateRow::NomeFile).toString(), QStringLiteral("R&D.txt"));
    EXPECT_EQ(Field(1, UpdateRow::MD5New).toString(), Md5);
    EXPECT_EQ(Field(1, UpdateRow::DataNew).toDouble(), EncodeDateTime(2024, 1, 13, 10, 15, 0));
    // The time is read as the date, the digest as the time: no date, and no digest.
    EXPECT_EQ(Field(2, UpdateRow::NomeFile).toString(), QStringLiteral("A.txt"));
    EXPECT_FALSE(Field(2, UpdateRow::DataNew).isValid());
    EXPECT_EQ(Field(2, UpdateRow::MD5New).toString(), QString());
    // Row 3's 36-character digest is cut to 32.
    EXPECT_EQ(Field(3, UpdateRow::MD5New).toString(), Md5); // cut to 32
    EXPECT_EQ(result.DaAggiornare, 4);
    EXPECT_EQ(result.TotalsLine, QStringLiteral("Totale 4 file di cui 4 da aggiornare."));
}

// The state depends on how many seconds the published time is newer than the installed copy. At 2
// seconds it is Ok; from 4 to 3596 seconds it is Aggiornare. From 3598 to 3602, one hour within
// two seconds, it is Ok but traced as a one-hour difference. At 3604 it is Aggiornare again. Older
// published times, one hour and one day here, are Ok.
TEST_F(ConfrontaElencoTest, StateFollowsTheInstalledCopysAge)
{
    const TDateTime installed = EncodeDateTime(2024, 3, 10, 12, 0, 0);
    const struct
    {
        int SecondsNewer;
        const QString& Expected;
        bool OneHourTrace;
    } cases[] = {
        {2, UpdateState::Ok, false},
        {4, UpdateState::Aggiornare, false},
        {3596, UpdateState::Aggiornare, false},
        {3598, UpdateState::Ok, true},
        {3600, UpdateState::Ok, true},
        {3602, UpdateState::Ok, true},
        {3604, UpdateState::Aggiornare, false},
        {-3600, UpdateState::Ok, false},
        {-86400, UpdateState::Ok, false},
    };
    QStringList lines;
    for (int i = 0; i < int(std::size(cases)); ++i) {
        const QString name = QStringLiteral("f%1.dll").arg(i);
        Install(name, installed);
        // TDateTime counts days, so seconds are divided by 86400; 3600 seconds adds about 0.0417
        // of a day.
        const TDateTime published = installed + cases[i].SecondsNewer / 86400.0;
        lines << Line(name, FormatDateTime(QStringLiteral("yyyymmdd"), published),
                      FormatDateTime(QStringLiteral("hhnnss"), published));
    }
    // The capture starts before Compare so the one-hour trace lines are caught.
    TTraceCapture trace;
    Compare(lines);
    ASSERT_EQ(Table.RecordCount(), int(std::size(cases)));
    for (int i = 0; i < int(std::size(cases)); ++i) {
        const QString name = QStringLiteral("f%1.dll").arg(i);
        EXPECT_EQ(Field(i, UpdateRow::Stato).toString(), cases[i].Expected)
            << cases[i].SecondsNewer;
        EXPECT_EQ(Field(i, UpdateRow::DataOld).toDouble(), installed);
        EXPECT_EQ(trace.Contains(QStringLiteral("> ") + name +
                                 QStringLiteral(" questo file ha UNA ORA di differenza")),
                  cases[i].OneHourTrace)
            << cases[i].SecondsNewer;
    }
}

// The file's time is set under a +2 offset and read back under +1, so it appears one hour older.
// The published time is then exactly one hour newer, and the one-hour rule keeps the row Ok.
TEST_F(ConfrontaElencoTest, ADaylightSavingChangeBetweenWritingAndReadingIsNotAnUpdate)
{
    const TDateTime published = EncodeDateTime(2024, 7, 1, 9, 30, 0);
    SetUtcOffsetForTesting(2 * 3600); // summer: the time is set
    Install(QStringLiteral("a.dll"), published);
    SetUtcOffsetForTesting(1 * 3600); // winter: the time is read one hour earlier
    Compare({Line(QStringLiteral("a.dll"), QStringLiteral("20240701"), QStringLiteral("093000"))});
    SetUtcOffsetForTesting(std::nullopt);
    // DataOld is checked to within a millisecond.
    EXPECT_NEAR(Field(0, UpdateRow::DataOld).toDouble(), published - OneHour, OneSecond / 1000);
    EXPECT_EQ(Field(0, UpdateRow::Stato).toString(), UpdateState::Ok);
}

// An unreadable date, month 13 or "0", still keeps the time, so DataNew is the time of day alone
// on day zero. That is older than the installed copy, so installed.dll is Ok.
TEST_F(ConfrontaElencoTest, AnUnreadableDateLeavesTheTimeOfDayAlone)
{
    Install(QStringLiteral("installed.dll"), EncodeDateTime(2020, 1, 1, 0, 0, 0));
    const TComparisonResult result = Compare({
        Line(QStringLiteral("installed.dll"), QStringLiteral("20241301"), QStringLiteral("101500")),
        Line(QStringLiteral("missing.dll"), QStringLiteral("0"), QStringLiteral("101500")),
        Line(QStringLiteral("zero.dll"), QStringLiteral("0"), QStringLiteral("000000")),
    });
    EXPECT_EQ(Field(0, UpdateRow::Stato).toString(), UpdateState::Ok);
    EXPECT_DOUBLE_EQ(Field(0, UpdateRow::DataNew).toDouble(), EncodeTime(10, 15, 0));
    // The missing file is Nuovo whatever its date. When both date and time are zero there is no
    // DataNew at all. The count of 2 is the two files that are not installed.
    EXPECT_EQ(Field(1, UpdateRow::Stato).toString(), UpdateState::Nuovo);
    EXPECT_FALSE(Field(2, UpdateRow::DataNew).isValid());
    EXPECT_EQ(result.DaAggiornare, 2);
}

TEST_F(ConfrontaElencoTest, TracesEveryFileLineNumberedFromOne)
{
    TTraceCapture trace;
    // This is the third manifest line counting the header but the second file line, so it is
    // traced with the number 2 and two spaces.
    const QString third =
        Line(QStringLiteral("b.dll"), QStringLiteral("20240101"), QStringLiteral("000001"));
    Compare({Line(QStringLiteral("a.dll"), QStringLiteral("20240101"), QStringLiteral("000001")),
             third});
    EXPECT_TRUE(trace.Lines().contains(QStringLiteral("2.  ") + third));
}

// The refused names are parent steps written with either separator, a leading separator, an
// absolute path, a drive letter, entities that decode to "..", and a control character. Dots
// inside a segment name are allowed.
TEST_F(ConfrontaElencoTest, NamesThatLeaveServerDirNeverBecomeRows)
{
    TTraceCapture trace;
    const QStringList unsafe = {
        QStringLiteral("..\\outside.dll"),  QStringLiteral("sub\\..\\..\\x.dll"),
        QStringLiteral("\\abs.dll"),        QStringLiteral("/etc/passwd"),
        QStringLiteral("C:\\win.ini"),      QStringLiteral("sub/../../x.dll"),
        QStringLiteral("&#46;&#46;/x.dll"), QStringLiteral("a\001b.dll"),
    };
    QStringList lines;
    for (const QString& name : unsafe)
        lines << Line(name, QStringLiteral("20240101"), QStringLiteral("120000"));
    lines << Line(QStringLiteral("..ok..\\fine.dll"), QStringLiteral("20240101"),
                  QStringLiteral("120000"));
    const TComparisonResult result = Compare(lines);
    ASSERT_EQ(Table.RecordCount(), 1);
    EXPECT_EQ(Field(0, UpdateRow::NomeFile).toString(), QStringLiteral("..ok..\\fine.dll"));
    EXPECT_EQ(result.RefusedNames.size(), unsafe.size());
    // Refused names are reported after entity decoding.
    EXPECT_TRUE(result.RefusedNames.contains(QStringLiteral("../x.dll")));
    EXPECT_TRUE(trace.Contains(QStringLiteral("*** ConfrontaElenco: nome file rifiutato")));
    // The totals count only accepted rows.
    EXPECT_EQ(result.TotalsLine, QStringLiteral("Totale 1 file di cui 1 da aggiornare."));
}

// Three hostile lines lead: a 1 MiB name, a line with control characters and a NUL, and a line of
// high bytes. They are followed by 100000 lines ending in a bare CR, each read as its own line.
// That makes 1 + 1 + 100000 = 100002 rows, since only the control-character name is refused.
TEST_F(ConfrontaElencoTest, HostileInputIsReadWithoutACrash)
{
    QByteArray bytes = Header.toLatin1() + "\r\n";
    bytes += QByteArray(1 << 20, 'x') + "\t20240101\t120000\r\n"; // a 1 MiB name
    // The literal is split after \x00 because a hex escape would otherwise absorb the following
    // digits. sizeof - 1 drops only the terminating NUL and keeps the embedded one.
    const char controls[] = "ctl\x01\x02\x7f.dll\t2024\x00"
                            "0101\t12\r\n"; // controls, a NUL
    bytes += QByteArray(controls, sizeof(controls) - 1);
    bytes += QByteArray("bad\x81\x8d\xff.dll\t20240101\t120000\n"); // any byte is Windows-1252
    for (int i = 0; i < 100000; ++i)
        bytes += "f" + QByteArray::number(i) + ".dll\t20240101\t120000\t" + Md5.toLatin1() + "\r";
    // Tracing is turned off around the call so 100002 lines are not traced, then restored to 1.
    SetDebugLevel(0);
    const TComparisonResult result = ConfrontaElenco(ReadManifestLines(bytes), ServerDir(), Table);
    SetDebugLevel(1);
    EXPECT_EQ(Table.RecordCount(), 100002);
    // The 1 MiB name is cut to the column's size.
    EXPECT_EQ(Field(0, UpdateRow::NomeFile).toString().size(), UpdateRow::NomeFileSize);
    EXPECT_EQ(result.RefusedNames.size(), 1); // the name with control characters
    EXPECT_EQ(Field(1, UpdateRow::NomeFile).toString(),
              QStringLiteral(u"bad\u0081\u008D\u00FF.dll"));
}

// The marker is found anywhere in the header, even between other characters. It is matched
// case-sensitively, so the lowercase form fails.
TEST(ManifestHeader, MarkerAnywhereAndDateAndNoteFields)
{
    const TManifestHeader header = ParseManifestHeader(Header);
    EXPECT_TRUE(header.HasMarker);
    EXPECT_EQ(header.PublicationDate, QStringLiteral("20240115"));
    EXPECT_EQ(header.Note, QStringLiteral("Note di rilascio"));
    EXPECT_FALSE(
        ParseManifestHeader(QStringLiteral("20240115\t- aggiornamenti palvorex -")).HasMarker);
    EXPECT_TRUE(ParseManifestHeader(QStringLiteral("x- Aggiornamenti Palvorex -y")).HasMarker);
}
