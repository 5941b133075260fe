// A gzip copy cut on its way in one run is continued by the next: only the rest is asked for
// when the server honours ranges and the file is the same; otherwise it comes whole. Either way
// the file passes every check, and nothing stale is ever installed.
#include "update/WorkflowFixture.h"

#include "net/Ed25519.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QtEndian>

#include <unistd.h>

namespace {

const TDateTime January = EncodeDateTime(2024, 1, 10, 9, 0, 0);
const TDateTime February = EncodeDateTime(2024, 2, 20, 16, 30, 0);
const TDateTime March = EncodeDateTime(2024, 3, 5, 11, 0, 0);
const QString Name = QStringLiteral("grande.dll");
const QString GzipPath = QStringLiteral("/clienti/cliente/bin/grande.dll.gzip");
const QByteArray FirstTag = "\"v1\"";

void WriteBytes(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Incompressible, so the gzip copy is as long as the file and a cut lands in its middle; each
// variant gives other bytes, the same on every run.
QByteArray RandomBytes(int size, quint32 variant)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(variant);
    generator.fillRange(reinterpret_cast<quint32*>(bytes.data()), size / 4);
    return bytes;
}

enum class TSecondAnswer
{
    HonoursRanges,
    IgnoresRanges,
    FileChanged,
    SameTagOtherBytes, // a server that kept the ETag of a file it changed
};

struct TResumeCase
{
    const char* Case;
    TSecondAnswer Answer;
    bool RangeServed; // the second run received only the rest
    bool Installed;   // ... and the file it installed is the one published then
};

void PrintTo(const TResumeCase& c, std::ostream* os)
{
    *os << c.Case;
}

class ResumedDownloadTest : public TWorkflowTest
{
protected:
    void SetUp() override
    {
        VendorFile(Name, Original, February);
        InstalledFile(Name, "vecchio", January);
        PublishList();
        MakeBackupOfToday();
        Workflow.LeggiSito();
        ASSERT_EQ(Screen.RunActionsEnabled, true);
        Gzip = Published();
        CutAt = Gzip.size() / 2;
    }

    virtual void PublishList() { Publish(); }

