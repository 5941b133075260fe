/*
 * Chains an action's execute handler behind Execute, which keeps a running-executions counter,
 * disables the action while the previous handler runs, and can show a busy cursor. On its first
 * run it can also filter the owning window's Close events, refusing them while the counter is
 * non-zero. The extension is a child of the action, and the lambda installed in Attach calls back
 * into it.
 */
#include "ui/EstensioneAction.h"

#include "base/BusyCursor.h"
#include "base/DebugTrace.h"
#include "base/TempoImpiegato.h"
#include "base/Translate.h"
#include "platform/Session.h"
#include "ui/FindOwnerForm.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QWidget>

#include <exception>

namespace {

const QLatin1String NomeClasse("TEstensioneAction");

bool ShuttingDown()
{
    return QCoreApplication::closingDown();
}

} // namespace

TEstensioneAction::TEstensioneAction(QAction* aAction, TSetactModalita aModalita)
    : QObject(aAction), Modalita(aModalita)
{
    // A duplicate is found by name only; this object is then left unnamed and unattached, so it
    // never hooks the action.
    if (aAction->findChild<TEstensioneAction*>(NomePer(aAction), Qt::FindDirectChildrenOnly)) {
        DebugTrace(QStringLiteral("> ") + NomeClasse + QStringLiteral(" già creato per ") +
                   aAction->objectName());
        return;
    }
    // Outside an interactive session nothing is hooked and the object stays unnamed.
    if (!IsInteractiveSession())
        return;
    setObjectName(NomePer(aAction));
    Attach(aAction);
    DebugTrace(QStringLiteral("> ") + NomeClasse + QStringLiteral(" attivato per ") +
               aAction->objectName());
}

TEstensioneAction::~TEstensioneAction()
{
    if (!fFormContenitore)
        return;
    if (fEventoExecuteGestito && fAction)
        SetOnExecute(fAction, OldOnExecute);
    if (fEventoCloseQueryGestito)
        fFormContenitore->removeEventFilter(this);
}

QString TEstensioneAction::NomePer(const QAction* action)
{
    return action->objectName() + QStringLiteral("_TEstensioneAction");
}

void TEstensioneAction::Attach(QAction* action)
{
    fAction = action;
    fFormContenitore = FindOwnerForm(action);
    // The previous handler must be read before it is replaced, or Execute would end up calling
    // itself.
    OldOnExecute = OnExecute(action);
    SetOnExecute(action, [this](QAction* sender) { Execute(sender); });
    fEventoExecuteGestito = true;
}

QString TEstensioneAction::DisplayName() const
{
    if (!fFormContenitore)
        return fAction->objectName();
    return QString::fromLatin1(fFormContenitore->metaObject()->className()) + QLatin1Char('.') +
           fAction->objectName();
}

void TEstensioneAction::GuardClose()
{
    // The filter goes on lazily at the first execution, and at most once, only when
    // opzactNonChiudere is set and an owning window was found.
    if (!Modalita.testFlag(opzactNonChiudere) || !fFormContenitore || fEventoCloseQueryGestito)
        return;
    fFormContenitore->installEventFilter(this);
    fEventoCloseQueryGestito = true;
}

void TEstensioneAction::Execute(QAction* sender)
{
    const TDateTime start = Now();
    // Counted first, because processEvents below can deliver another trigger; a nested run then
    // raises the count to 2 and the window stays guarded until both finish.
    ++fElaborazioneInCorso;
    GuardClose();
    const bool hourGlass = Modalita.testFlag(opzactScreenHourGlass);
    if (hourGlass)
        BusyCursorBegin();
    bool wasEnabled = true;
    const QString name = DisplayName();
    // While the application closes down, no trace is written and the action is not disabled, so
    // wasEnabled stays true.
    if (!ShuttingDown()) {
        DebugTrace(QStringLiteral("> ") + name + QStringLiteral(" - inizio"));
        wasEnabled = fAction->isEnabled();
        fAction->setEnabled(false);
        // Lets the disabled button be painted before the work starts.
        QCoreApplication::processEvents();
    }
    // A handler that throws must not leave the action disabled, the cursor busy and the
    // window unable to close: the closing steps run on the way out too.
    struct TClosing
    {
        TEstensioneAction* Self;
        bool HourGlass;
        bool WasEnabled;
        ~TClosing()
        {
            // Enabled is restored here only when an exception is unwinding; the normal path
            // restores it below. With opzactSoloInizio it stays disabled either way, while the
            // cursor and the counter are always undone.
            if (std::uncaught_exceptions() > 0 && Self->fAction &&
                !Self->Modalita.testFlag(opzactSoloInizio))
                Self->fAction->setEnabled(WasEnabled);
            if (HourGlass)
                BusyCursorEnd();
            --Self->fElaborazioneInCorso;
        }
    } closing{this, hourGlass, wasEnabled};
    // The last execution time is stamped only when the previous handler returns normally.
    if (!ShuttingDown() && OldOnExecute) {
        OldOnExecute(sender);
        FLastExecution = Now();
    }
    // fAction is a QPointer, so an action destroyed by its own handler is skipped.
    if (!ShuttingDown() && !Modalita.testFlag(opzactSoloInizio) && fAction) {
        fAction->setEnabled(wasEnabled);
        DebugTrace(QStringLiteral("> ") + name + QStringLiteral(" - fine - ") +
                   TempoImpiegato(QStringLiteral(N_("Tempo impiegato: ")), start));
    }
}

bool TEstensioneAction::FormCloseQuery()
{
    DebugTrace(QStringLiteral("> Qualcuno cerca di chiudere la form \"") +
               QString::fromLatin1(fFormContenitore->metaObject()->className()) + QLatin1Char('"'));
    if (!ElaborazioneInCorso())
        return true;
    DebugTrace(QStringLiteral("...però c'è una elaborazione in corso (") + objectName() +
               QStringLiteral(") quindi non si deve chiudere."));
    return false;
}

bool TEstensioneAction::eventFilter(QObject* watched, QEvent* event)
{
    // Only a close that is still accepted is examined; ignoring it and returning true stops the
    // window from closing.
    if (watched == fFormContenitore && event->type() == QEvent::Close && event->isAccepted() &&
        !FormCloseQuery()) {
        event->ignore();
        return true;
    }
    return QObject::eventFilter(watched, event);
}
