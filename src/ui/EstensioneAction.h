// Guards a window action while its handler runs: disabled, counted, traced, optionally busy.
#pragma once

#include "base/DateTime.h"
#include "ui/ActionExecute.h"

#include <QFlags>
#include <QObject>
#include <QPointer>

class QAction;
class QWidget;

enum TactModalita : unsigned
{
    // After the handler the action stays disabled and no end trace is written.
    opzactSoloInizio = 0x1,
    // Kept for the family's other programs; no effect here.
    opzactDisattivaTutte = 0x2,
    // The owning window refuses to close while an execution runs.
    opzactNonChiudere = 0x4,
    opzactScreenHourGlass = 0x8,
};
Q_DECLARE_FLAGS(TSetactModalita, TactModalita)
Q_DECLARE_OPERATORS_FOR_FLAGS(TSetactModalita)

class TEstensioneAction : public QObject
{
    Q_OBJECT

public:
    // Owned by the action. A second extension for the same action, or one made where nobody
    // can see the window, stays inert.
    TEstensioneAction(QAction* aAction, TSetactModalita aModalita = {});
    ~TEstensioneAction() override;

    static QString NomePer(const QAction* action);

    QAction* Action() const { return fAction; }
    bool ElaborazioneInCorso() const { return fElaborazioneInCorso != 0; }
    TDateTime LastExecution() const { return FLastExecution; }
    int ExecutionsInProgress() const { return fElaborazioneInCorso; }

    TSetactModalita Modalita;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Attach(QAction* action);
    void Execute(QAction* sender);
    void GuardClose();
    QString DisplayName() const;
    bool FormCloseQuery();

    QPointer<QAction> fAction;
    bool fEventoExecuteGestito = false;
    bool fEventoCloseQueryGestito = false;
    QPointer<QWidget> fFormContenitore;
    int fElaborazioneInCorso = 0;
    TDateTime FLastExecution = 0;
    TOnExecute OldOnExecute;
};
