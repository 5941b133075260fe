// covastro-update run as a child process against the test update server: one case per exit
// status, each checked on its status, its JSON report, ServerDir and the monthly log.
#include "cli/ExitStatus.h"
#include "net/Ed25519.h"
#include "update/WorkflowFixture.h"

#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <optional>

namespace {

// January dates the stale installed file, February the published one; the report must show the
// published time as 2024-02-20T16:30:00.
const TDateTime January = EncodeDateTime(2024, 1, 10, 9, 0, 0);
const TDateTime February = EncodeDateTime(2024, 2, 20, 16, 30, 0);
constexpr int ChildTimeoutMs = 120000;

// Every case starts from the same published a.txt dated February; the TArrange value picks what
// differs on top of it.
enum class TArrange
{
    UpToDate,        // the installed file is the published one
    NewerPublished,  // the published file is newer
    ServerError,     // the list answers 500
    UntrustedList,   // a trusted key is configured, the publication is not signed
    NoConfiguration, // ServerDir has no KvrConfigurazione.ini
    NoBackupOfToday, // newer published, and no backup beside ServerDir
    LockedElsewhere, // newer published, and another machine's run holds ServerDir's lock
};

struct TCommandCase
{
    const char* Title;
    TArrange Arrange;
    QStringList Arguments;
    TExitStatus Status;
    // When not -1, the report must hold exactly one row, a.txt, with state "update" if this is
    // above 0 and "ok" otherwise.
    int ToInstall;                        // -1: no rows (no read, or a read that failed)
    // std::nullopt requires the key to be absent; an empty QStringList, as in BackupRequired and
    // RunInProgress, requires it present but empty.
    std::optional<QStringList> Installed; // empty: the report has no "installed"
    QByteArray InstalledText;             // a.txt in ServerDir afterwards
    // When empty, the monthly log must be empty too, as in BadOption.
    QStringList LogFragments;             // empty: nothing may be logged
};

// Lets gtest print a failing case by its title instead of its bytes.
std::ostream& operator<<(std::ostream& os, const TCommandCase& c)
{
    return os << c.Title;
}

class UpdateCommandTest : public TWorkflowTest, public ::testing::WithParamInterface<TCommandCase>
{
protected:
    void SetUp() override
    {
        VendorFile(QStringLiteral("a.txt"), "a nuovo", February);
        Publish();
        // The cases differ only in what Arrange does after the common publication.
        Arrange(GetParam().Arrange);
        // The program finds its configuration beside itself, as an installed one does.
        ASSERT_TRUE(QFile::copy(QStringLiteral(COVASTRO_UPDATE_PROGRAM), Program()));
    }

    QString Program() const { return ProgramFolder() + QStringLiteral("covastro-update"); }

    void Arrange(TArrange arrange)
    {
        // UpToDate installs the published content with the published time, so the check counts 0
        // to update; every other case leaves an older "a vecchio".
        const bool upToDate = arrange == TArrange::UpToDate;
        InstalledFile(QStringLiteral("a.txt"), upToDate ? "a nuovo" : "a vecchio",
                      upToDate ? February : January);
        // Only NoBackupOfToday lacks today's backup, so it is the one case that --backup=require
        // can refuse.
        if (arrange != TArrange::NoBackupOfToday)
            MakeBackupOfToday();
        // The list path answers 500, which the run must report as NetworkFailure with "500" in the
        // log.
        if (arrange == TArrange::ServerError)
            Server.SetAnswer(QStringLiteral("/clienti/cliente/bin/elencofile.txt"),
                             TTestAnswer::Page("errore", 500));
        if (arrange == TArrange::UntrustedList)
            TrustAKey();
        if (arrange == TArrange::NoConfiguration)
            QFile::remove(ServerDir + QStringLiteral("KvrConfigurazione.ini"));
        // The lock's fields reappear in the expected log text: user mario on altro-pc, process
        // 4242, since 01/03/2024 08:00:00.
        if (arrange == TArrange::LockedElsewhere)
            Folder.WriteFile(QStringLiteral("srv/prog.lock"),
                             "host=altro-pc\nuser=mario\npid=4242\nsince=01/03/2024 08:00:00\n");
    }

