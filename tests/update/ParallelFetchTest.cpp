// The run's rows fetched together: the server sees their requests at once, yet the window and
// the log tell the rows in their order, the stop ends every transfer, and a body cut on its way
// is not asked for again over plain HTTP.
#include "base/MessagePump.h"
#include "net/DownloadProgress.h"
#include "net/Ed25519.h"
#include "update/WorkflowFixture.h"

#include <QFile>

#include <atomic>
#include <utility>
#include <vector>

namespace {

const TDateTime January = EncodeDateTime(2024, 1, 10, 9, 0, 0);
const TDateTime February = EncodeDateTime(2024, 2, 20, 16, 30, 0);
const QStringList Names{QStringLiteral("a.dll"), QStringLiteral("b.dll"), QStringLiteral("c.dll"),
                        QStringLiteral("d.dll")};

QString GzipPath(const QString& name)
{
    return QStringLiteral("/clienti/cliente/bin/") + name + QStringLiteral(".gzip");
}

class ParallelFetchTest : public TWorkflowTest
{
protected:
    void SetUp() override
    {
        for (const QString& name : Names) {
            VendorFile(name, name.toUtf8().repeated(500), February);
            InstalledFile(name, "vecchio", January);
        }
        Publish();
        MakeBackupOfToday();
        Workflow.LeggiSito();
        ASSERT_EQ(Screen.RunActionsEnabled, true);
    }

    QByteArray Published(const QString& name) const
    {
        QFile file(PublicationFile(name + QStringLiteral(".gzip")));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // The staged copies the log names, in the order it names them.
    QStringList LoggedCopies() const
    {
        QStringList names;
        for (const QString& line : Screen.Logged) {
            if (line.endsWith(QLatin1String(".gzip")))
                names << line.section(QLatin1Char('/'), -1).chopped(5);
        }
        return names;
    }

    qint64 PublishedBytes() const
    {
        qint64 bytes = 0;
        for (const QString& name : Names)
            bytes += Published(name).size();
        return bytes;
    }

    void ExpectNothingInstalled()
    {
        for (const QString& name : Names)
            EXPECT_EQ(InstalledContent(name), QByteArray("vecchio")) << name.toStdString();
        EXPECT_FALSE(Screen.ShownContains(QStringLiteral("Aggiornati ")));
    }
};

TEST_F(ParallelFetchTest, RowsArriveTogetherAndAreToldInTheirOrder)
{
    // The first row's file comes last: its lines must still come first.
    Server.SetAnswer(GzipPath(Names.first()), TTestAnswer::Stalled(Published(Names.first()), 1));
    Server.HoldRequestsUntilConcurrent(int(Names.size()));
    Workflow.EseguiAggiornamento(modoTutti);

    EXPECT_EQ(Server.MostConcurrentRequests(), Names.size());
    EXPECT_EQ(LoggedCopies(), Names);
    EXPECT_EQ(Screen.ProgressNames, Names);
    for (const QString& name : Names)
        EXPECT_EQ(InstalledContent(name), name.toUtf8().repeated(500)) << name.toStdString();
    EXPECT_TRUE(Screen.Shown.contains(QStringLiteral("Aggiornati 4 file")));
}

TEST_F(ParallelFetchTest, AFailedRowIsToldInItsPlaceAndTheRowsAfterItAreNot)
{
    // The second row fails while the first is still arriving; one by one, the rows after the
    // second would never have been asked for, so nothing of theirs is told.
    Server.SetAnswer(GzipPath(Names.first()), TTestAnswer::Stalled(Published(Names.first()), 1));
    Server.SetAnswer(GzipPath(Names.at(1)), TTestAnswer::Page(QByteArray()));
    Server.SetAnswer(GzipPath(Names.at(2)), TTestAnswer::Page(QByteArray()));
    Workflow.EseguiAggiornamento(modoTutti);

    EXPECT_EQ(LoggedCopies(), QStringList{Names.first()});
    const QStringList empties = Screen.Shown.filter(QStringLiteral("\" è vuoto."));
    ASSERT_EQ(empties.size(), 1);
    EXPECT_TRUE(empties.first().contains(QStringLiteral("b.dll.gzip")));
    ExpectNothingInstalled();
}

TEST_F(ParallelFetchTest, TheCloseActionEndsEveryTransfer)
{
    // Only the stop can end these transfers before the server's own wait (a hang is the
    // failure); the server's stop cuts its wait short when the test ends.
    TDownloadOptions patient = TScopedDownloadOptions::Quick();
    patient.ReceiveTimeoutSeconds = 600;
    patient.LowSpeedSeconds = 600;
    TScopedDownloadOptions options(patient);
    std::atomic<int> stalled = 0;
    for (const QString& name : Names) {
        TTestAnswer answer = TTestAnswer::Stalled(Published(name), 600);
        answer.OnRequest = [&stalled] { ++stalled; };
        Server.SetAnswer(GzipPath(name), answer);
    }
    ResetMessagePumpForTesting();
    SetMessagePumpHook({[&] {
                            Clock.Advance(2 * OneSecond);
                            if (stalled == Names.size())
                                Workflow.FermaTutto();
                        },
                        {}});
    Workflow.EseguiAggiornamento(modoTutti);
    SetMessagePumpHook({});

    EXPECT_EQ(stalled, Names.size());
    // The first row tells why it ended; the others, behind it, are not told.
    EXPECT_EQ(Screen.Shown.filter(QStringLiteral("trasferimento interrotto su richiesta")).size(),
              1);
    EXPECT_TRUE(Screen.Shown.contains(QStringLiteral("Aggiornamento interrotto.")));
    ExpectNothingInstalled();
}

} // namespace

namespace {

// What the download progress hook was told, in order.

} // namespace

TEST_F(ParallelFetchTest, TheProgressCountsTheRunsBytesOfATotalToldOnlyOnceKnown)
{
    for (const bool isSigned : {false, true}) {
        SCOPED_TRACE(isSigned ? "signed list" : "unsigned list");
        if (isSigned) {
            const TEd25519KeyPair key = GenerateEd25519KeyPair();
            Configure({QStringLiteral("ChiaviPubblicheAggiornamenti=") +
                       QString::fromLatin1(key.PublicKey.toBase64())});
            PublishSigned(Folder.WriteFile(QStringLiteral("keys/a.key"), key.PrivateKeyPem), 1);
            Workflow.LeggiSito();
        }
        TProgressRecorder progress;
        Workflow.EseguiAggiornamento(modoTutti);
        ASSERT_EQ(Screen.Shown.count(QStringLiteral("Aggiornati 4 file")), isSigned ? 2 : 1);

        const qint64 all = PublishedBytes();
        ASSERT_GE(progress.Reports.size(), 2u);
        // A signed list tells the total before the first byte; an unsigned one only the bytes
        // until every row has begun and the server announced the lengths.
        EXPECT_EQ(progress.Reports.front(), std::make_pair(qint64(0), isSigned ? all : 0));
        EXPECT_EQ(progress.Reports.back(), std::make_pair(all, all));
        qint64 before = 0;
        for (const auto& [received, total] : progress.Reports) {
            EXPECT_GE(received, before);
            EXPECT_TRUE(total == 0 || total == all) << total;
            before = received;
        }
        for (const QString& name : Names)
            InstalledFile(name, "vecchio", January);
        Workflow.LeggiSito();
    }
}
