// The parts of the update workflow, each driven alone: the list reader, the file fetcher, the
// staged install and the run's rows. The backup copies and the run are driven in
// UpdateWorkflowTest.
#include "update/FileFetcher.h"
#include "update/ListReader.h"
#include "update/RunRows.h"
#include "update/StagedInstall.h"
#include "update/UpdateRow.h"
#include "update/WorkflowFixture.h"

#include "platform/FileTimes.h"

#include <QCryptographicHash>
#include <QFile>

namespace {

// January marks files that are the same on both sides; February marks newer ones.
const TDateTime January = EncodeDateTime(2024, 1, 10, 9, 0, 0);
const TDateTime February = EncodeDateTime(2024, 2, 20, 16, 30, 0);

// Uppercase hex, the form CheckedContentOf records, so results compare directly with staged
// digests.
QString Md5Of(const QByteArray& content)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(content, QCryptographicHash::Md5).toHex().toUpper());
}

} // namespace

class ListReaderTest : public TWorkflowTest
{
protected:
    // nuovo.dll exists only at the vendor, while uguale.dll has the same content and time in both
    // folders, so the read should rate them Nuovo and Ok.
    void SetUp() override
    {
        VendorFile(QStringLiteral("nuovo.dll"), "nuovo", February);
        VendorFile(QStringLiteral("uguale.dll"), "uguale", January);
        InstalledFile(QStringLiteral("uguale.dll"), "uguale", January);
        Publish();
    }

    // With no trusted keys given, the list is read unsigned. The reader compares the list against
    // ServerDir, downloads into Staging.Compressed and refuses a manifest larger than the default
    // limit.
    std::optional<TAcceptedList> Read(const QString& trustedKeys = QString())
    {
        TListReader reader({Server.BaseUrl(), QStringLiteral("cliente")}, ServerDir,
                           Staging.Compressed, TUpdateLimits().MaxManifestBytes, Screen);
        return reader.Read(trustedKeys, Rows);
    }
};

TEST_F(ListReaderTest, FillsTheRowsAndAnswersWhatTheListVouchesFor)
{
    const std::optional<TAcceptedList> accepted = Read();
    ASSERT_TRUE(accepted.has_value());
    EXPECT_FALSE(accepted->Signed);
    EXPECT_EQ(States(),
              (QStringList{QStringLiteral("nuovo.dll=Nuovo"), QStringLiteral("uguale.dll=Ok")}));
    // The publication date 20240301 is shown as day/month/year.
    EXPECT_EQ(Screen.PublicationDate, QStringLiteral("01/03/2024"));
    EXPECT_TRUE(Screen.Shown.contains(QStringLiteral("Totale 2 file di cui 1 da aggiornare.")));
    // The actions and the grid are the workflow's business, not the reader's.
    EXPECT_FALSE(Screen.RunActionsEnabled.has_value());
    EXPECT_FALSE(Screen.GridVisible);
}

TEST_F(ListReaderTest, AFailedReadKeepsThePreviousRowsAndSaysWhy)
{
    // The first read fills the two rows that every failing case below must leave in place.
    ASSERT_TRUE(Read().has_value());
    const struct
    {
        const char* Case;
        QString TrustedKeys;
        QByteArray Manifest;
        QString Message;
    } cases[] = {
        {"no marker", QString(), "Elenco qualsiasi\r\n",
         QStringLiteral("Il file degli aggiornamenti non è valido.")},
        {"empty", QString(), QByteArray(),
         QStringLiteral("Elenco dei file non presente in ") + Server.BaseUrl() +
             QStringLiteral("/clienti/")},
        {"mistyped key", QStringLiteral("non-una-chiave"), QByteArray(),
         QStringLiteral("Elenco degli aggiornamenti rifiutato. La chiave pubblica "
                        "\"non-una-chiave\" di ChiaviPubblicheAggiornamenti non è valida.")},
    };
    for (const auto& c : cases) {
        // Replaces the served manifest for each case. The mistyped-key case serves an empty
        // manifest yet expects the key message, not the missing-list one.
        Server.SetAnswer(QStringLiteral("/clienti/cliente/bin/elencofile.txt"),
                         TTestAnswer::Page(c.Manifest));
        // Cleared so each case's message is checked on its own.
        Screen.Shown.clear();
        Screen.Logged.clear();
        EXPECT_FALSE(Read(c.TrustedKeys).has_value()) << c.Case;
        EXPECT_TRUE(Screen.Shown.contains(c.Message)) << c.Case;
        EXPECT_TRUE(Screen.Logged.contains(c.Message)) << c.Case;
        // The rows from the first successful read are still there after each failed read.
        EXPECT_EQ(Rows.RecordCount(), 2) << c.Case;
    }
}

class FileFetcherTest : public TWorkflowTest
{
protected:
    void SetUp() override
    {
        VendorFile(QStringLiteral("sub/Diz01.dll"), "dizionario", February);
        Publish();
    }

