/*
 * Checks TEstensioneAction, which wraps the execute handler of a QAction, and checks
 * FindOwnerForm. Each test builds TFinestraConAzione, sets a handler with SetOnExecute, creates a
 * guard over the action and then triggers it. It reads the action's enabled state, the guard's
 * running flag, the busy count and the trace lines that TTraceCapture collects, both inside the
 * handler and after it. Some tests call the handler through OnExecute instead of trigger, so a
 * disabled action or a thrown exception reaches the test directly.
 */
#include "ui/EstensioneAction.h"
#include "ui/FindOwnerForm.h"

#include "base/BusyCursor.h"
#include "base/TempoImpiegato.h"
#include "platform/Session.h"
#include "support/TestEnvironment.h"

#include "UiTestPrinters.h"

#include <QAction>
#include <QMainWindow>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// A main window with one action, the way the program's window carries its actions.
struct TFinestraConAzione
{
    // An interactive session is forced here because without one the guard leaves the action
    // unwrapped. The destructor hands the choice back with nullopt, so later tests start from the
    // default.
    TFinestraConAzione()
    {
        SetInteractiveSessionForTesting(true);
        // The action is a child of the window, so the guard can reach the window through its
        // parents. Its object name appears in the guard's name and in every trace line.
        Action = new QAction(QStringLiteral("Elenco file"), &Window);
        Action->setObjectName(QStringLiteral("actElencoFile"));
        Window.addAction(Action);
    }
    ~TFinestraConAzione() { SetInteractiveSessionForTesting(std::nullopt); }

    QMainWindow Window;
    QAction* Action = nullptr;
};

} // namespace

TEST(EstensioneAction, DisablesTheActionWhileItRunsAndTracesStartAndEnd)
{
    TFinestraConAzione f;
    // A fixed clock makes the end trace predictable: the handler advances it 1.5 seconds, and the
    // expected line is built from TempoImpiegato with the same start.
    TScopedClock clock(EncodeDateTime(2024, 3, 5, 9, 0, 0));
    const TDateTime start = Now();
    bool enabledInside = true;
    bool runningInside = false;
    // Captured by reference while still null; the handler reads it only when the action fires,
    // after the guard is assigned below.
    TEstensioneAction* guard = nullptr;
    SetOnExecute(f.Action, [&](QAction* sender) {
        EXPECT_EQ(sender, f.Action);
        enabledInside = f.Action->isEnabled();
        runningInside = guard->ElaborazioneInCorso();
        clock.Advance(1.5 * OneSecond);
    });
    TTraceCapture trace;
    guard = new TEstensioneAction(f.Action);
    f.Action->trigger();

    EXPECT_FALSE(enabledInside);
    EXPECT_TRUE(runningInside);
    EXPECT_TRUE(f.Action->isEnabled());
    EXPECT_FALSE(guard->ElaborazioneInCorso());
    EXPECT_EQ(guard->LastExecution(), Now());
    EXPECT_EQ(guard->objectName(), QStringLiteral("actElencoFile_TEstensioneAction"));
    EXPECT_EQ(trace.Lines(),
              (QStringList{QStringLiteral("> TEstensioneAction attivato per actElencoFile"),
                           QStringLiteral("> QMainWindow.actElencoFile - inizio"),
                           QStringLiteral("> QMainWindow.actElencoFile - fine - ") +
                               TempoImpiegato(QStringLiteral("Tempo impiegato: "), start)}));
}

// The handler is called directly rather than through trigger, after the action has been disabled.
// The guard must leave the action as it found it rather than enable it afterwards.
TEST(EstensioneAction, ActionDisabledBeforeStaysDisabledAfter)
{
    TFinestraConAzione f;
    int runs = 0;
    SetOnExecute(f.Action, [&](QAction*) { ++runs; });
    new TEstensioneAction(f.Action);
    f.Action->setEnabled(false);
    OnExecute(f.Action)(f.Action);
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(f.Action->isEnabled());
}

// The second guard is refused: it gets no name and traces that one exists. Its SoloInizio option,
// which would leave the action disabled, does not apply.
TEST(EstensioneAction, SecondGuardForTheSameActionChangesNothing)
{
    TFinestraConAzione f;
    int runs = 0;
    SetOnExecute(f.Action, [&](QAction*) { ++runs; });
    new TEstensioneAction(f.Action);
    TTraceCapture trace;
    auto* second = new TEstensioneAction(f.Action, opzactSoloInizio);
    EXPECT_TRUE(second->objectName().isEmpty());
    EXPECT_EQ(trace.Lines(),
              QStringList{QStringLiteral("> TEstensioneAction già creato per actElencoFile")});
    f.Action->trigger();
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(f.Action->isEnabled()) << "the options of the refused guard do not apply";
    EXPECT_EQ(trace.Lines().filter(QStringLiteral(" - inizio")).size(), 1);
}