    QByteArray Published() const
    {
        QFile file(PublicationFile(Name + QStringLiteral(".gzip")));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // The first run: the connection breaks halfway through the gzip copy.
    void RunCutHalfway()
    {
        TTestAnswer cut = TTestAnswer::Ranged(Gzip, FirstTag);
        cut.CutAfter = CutAt;
        Server.SetAnswer(GzipPath, cut);
        Workflow.EseguiAggiornamento(modoTutti);
        ASSERT_EQ(InstalledContent(Name), QByteArray("vecchio"));
        ASSERT_EQ(QFileInfo(HeldCopy()).size(), CutAt) << "the cut copy was not kept";
    }

    // The folder where runs keep their gzip copies, beside the instance's own.
    QString RunCompressedFolder() const
    {
        const QDir parent = QFileInfo(Staging.Compressed).dir();
        const QStringList found = parent.entryList({QStringLiteral("LZ-*")}, QDir::Dirs);
        return found.size() == 1 ? parent.filePath(found.first()) : QStringLiteral("<none>");
    }
    QString HeldCopy() const
    {
        return RunCompressedFolder() + QLatin1Char('/') + Name + QStringLiteral(".gzip");
    }

    QStringList FilesBelow(const QString& folder) const
    {
        QStringList names;
        QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            names << QDir(folder).relativeFilePath(it.next());
        return names;
    }

    QByteArray Original = RandomBytes(256 * 1024, 1);
    QByteArray Gzip;
    qint64 CutAt = 0;
};

class ResumedDownloadAnswerTest : public ResumedDownloadTest,
                                  public ::testing::WithParamInterface<TResumeCase>
{
};

TEST_P(ResumedDownloadAnswerTest, TheNextRunContinuesOrStartsOverAndChecksTheWholeFile)
{
    const TResumeCase& c = GetParam();
    RunCutHalfway();
    if (HasFatalFailure())
        return;
    QByteArray expected = Original;
    QByteArray served = Gzip; // what the second run's server publishes
    switch (c.Answer) {
    case TSecondAnswer::HonoursRanges:
        Server.SetAnswer(GzipPath, TTestAnswer::Ranged(Gzip, FirstTag));
        break;
    case TSecondAnswer::IgnoresRanges: {
        TTestAnswer whole = TTestAnswer::Page(Gzip);
        whole.ETag = FirstTag;
        Server.SetAnswer(GzipPath, whole);
        break;
    }
    case TSecondAnswer::FileChanged:
        expected = RandomBytes(200 * 1024, 2);
        VendorFile(Name, expected, March);
        Publish();
        Workflow.LeggiSito();
        served = Published();
        Server.SetAnswer(GzipPath, TTestAnswer::Ranged(served, "\"v2\""));
        break;
    case TSecondAnswer::SameTagOtherBytes: {
        // The last bytes of the file differ, so only the end of its gzip copy does (random bytes
        // are stored as they are, then the CRC): what is continued is a valid gzip copy of
        // other bytes than the list's digest describes.
        const QByteArray patch(100, 'x');
        QByteArray changed = Original;
        changed.replace(changed.size() - patch.size(), patch.size(), patch);
        served.replace(served.size() - 8 - patch.size(), patch.size(), patch);
        qToLittleEndian(quint32(crc32(0, reinterpret_cast<const Bytef*>(changed.constData()),
                                      uInt(changed.size()))),
                        served.data() + served.size() - 8);
        ASSERT_EQ(Gunzip(served), changed) << "the fixture needs a valid copy of other bytes";
        Server.SetAnswer(GzipPath, TTestAnswer::Ranged(served, FirstTag));
        break;
    }
    }
    Workflow.EseguiAggiornamento(modoTutti);

    const QList<TTestRequest> requests = Server.RequestsFor(GzipPath);
    ASSERT_EQ(requests.size(), 2);
    const TTestRequest& second = requests.last();
    EXPECT_EQ(second.Range, "bytes=" + QByteArray::number(CutAt) + '-');
    EXPECT_EQ(second.IfRange, FirstTag);
    EXPECT_EQ(second.Status, c.RangeServed ? 206 : 200);
    EXPECT_EQ(second.BodyBytes, c.RangeServed ? served.size() - CutAt : served.size());
    if (c.Installed) {
        EXPECT_EQ(InstalledContent(Name), expected);
        EXPECT_TRUE(Screen.Shown.contains(QStringLiteral("Aggiornati 1 file")));
        EXPECT_EQ(Screen.Logged.filter(QStringLiteral("è stato ripreso dopo i %1 byte").arg(CutAt))
                      .size(),
                  c.RangeServed ? 1 : 0);
    } else {
        EXPECT_EQ(InstalledContent(Name), QByteArray("vecchio"));
        ExpectShownAndLogged(QStringLiteral("Errore nel controllo MD5 di \"grande.dll\""));
        // Continuing it again would only fail again.
        EXPECT_EQ(FilesBelow(RunCompressedFolder()), QStringList());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Answers, ResumedDownloadAnswerTest,
    ::testing::Values(TResumeCase{"honours ranges", TSecondAnswer::HonoursRanges, true, true},
                      TResumeCase{"ignores ranges", TSecondAnswer::IgnoresRanges, false, true},
                      TResumeCase{"file changed", TSecondAnswer::FileChanged, false, true},
                      TResumeCase{"same tag, other bytes", TSecondAnswer::SameTagOtherBytes, true,
                                  false}),
    [](const auto& info) {
        QString name = QString::fromLatin1(info.param.Case);
        name.remove(QRegularExpression(QStringLiteral("[^A-Za-z]")));
        return name.toStdString();
    });

TEST_F(ResumedDownloadTest, ARunKeepsOnlyWhatCanBeContinuedAndInstallsOnlyWhatItFetched)
{
    RunCutHalfway();
    if (HasFatalFailure())
        return;
    // Left by earlier runs: a checked file that must never be installed, a copy without its
    // record, a record without its copy.
    WriteBytes(Staging.Decompressed + QStringLiteral("/stantio.dll"), "stantio");
    const QString folder = RunCompressedFolder();
    QDir().mkpath(folder + QStringLiteral("/sub"));
    WriteBytes(folder + QStringLiteral("/sub/orfano.dll.gzip"), "orfano");
    WriteBytes(folder + QStringLiteral("/solo.dll.gzip.resume"), "url=x");
    Server.SetAnswer(GzipPath, TTestAnswer::Ranged(Gzip, FirstTag));

    Workflow.EseguiAggiornamento(modoTutti);

    EXPECT_EQ(Server.RequestsFor(GzipPath).last().Range,
              "bytes=" + QByteArray::number(CutAt) + '-');
    EXPECT_EQ(InstalledContent(Name), Original);
    EXPECT_EQ(InstalledContent(QStringLiteral("stantio.dll")), QByteArray("<missing>"));
    // The whole copy stays for the trace until the next run, without a record to continue it.
    EXPECT_EQ(FilesBelow(folder), QStringList{Name + QStringLiteral(".gzip")});
}

} // namespace

// The temporary folder may be shared: a folder of runs' copies that another user made, or a
// link put in its place, is neither written through nor cleaned; the run works in its own.
TEST_F(ResumedDownloadTest, AFolderOfCopiesThatIsNotTheUsersOwnIsLeftAlone)
{
    for (const bool link : {true, false}) {
        SCOPED_TRACE(link ? "a link" : "another user's folder");
        RunCutHalfway();
        if (HasFatalFailure())
            return;
        const QString folder = RunCompressedFolder();
        const QString elsewhere = Folder.FilePath(QStringLiteral("altrove"));
        if (link) {
            ASSERT_TRUE(QDir().rename(folder, elsewhere));
            ASSERT_TRUE(QFile::link(elsewhere, folder));
        } else {
            ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), 65534, 65534), 0);
        }
        Server.SetAnswer(GzipPath, TTestAnswer::Ranged(Gzip, FirstTag));