    // The cancel callback always answers false, so a fetch is never cancelled. The default
    // accepted list is unsigned with no entries.
    std::optional<TStagedFile> Fetch(const TRowToFetch& row, const TAcceptedList& accepted = {})
    {
        TFileFetcher fetcher(
            {Server.BaseUrl(), QStringLiteral("cliente")}, Staging, accepted, TUpdateLimits(),
            [] { return false; }, Screen);
        return fetcher.Fetch(row);
    }

    // List names use backslashes; the staged paths checked below use '/'.
    const QString Name = QStringLiteral("sub\\Diz01.dll");
};

TEST_F(FileFetcherTest, StagesTheCheckedFileWithThePublishedTime)
{
    // The expected digest is the MD5 of the published content, so the check passes.
    const std::optional<TStagedFile> staged = Fetch({Name, 1, February, Md5Of("dizionario")});
    ASSERT_TRUE(staged.has_value());
    EXPECT_EQ(staged->Output, Staging.Decompressed + QStringLiteral("/sub/Diz01.dll"));
    EXPECT_EQ(staged->Compressed, Staging.Compressed + QStringLiteral("/sub/Diz01.dll.gzip"));
    QFile output(staged->Output);
    ASSERT_TRUE(output.open(QIODevice::ReadOnly));
    EXPECT_EQ(output.readAll(), QByteArray("dizionario"));
    // Allows a hundredth of a second, for the resolution of file times.
    EXPECT_NEAR(PlatformGetFileLastWriteTime(staged->Output), February, OneSecond / 100);
    // What the install will hold the staged file to.
    const TCheckedContent read = CheckedContentOf(staged->Output);
    EXPECT_EQ(staged->Content.Size, read.Size);
    EXPECT_EQ(QString::fromLatin1(staged->Content.Md5Hex), Md5Of("dizionario"));
    EXPECT_EQ(staged->Content.Crc32, read.Crc32);
    EXPECT_TRUE(Screen.Shown.isEmpty());
    EXPECT_TRUE(Trace.Contains(QStringLiteral("  MD5 ok")));
}

TEST_F(FileFetcherTest, ARefusedRowStagesNothingAndSaysWhy)
{
    // Signed, but with no files vouched for, so every row falls outside the signature.
    const TAcceptedList signedWithoutIt{true, {}};
    const struct
    {
        const char* Case;
        TRowToFetch Row;
        TAcceptedList Accepted;
        QString Message;
    } cases[] = {
        {"other digest",
         {Name, 1, February, Md5Of("altro")},
         {},
         QStringLiteral("Errore nel controllo MD5 di \"sub\\Diz01.dll\". Il file ricevuto non è "
                        "lo stesso di quello inviato. ")},
        {"name leaving the folder",
         {QStringLiteral("..\\fuori.dll"), 1, February, QString()},
         {},
         QStringLiteral("Il file \"..\\fuori.dll\" dell'elenco è stato rifiutato: il suo nome "
                        "porta fuori dalla cartella del programma.")},
        {"not in the signature",
         {Name, 1, February, QString()},
         signedWithoutIt,
         QStringLiteral("Il file \"sub\\Diz01.dll\" dell'elenco non è compreso nella firma.")},
    };
    for (const auto& c : cases) {
        Screen.Shown.clear();
        Screen.Logged.clear();
        EXPECT_FALSE(Fetch(c.Row, c.Accepted).has_value()) << c.Case;
        EXPECT_TRUE(Screen.Shown.contains(c.Message)) << c.Case;
        EXPECT_TRUE(Screen.Logged.contains(c.Message)) << c.Case;
        // No case may leave a decompressed file behind.
        EXPECT_FALSE(QFile::exists(Staging.Decompressed + QStringLiteral("/sub/Diz01.dll")))
            << c.Case;
    }
}

class StagedInstallTest : public TWorkflowTest
{
};

TEST_F(StagedInstallTest, CopiesTheStagedTreeIntoServerDirKeepingItsSubFolders)
{
    // Writing directly under UPD1 stages the files without any fetch.
    Folder.WriteFile(QStringLiteral("tmp/Palvorex/Covastro/UPD1/uno.dll"), "uno");
    Folder.WriteFile(QStringLiteral("tmp/Palvorex/Covastro/UPD1/sub/due.dll"), "due");
    InstalledFile(QStringLiteral("uno.dll"), "vecchio", January);
    TStagedInstall install(Staging, ServerDir, Screen);
    // FetchedFiles reads the digests from the staged copies, so the install's checks pass.
    ASSERT_TRUE(install.InstallStagedFiles(
        FetchedFiles(Staging, {QStringLiteral("uno.dll"), QStringLiteral("sub\\due.dll")})));
    EXPECT_EQ(InstalledContent(QStringLiteral("uno.dll")), QByteArray("uno"));
    EXPECT_EQ(InstalledContent(QStringLiteral("sub/due.dll")), QByteArray("due"));
    install.TraceInstalledFiles();
    // The trace line is "0> " followed by the full installed path and a space.
    EXPECT_TRUE(Trace.Contains(QStringLiteral("0> ") + ServerDir + QStringLiteral("uno.dll ")));
    EXPECT_TRUE(Screen.Shown.isEmpty());
}

