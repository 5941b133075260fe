// One update run: every row to install fetched into the staging folders, then installed all or
// nothing, the tool and scripts started, the list rewritten and a summary given.
#pragma once

#include "base/DateTime.h"
#include "base/MemTable.h"

#include "update/AcceptedList.h"
#include "update/FileFetcher.h"
#include "update/RunRows.h"
#include "update/StagedInstall.h"
#include "update/StagingFolders.h"
#include "update/UpdateOutcome.h"
#include "update/UpdateSettings.h"

class IUpdateScreen;

enum TModoEsecuzione
{
    modoTutti,  // every row to install
    modoSingolo // the current row of the list only
};

// What a run works with, as the read and the settings left it.
struct TRunContext
{
    TUpdateSource Source;
    QString ServerDir; // with its trailing "/", writable and backed up today
    TStagingFolders Staging;
    TAcceptedList Accepted;
    TUpdateLimits Limits;
    TTransferSettings Transfers;
};

class TUpdateRun
{
public:
    // tblElenco is the list the read filled; the run marks its rows as they are done.
    // fermaTutto is the stop request, read between rows and stages.
    TUpdateRun(const TRunContext& context, TModoEsecuzione modoEsecuzione, TMemTable& tblElenco,
               IUpdateScreen& screen, const bool& fermaTutto);

    // From the staging folders to the summary; false when the run ended before the summary.
    bool Execute();
    // After Execute: how far it came, what it installed, why it ended early.
    TRunOutcome Outcome() const;

private:
    bool PrepareStagingFolders();
    void FetchRows(bool& ok);
    void ScaricaUnFile(bool& ok);
    // A row's file staged and checked: kept for the install, its gzip copy logged.
    void Fetched(int recNo, const QString& name, const TStagedFile& staged);
    // Every row of the copy, their downloads running together.
    void FetchAllRows(bool& ok);
    qint64 ExpectedBytes() const;
    std::unique_ptr<TFileFetcher> MakeFetcher(IUpdateScreen& screen) const;
    void CountInstalled(const QString& relative);
    // Rows are marked and counted only once their files are in ServerDir.
    void MarkInstalledRows();
    QList<TFetchedFile> FetchedFiles() const;
    bool StopRequested() const;
    void ShowSummary();
    bool Failed(TUpdateFailure failure);

    TRunContext FContext;
    TModoEsecuzione modoEsecuzione;
    TRunRows FRows;
    IUpdateScreen& FScreen;
    const bool& FFermaTutto;
    TDateTime tStart;
    int contafile = 0; // files installed
    int contadll = 0;  // of these, the dictionary libraries
    struct TFetchedRow
    {
        int RecNo = 0; // in the run's copy of the rows
        TFetchedFile File;
    };
    QList<TFetchedRow> FFetchedRows;
    QStringList FFetchedNames; // installed
    bool FInstalled = false;   // the staged files are in ServerDir
    TUpdateFailure FFailure = TUpdateFailure::None;
};