        Workflow.EseguiAggiornamento(modoTutti);

        EXPECT_EQ(Server.RequestsFor(GzipPath).last().Range, QByteArray());
        EXPECT_EQ(InstalledContent(Name), Original);
        const QString untouched = link ? elsewhere : folder;
        EXPECT_EQ(FilesBelow(untouched).size(), 2) << "the held copy and its record stay";
        EXPECT_EQ(QFileInfo(untouched + QLatin1Char('/') + Name + QStringLiteral(".gzip")).size(),
                  CutAt);
        // Back to the start for the next case: the old file installed, the folder gone.
        QFile::remove(folder);
        QDir(untouched).removeRecursively();
        InstalledFile(Name, "vecchio", January);
        Workflow.LeggiSito();
    }
}

class SignedResumedDownloadTest : public ResumedDownloadTest
{
protected:
    void PublishList() override
    {
        const TEd25519KeyPair key = GenerateEd25519KeyPair();
        Configure({QStringLiteral("ChiaviPubblicheAggiornamenti=") +
                   QString::fromLatin1(key.PublicKey.toBase64())});
        PublishSigned(Folder.WriteFile(QStringLiteral("keys/chiave.key"), key.PrivateKeyPem), 5);
    }
};

// The bytes held count against the signed size: a server cannot grow a copy past it by
// sending a little more in each run.
TEST_F(SignedResumedDownloadTest, AContinuedFileIsBoundAndCheckedByItsSignature)
{
    const struct
    {
        const char* Case;
        QByteArray Served;
        bool Installed;
    } cases[] = {
        {"the rest and more", Gzip + QByteArray(4096, 'z'), false},
        {"the rest", Gzip, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        RunCutHalfway();
        if (HasFatalFailure())
            return;
        Server.SetAnswer(GzipPath, TTestAnswer::Ranged(c.Served, FirstTag));
        TProgressRecorder progress;

        Workflow.EseguiAggiornamento(modoTutti);

        EXPECT_EQ(Server.RequestsFor(GzipPath).last().Status, 206);
        if (c.Installed) {
            EXPECT_EQ(InstalledContent(Name), Original);
            EXPECT_TRUE(Screen.Shown.contains(QStringLiteral("Aggiornati 1 file")));
            // The total is what this run fetched, so the bar ends full.
            ASSERT_FALSE(progress.Reports.empty());
            EXPECT_EQ(progress.Reports.back().first, progress.Reports.back().second);
            EXPECT_LT(progress.Reports.back().second, Gzip.size());
        } else {
            EXPECT_EQ(InstalledContent(Name), QByteArray("vecchio"));
            ExpectShownAndLogged(
                QStringLiteral("supera i %1 byte dichiarati nella firma").arg(Gzip.size()));
            EXPECT_EQ(FilesBelow(RunCompressedFolder()), QStringList());
        }
    }
}