    void TrustAKey()
    {
        // Only the public half of a fresh pair is kept, so nothing can sign the publication and
        // the unsigned list must be refused.
        const QString key = QString::fromLatin1(GenerateEd25519KeyPair().PublicKey.toBase64());
        // The configuration repeats ServerDir and the update URL beside the trusted key.
        WriteConfiguration(ProgramFolder(),
                           {QStringLiteral("KVRLauncher_ServerDir=") + ServerDir,
                            QStringLiteral("UrlServerAggiornamenti=") + Server.BaseUrl(),
                            QStringLiteral("ChiaviPubblicheAggiornamenti=") + key});
    }
};

// A value that is not an array gives an empty list, since toArray yields an empty array for it.
QStringList Strings(const QJsonValue& value)
{
    QStringList strings;
    for (const QJsonValue& item : value.toArray())
        strings << item.toString();
    return strings;
}

TEST_P(UpdateCommandTest, ExitsWithItsStatusReportsAndLogsIt)
{
    const TCommandCase& c = GetParam();
    QProcess child;
    child.start(Program(), c.Arguments);
    // Each case gets 120 s; a child still running then stops the test.
    ASSERT_TRUE(child.waitForFinished(ChildTimeoutMs));
    const QByteArray out = child.readAllStandardOutput();
    const QByteArray err = child.readAllStandardError();
    // The child's standard error is attached to every failure below.
    SCOPED_TRACE(err.toStdString());

    // A crashed child has no meaningful exit code, so the status checks would be void.
    ASSERT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), int(c.Status));

    QJsonParseError parseError;
    // Standard output must parse as one JSON document in every case, failures and the bad option
    // included.
    const QJsonDocument document = QJsonDocument::fromJson(out, &parseError);
    ASSERT_EQ(parseError.error, QJsonParseError::NoError) << out.toStdString();
    const QJsonObject report = document.object();
    EXPECT_EQ(report[QStringLiteral("status")].toInt(), int(c.Status));
    EXPECT_EQ(report[QStringLiteral("result")].toString(), ExitStatusName(c.Status));
    // Only Ok and UpdatesAvailable count as success: there "error" is null; otherwise it carries a
    // non-empty message and something is written to standard error.
    const bool success = c.Status == TExitStatus::Ok || c.Status == TExitStatus::UpdatesAvailable;
    EXPECT_EQ(report[QStringLiteral("error")].isNull(), success);
    if (!success) {
        EXPECT_FALSE(
            report[QStringLiteral("error")][QStringLiteral("message")].toString().isEmpty());
        EXPECT_FALSE(err.isEmpty());
    }
    // Rows exist only where the list was read; failures before or during the read must give none.
    if (c.ToInstall >= 0) {
        EXPECT_EQ(report[QStringLiteral("toInstall")].toInt(), c.ToInstall);
        const QJsonArray rows = report[QStringLiteral("rows")].toArray();
        ASSERT_EQ(rows.size(), 1);
        EXPECT_EQ(rows.at(0)[QStringLiteral("name")].toString(), QStringLiteral("a.txt"));
        EXPECT_EQ(rows.at(0)[QStringLiteral("state")].toString(),
                  c.ToInstall > 0 ? QStringLiteral("update") : QStringLiteral("ok"));
        EXPECT_EQ(rows.at(0)[QStringLiteral("published")].toString(),
                  QStringLiteral("2024-02-20T16:30:00"));
    } else {
        EXPECT_TRUE(report[QStringLiteral("rows")].toArray().isEmpty());
    }
    EXPECT_EQ(report.contains(QStringLiteral("installed")), c.Installed.has_value());
    if (c.Installed) {
        EXPECT_EQ(Strings(report[QStringLiteral("installed")]), *c.Installed);
    }

    // a.txt changes only where RunInstalls installs it; NothingToDo already had "a nuovo", every
    // other case must keep "a vecchio".
    EXPECT_EQ(InstalledContent(QStringLiteral("a.txt")), c.InstalledText);

    const QString log = MonthlyLogText();
    // The log is empty exactly when the case expects no fragments, and otherwise must contain each
    // of them.
    EXPECT_EQ(log.isEmpty(), c.LogFragments.isEmpty()) << log.toStdString();
    for (const QString& fragment : c.LogFragments)
        EXPECT_TRUE(log.contains(fragment)) << fragment.toStdString() << "\n" << log.toStdString();
}

