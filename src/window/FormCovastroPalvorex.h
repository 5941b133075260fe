// The main window of the updater: its working state, its actions and its reports.
#pragma once

#include "update/UpdateScreen.h"
#include "update/UpdateWorkflow.h"
#include "window/WorkingState.h"

#include <QMainWindow>
#include <QVariant>

#include <memory>

class QAction;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QSplitter;
class QToolBar;
class QToolButton;
class TFormStorage;
class TLogFile;
class TRunProgressView;
class TrDBGrid;

// The window's private message that loads the settings once it is up.
inline constexpr int WM_CARICA_IMPOSTAZIONI = 1000 + 40;

// Serves as both the main window and the screen the update workflow reports to. FWorkflow is built
// with this window as its IUpdateScreen, so the workflow's messages, questions, logging and
// progress come back through the overrides below.
class TFormCovastroPalvorex : public QMainWindow, public IUpdateScreen
{
    Q_OBJECT

public:
    explicit TFormCovastroPalvorex(QWidget* parent = nullptr);
    ~TFormCovastroPalvorex() override;

    TLogFile* GetLog();
    void CaricaImpostazioni();

    // IUpdateScreen
    void Show(const QString& text) override;
    void Log(const QString& text) override;
    bool AskYesNo(const QString& text) override;
    void Warn(const QString& text) override;
    void AbilitaAzioni(bool enabled) override;
    void EnableReadAction() override;
    void ShowGrid(bool visible) override;
    void RepaintGrid() override;
    void SetPublication(const QString& date, const QString& note) override;
    void ShowProgress(int done, int total, const QString& name) override;
    void ProcessMessages() override;
    void ExecuteListAction() override;

    // What the window shows; it owns it for the life of the process.
    TWorkingState State;
    TUpdateWorkflow& Workflow() { return FWorkflow; }
    const TUpdateWorkflow& Workflow() const { return FWorkflow; }

    // CreateFolderPanel and CreateToolBar dereference these actions, so they must be set before
    // CreateLayout runs.
    QAction* actLeggiSito = nullptr;
    QAction* actEseguiUpdate = nullptr;
    QAction* actChiudi = nullptr;
    QAction* actEseguiUnFile = nullptr;
    QAction* actEseguiCopiaRiserva = nullptr;
    QAction* actElencoFile = nullptr;
    QAction* actOpenServerDir = nullptr;
    QAction* actOpenLocalDir = nullptr;
    QAction* actSyncRemoteServerDir = nullptr;

    // Filled in by the panel builders that CreateLayout calls, and null until then.
    QLineEdit* edtCartellaAggiornamenti = nullptr;
    QLineEdit* edtDataPubblicazione = nullptr;
    QLineEdit* edtNote = nullptr;
    QLineEdit* edtServerDir = nullptr;
    QLineEdit* edtLocalDir = nullptr;
    TrDBGrid* gridElenco = nullptr;
    QSplitter* Splitter1 = nullptr;
    QWidget* PanelDiSotto = nullptr;
    QListWidget* lbLog = nullptr;
    QToolBar* ToolBar1 = nullptr;
    QToolButton* btnSyncRemotServerDir = nullptr;
    QLabel* lblAvanzamento = nullptr;
    QProgressBar* pbAvanzamento = nullptr;
    TFormStorage* FormStorage = nullptr;

    // CreateLayout uses the setter to give the lower pane its starting height.
    int PanelDiSottoHeight() const;
    void SetPanelDiSottoHeight(int height);

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void CreateActions();
    QAction* CreateAction(const char* name, const QString& caption, const QString& hint, int image);
    void CreateLayout();
    QWidget* CreateHeaderPanel();
    QWidget* CreateGridPanel();
    QWidget* CreateFolderPanel();
    QWidget* CreatePanelDiSotto();
    void CreateToolBar();
    void ConnectActions();
    // The list and sync actions: their hints and handlers.
    void ConnectRemoteActions();
    static void SetHint(QAction* action, const QString& hint);
    void CreatePlacementStorage();
    void CreateProgress();
    void CreateStagingFolders();
    void ApplyStatoColours();

    bool ConfigurationPresent(const QString& configuration);
    bool UpdateFolderDefined(const QString& configuration);
    void LoadRemoteServerDir();

    void actChiudiExecute();
    void OpenFolder(const QString& folder);

    std::unique_ptr<TLogFile> FLog;
    std::unique_ptr<TRunProgressView> FProgress;
    // Members are built in declaration order, so this comes after State and can bind to
    // State.tblElenco. The grid is bound to the same table, so the workflow's rows are what the
    // grid shows. Declaring this above State would hand the workflow a table that is not built
    // yet.
    TUpdateWorkflow FWorkflow{State.tblElenco, *this};
};

// The background of a "Stato" cell: red for new files, orange for files to update, none else.
QVariant StatoBackground(const QString& stato);