TEST(EstensioneAction, WithoutAnInteractiveSessionTheActionRunsUnwrapped)
{
    TFinestraConAzione f;
    SetInteractiveSessionForTesting(false);
    bool enabledInside = false;
    SetOnExecute(f.Action, [&](QAction*) { enabledInside = f.Action->isEnabled(); });
    TTraceCapture trace;
    auto* guard = new TEstensioneAction(f.Action);
    f.Action->trigger();
    EXPECT_TRUE(enabledInside);
    EXPECT_EQ(guard->Action(), nullptr);
    EXPECT_TRUE(trace.Lines().isEmpty());
}

// BusyInside is counted from busyBefore: with ScreenHourGlass the handler sees one more than
// before, and every case must end back at busyBefore.
TEST(EstensioneAction, OptionsChangeWhatHappensAfterTheHandler)
{
    struct TCase
    {
        const char* Name;
        TSetactModalita Modalita;
        bool EnabledAfter;
        bool EndTraced;
        int BusyInside; // on top of the count before
    };
    const TCase cases[] = {
        {"nessuna", {}, true, true, 0},
        {"SoloInizio", opzactSoloInizio, false, false, 0},
        {"ScreenHourGlass", opzactScreenHourGlass, true, true, 1},
        {"DisattivaTutte", opzactDisattivaTutte, true, true, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TFinestraConAzione f;
        const int busyBefore = BusyCount();
        int busyInside = -1;
        SetOnExecute(f.Action, [&](QAction*) { busyInside = BusyCount() - busyBefore; });
        new TEstensioneAction(f.Action, c.Modalita);
        TTraceCapture trace;
        f.Action->trigger();
        EXPECT_EQ(f.Action->isEnabled(), c.EnabledAfter);
        EXPECT_EQ(trace.Contains(QStringLiteral(" - fine - ")), c.EndTraced);
        EXPECT_EQ(busyInside, c.BusyInside);
        EXPECT_EQ(BusyCount(), busyBefore);
    }
}

TEST(EstensioneAction, WindowRefusesToCloseWhileTheActionRuns)
{
    TFinestraConAzione f;
    f.Window.show();
    bool closedInside = true;
    SetOnExecute(f.Action, [&](QAction*) { closedInside = f.Window.close(); });
    new TEstensioneAction(f.Action, opzactNonChiudere);
    TTraceCapture trace;
    f.Action->trigger();
    EXPECT_FALSE(closedInside);
    EXPECT_TRUE(
        trace.Contains(QStringLiteral("> Qualcuno cerca di chiudere la form \"QMainWindow\"")));
    EXPECT_TRUE(trace.Contains(QStringLiteral(
        "...però c'è una elaborazione in corso (actElencoFile_TEstensioneAction) quindi non si "
        "deve chiudere.")));
    EXPECT_TRUE(f.Window.isVisible());
    EXPECT_TRUE(f.Window.close());
    EXPECT_FALSE(f.Window.isVisible());
}

TEST(EstensioneAction, HandlerThatThrowsLeavesTheActionUsable)
{
    TFinestraConAzione f;
    f.Window.show();
    const int busyBefore = BusyCount();
    SetOnExecute(f.Action, [](QAction*) { throw std::runtime_error("guasto"); });
    auto* guard = new TEstensioneAction(f.Action, opzactNonChiudere | opzactScreenHourGlass);
    // Called directly, so the exception reaches EXPECT_THROW instead of passing through Qt's
    // signal delivery.
    EXPECT_THROW(OnExecute(f.Action)(f.Action), std::runtime_error);
    EXPECT_TRUE(f.Action->isEnabled());
    EXPECT_FALSE(guard->ElaborazioneInCorso());
    EXPECT_EQ(BusyCount(), busyBefore);
    EXPECT_TRUE(f.Window.close());
}

TEST(EstensioneAction, DestructionGivesTheHandlerBack)
{
    TFinestraConAzione f;
    int runs = 0;
    SetOnExecute(f.Action, [&](QAction*) { ++runs; });
    // After the guard is deleted, the original handler runs alone: it still counts, and no trace
    // appears.
    delete new TEstensioneAction(f.Action);
    TTraceCapture trace;
    f.Action->trigger();
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(trace.Lines().isEmpty());
}

TEST(FindOwnerForm, WalksUpToTheNearestWindow)
{
    QMainWindow window;
    auto* panel = new QWidget(&window);
    auto* action = new QAction(panel);
    QObject loose;
    // The action's parent is the panel and the panel's parent is the window. An object with no
    // window above it, or null, gives nullptr.
    EXPECT_EQ(FindOwnerForm(action), &window);
    EXPECT_EQ(FindOwnerForm(panel), &window);
    EXPECT_EQ(FindOwnerForm(&window), &window);
    EXPECT_EQ(FindOwnerForm(&loose), nullptr);
    EXPECT_EQ(FindOwnerForm(nullptr), nullptr);
}