// The one flag every case passes so the report can be parsed.
const QString Json = QStringLiteral("--json");

// The name generator uses each Title as the test name, so titles must stay unique and made of
// letters only.
INSTANTIATE_TEST_SUITE_P(
    ExitStatuses, UpdateCommandTest,
    ::testing::Values(
        TCommandCase{"NothingToDo",
                     TArrange::UpToDate,
                     {QStringLiteral("check"), Json},
                     TExitStatus::Ok,
                     0,
                     std::nullopt,
                     "a nuovo",
                     {QStringLiteral("check (senza terminale)"),
                      QStringLiteral("Totale 1 file di cui 0 da aggiornare.")}},
        TCommandCase{"UpdatesAvailable",
                     TArrange::NewerPublished,
                     {QStringLiteral("check"), Json},
                     TExitStatus::UpdatesAvailable,
                     1,
                     std::nullopt,
                     "a vecchio",
                     {QStringLiteral("check (senza terminale)"),
                      QStringLiteral("Totale 1 file di cui 1 da aggiornare.")}},
        TCommandCase{"RunInstalls",
                     TArrange::NewerPublished,
                     {QStringLiteral("run"), Json, QStringLiteral("--scheduled")},
                     TExitStatus::Ok,
                     1,
                     QStringList{QStringLiteral("a.txt")},
                     "a nuovo",
                     {QStringLiteral("run (pianificato)"), QStringLiteral("Aggiornati 1 file")}},
        TCommandCase{"ServerError",
                     TArrange::ServerError,
                     {QStringLiteral("check"), Json},
                     TExitStatus::NetworkFailure,
                     -1,
                     std::nullopt,
                     "a vecchio",
                     {QStringLiteral("check (senza terminale)"), QStringLiteral("500")}},
        TCommandCase{"RefusedSignature",
                     TArrange::UntrustedList,
                     {QStringLiteral("run"), Json},
                     TExitStatus::ListRefused,
                     -1,
                     std::nullopt,
                     "a vecchio",
                     {QStringLiteral("Elenco degli aggiornamenti rifiutato.")}},
        TCommandCase{"ConfigurationMissing",
                     TArrange::NoConfiguration,
                     {QStringLiteral("check"), Json},
                     TExitStatus::ConfigurationMissing,
                     -1,
                     std::nullopt,
                     "a vecchio",
                     {QStringLiteral("File di configurazione mancante o non raggiungibile.")}},
        TCommandCase{"BackupRequired",
                     TArrange::NoBackupOfToday,
                     {QStringLiteral("run"), QStringLiteral("--backup=require"), Json},
                     TExitStatus::BackupMissing,
                     1,
                     QStringList(),
                     "a vecchio",
                     {QStringLiteral("Si deve fare la copia di riserva prima di aggiornare.")}},
        TCommandCase{"RunInProgress",
                     TArrange::LockedElsewhere,
                     {QStringLiteral("run"), Json},
                     TExitStatus::RunInProgress,
                     1,
                     QStringList(),
                     "a vecchio",
                     {QStringLiteral("lo esegue mario su altro-pc (processo 4242) dal 01/03/2024 "
                                     "08:00:00.")}},
        TCommandCase{"BackupWhileAnotherRuns",
                     TArrange::LockedElsewhere,
                     {QStringLiteral("backup"), Json},
                     TExitStatus::RunInProgress,
                     -1,
                     std::nullopt,
                     "a vecchio",
                     {QStringLiteral("lo esegue mario su altro-pc (processo 4242) dal 01/03/2024 "
                                     "08:00:00.")}},
        TCommandCase{"BadOption",
                     TArrange::NewerPublished,
                     {QStringLiteral("check"), Json, QStringLiteral("--frobnicate")},
                     TExitStatus::Usage,
                     -1,
                     std::nullopt,
                     "a vecchio",
                     {}}),
    [](const ::testing::TestParamInfo<TCommandCase>& info) { return info.param.Title; });

} // namespace
