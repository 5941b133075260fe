// A program folder, a ServerDir, a publication served on 127.0.0.1 and a recording screen for
// driving the update workflow.
#pragma once

#include "base/MemTable.h"
#include "update/JournaledInstall.h"
#include "update/StagedInstall.h"
#include "update/UpdateScreen.h"
#include "update/UpdateWorkflow.h"

#include "config/ConfigFixture.h"
#include "net/DownloadProgress.h"
#include "net/NetTestSupport.h"
#include "support/TestUpdateServer.h"

#include <QProcessEnvironment>
#include <QStringList>

class TRecordingScreen : public IUpdateScreen
{
public:
    void Show(const QString& text) override { Shown << text; }
    void Log(const QString& text) override { Logged << text; }
    bool AskYesNo(const QString& text) override
    {
        Questions << text;
        return Answer;
    }
    void Warn(const QString& text) override { Warnings << text; }
    void AbilitaAzioni(bool enabled) override { RunActionsEnabled = enabled; }
    void EnableReadAction() override { ReadEnabled = true; }
    void ShowGrid(bool visible) override { GridVisible = visible; }
    void RepaintGrid() override {}
    void SetPublication(const QString& date, const QString& note) override
    {
        PublicationDate = date;
        Note = note;
    }
    void ShowProgress(int, int, const QString& name) override
    {
        if (!name.isEmpty())
            ProgressNames << name;
    }
    void ProcessMessages() override {}
    void ExecuteListAction() override { ++ListActions; }

    bool ShownContains(const QString& fragment) const;

    bool Answer = true;
    QStringList Shown, Logged, Questions, Warnings, ProgressNames;
    std::optional<bool> RunActionsEnabled;
    bool ReadEnabled = false;
    bool GridVisible = false;
    QString PublicationDate, Note;
    int ListActions = 0;
};

// What a fetch's checks find of a staged file, read from the file itself; empty when it is
// missing.
TCheckedContent CheckedContentOf(const QString& path);
// The named published files staged in staging, as the fetch hands them on to the install.
QList<TFetchedFile> FetchedFiles(const TStagingFolders& staging, const QStringList& names);
// Every file below folder, as the install takes them.
QList<TFileToInstall> FilesToInstallBelow(const QString& folder);

// Every report of the download progress hook while it lives: (received, total).
class TProgressRecorder
{
public:
    TProgressRecorder()
    {
        SetDownloadProgressHook(
            [this](qint64 received, qint64 total) { Reports.emplace_back(received, total); });
    }
    ~TProgressRecorder() { SetDownloadProgressHook({}); }
    TProgressRecorder(const TProgressRecorder&) = delete;
    TProgressRecorder& operator=(const TProgressRecorder&) = delete;

    std::vector<std::pair<qint64, qint64>> Reports;
};

class TWorkflowTest : public TConfigTest
{
protected:
    TWorkflowTest();

    // The update server the workflow reads from; the update folder is always "cliente".
    void UseServer(const QString& baseUrl);
    // The program's configuration again, with these lines besides ServerDir and the server.
    void Configure(const QStringList& extraLines);
    // Publishes the vendor folder signed with the key in keyFile, with serial.
    void PublishSigned(const QString& keyFile, quint64 serial);
    // Every file below ServerDir with its time and digest, to tell that nothing changed.
    QStringList ServerDirSnapshot() const;
    // Every monthly log file under the test folder, joined.
    QString MonthlyLogText() const;
    // The environment of this process, with a temporary folder of the test's own: another
    // program's clean-up of the shared one must not reach into a child's staging folders.
    QProcessEnvironment EnvironmentWithOwnTemporaryFolder() const;
    // The window and the log file both got a line holding message.
    void ExpectShownAndLogged(const QString& message) const;
    // A file of the vendor's program folder, with its last-write time.
    void VendorFile(const QString& relative, const QByteArray& content, TDateTime lastWrite);
    // An installed file of ServerDir, with its last-write time.
    void InstalledFile(const QString& relative, const QByteArray& content, TDateTime lastWrite);
    // Publishes the vendor folder under the update folder "cliente".
    void Publish(const QString& note = QStringLiteral("Versione di prova"));
    QString PublicationFile(const QString& relative) const;
    void MakeBackupOfToday();
    QByteArray InstalledContent(const QString& relative) const;
    QStringList States() const; // "name=state" per row of tblElenco

    QString ServerDir;
    QString VendorFolder;
    TTestUpdateServer Server;
    TScopedDirectLoopback Direct;
    TScopedConnected Connected{true};
    TScopedDownloadOptions Quick;
    TMemTable Rows; // the list the window would show
    TRecordingScreen Screen;
    TUpdateWorkflow Workflow{Rows, Screen};
    TStagingFolders Staging;
};
