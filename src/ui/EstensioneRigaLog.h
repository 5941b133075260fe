// Gives a window's log list its look and its keyboard and mouse behaviour.
#pragma once

#include "log/RigaLog.h"

#include <QObject>

class QKeyEvent;
class QListWidget;
class QWidget;
class TRigaLogDelegate;

class TEstensioneRigaLog : public QObject
{
    Q_OBJECT

public:
    // Owned by the list; only AggiungiRigaListBox creates one.
    explicit TEstensioneRigaLog(QListWidget* lbLog);

    static QString NomePer(const QListWidget* lbLog);
    static TEstensioneRigaLog* TrovaPer(const QListWidget* lbLog);

    QListWidget* FlbLog = nullptr;

    // False when the list keeps a double-click handler of its own and so its own behaviour.
    bool Attiva() const { return FDelegate != nullptr; }
    // Height of "Itgp" in the list's font plus 1 (plus 2 more for "Segoe UI"), scaled.
    static int AltezzaRiga(const QFont& font);

    // Shows the last row at the bottom of the list once the window processes its messages.
    void ScorriInFondo();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static bool HaDoppioClicProprio(const QListWidget* lbLog);
    void Attiva(QListWidget* lbLog);
    bool lbLogKeyDown(const QKeyEvent& key);
    void lbLogDblClick();
    QString RigaSelezionata() const;

    TRigaLogDelegate* FDelegate = nullptr;
    bool FScorrimentoInAttesa = false;
};

// Adds the line to the list named "lbLog" among the window's children.
void AggiungiRigaLog(QWidget* window, const QString& text, SetOfOpzioniRigaLog options);
void AggiungiRigaListBox(QListWidget* lbLog, const QString& text, SetOfOpzioniRigaLog options);