TEST_F(StagedInstallTest, ACopyThatFailsNamesServerDir)
{
    Folder.WriteFile(QStringLiteral("tmp/Palvorex/Covastro/UPD1/uno.dll"), "uno");
    // A file where ServerDir should be: nothing can be copied into it.
    const QString notAFolder = Folder.WriteFile(QStringLiteral("srv/file"), "x") + QLatin1Char('/');
    TStagedInstall install(Staging, notAFolder, Screen);
    EXPECT_FALSE(install.InstallStagedFiles(FetchedFiles(Staging, {QStringLiteral("uno.dll")})));
    // Exactly two lines: a general one naming the destination, then one with the file, the step
    // and the system error text.
    EXPECT_EQ(Screen.Shown,
              (QStringList{QStringLiteral("Errore durante la copia dell'aggiornamento su \"") +
                               notAFolder + QLatin1Char('"'),
                           QStringLiteral("Installazione non riuscita: ") + notAFolder +
                               QStringLiteral("uno.dll: creazione: ") +
                               QString::fromLocal8Bit(strerror(ENOTDIR))}));
    // Every shown line is also logged, in the same order.
    EXPECT_EQ(Screen.Logged, Screen.Shown);
}

TEST_F(StagedInstallTest, AStagedFileThatIsGoneFailsTheInstallInsteadOfBeingLeftOut)
{
    // due.dll is listed but never staged, so its fetched content is empty and its staged file
    // cannot be read.
    Folder.WriteFile(QStringLiteral("tmp/Palvorex/Covastro/UPD1/uno.dll"), "uno");
    InstalledFile(QStringLiteral("uno.dll"), "vecchio", January);
    InstalledFile(QStringLiteral("due.dll"), "vecchio", January);
    const QStringList before = ServerDirSnapshot();
    TStagedInstall install(Staging, ServerDir, Screen);
    EXPECT_FALSE(install.InstallStagedFiles(
        FetchedFiles(Staging, {QStringLiteral("uno.dll"), QStringLiteral("due.dll")})));
    // uno.dll is unchanged too, although it was staged and listed first: a failed install leaves
    // ServerDir exactly as it was.
    EXPECT_EQ(ServerDirSnapshot(), before);
    EXPECT_TRUE(Screen.Logged.contains(QStringLiteral("Installazione non riuscita: ") + ServerDir +
                                       QStringLiteral("due.dll: file preparato non leggibile")));
}

class RunRowsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        List.SetFieldDefs(UpdateRowFieldDefs());
        // A.dll and a.DLL differ only in case, and are appended in the order b, A, c, a.
        for (const char* name : {"b.dll", "A.dll", "c.dll", "a.DLL"}) {
            List.Append();
            List.SetValue(UpdateRow::NomeFile, QString::fromLatin1(name));
            List.SetValue(UpdateRow::Stato, UpdateState::Nuovo);
            List.SetValue(UpdateRow::DataNew, February);
            List.Post();
        }
    }
    QString ListNameAtCurrent() const { return List.Text(UpdateRow::NomeFile); }

    TTraceCapture Trace;
    TMemTable List;
    TRunRows Rows{List};
};

TEST_F(RunRowsTest, FollowsTheListByNameAsLocateDoesEvenAfterTheListIsSorted)
{
    Rows.TakeAll();
    ASSERT_TRUE(Rows.FollowInList(QStringLiteral("c.DLL")));
    // c.dll is the third row appended, at RecNo 2, found through the name "c.DLL".
    EXPECT_EQ(List.RecNo(), 2);
    // Without regard to case, and the first of equal names.
    ASSERT_TRUE(Rows.FollowInList(QStringLiteral("a.dll")));
    // Both A.dll and a.DLL match; A.dll, appended first, wins.
    EXPECT_EQ(ListNameAtCurrent(), QStringLiteral("A.dll"));
    // The grid sorts the list under the run.
    List.SortOnFields(UpdateRow::NomeFile, true);
    ASSERT_TRUE(Rows.FollowInList(QStringLiteral("b.dll")));
    EXPECT_EQ(ListNameAtCurrent(), QStringLiteral("b.dll"));
    // A name with no row gives false.
    EXPECT_FALSE(Rows.FollowInList(QStringLiteral("d.dll")));
}

TEST_F(RunRowsTest, MarksTheCurrentRowDoneInTheCopyAndInTheList)
{
    Rows.TakeAll();
    Rows.Next(); // A.dll
    ASSERT_TRUE(Rows.IsCurrentToFetch());
    // Marking done changes the run's copy, so the row is no longer to fetch. It also changes the
    // list row: its state becomes "Nuovo, fatto" and DataOld takes the DataNew time (February).
    Rows.MarkCurrentDone();
    EXPECT_FALSE(Rows.IsCurrentToFetch());
    EXPECT_TRUE(Trace.Contains(QStringLiteral("  già fatto, salto.")));
    ASSERT_TRUE(List.Locate(UpdateRow::NomeFile, QStringLiteral("A.dll")));
    EXPECT_EQ(List.Text(UpdateRow::Stato), QStringLiteral("Nuovo, fatto"));
    EXPECT_EQ(List.Number(UpdateRow::DataOld), February);
}
