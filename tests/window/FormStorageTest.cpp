/*
 * Tests how the main window's placement is saved and restored. PlacementOnScreen is checked as a
 * pure function against a table of stored rectangles and two screens. The fixture tests build real
 * windows through CreateForm, read or write the TFormCovastroPalvorex/ settings group directly,
 * and check the reopened geometry, show state and log-panel height. The last test puts
 * TEstensioneJvFormStorage on a bare widget and checks that it chains an earlier save handler and
 * traces, rather than passes on, that handler's exception.
 */
#include "window/FormStorage.h"
#include "window/FormFixture.h"

#include <QApplication>
#include <QScreen>
#include <QSettings>
#include <QSplitter>

#include <stdexcept>

#include <gtest/gtest.h>

namespace {

// The primary screen's usable area, which the window-level tests compare against.
QRect ScreenArea()
{
    return QGuiApplication::primaryScreen()->availableGeometry();
}

// Values come back as text, so numbers are compared as strings such as "150".
QString Stored(const QString& name)
{
    const std::unique_ptr<QSettings> settings = AppRegistryStorage();
    return settings->value(QStringLiteral("TFormCovastroPalvorex/") + name).toString();
}

// Writes raw values under the window's group, standing in for a hand-edited or damaged store.
void Store(const QList<std::pair<QString, QVariant>>& values)
{
    const std::unique_ptr<QSettings> settings = AppRegistryStorage();
    for (const auto& [name, value] : values)
        settings->setValue(QStringLiteral("TFormCovastroPalvorex/") + name, value);
}

} // namespace

TEST(PlacementOnScreen, KeepsReachableGeometryAndMovesOrShrinksTheRest)
{
    const QRect screen(0, 0, 1920, 1080);
    const QRect second(1920, 0, 1280, 1024);
    // The design size 624x443 centred on the 1920x1080 screen: (1920-624)/2 = 648 and (1080-443)/2
    // = 318 after rounding down.
    const QRect fallback(648, 318, 624, 443);
    // A rectangle with any reachable part stays as it is; one out of reach keeps its size and is
    // centred, e.g. 800x600 moves to ((1920-800)/2, (1080-600)/2) = (560, 240); one bigger than
    // the screen shrinks to it; an empty, negative, tiny or absurd one takes the fallback.
    const struct
    {
        const char* Case;
        QRect Stored;
        QRect Expected;
    } cases[] = {
        {"on the screen", QRect(100, 80, 800, 600), QRect(100, 80, 800, 600)},
        {"on the second screen", QRect(2000, 100, 800, 600), QRect(2000, 100, 800, 600)},
        {"partly off the right edge", QRect(1700, 100, 800, 600), QRect(1700, 100, 800, 600)},
        {"nothing stored", QRect(), fallback},
        {"far away", QRect(-5000, -5000, 800, 600), QRect(560, 240, 800, 600)},
        {"title above the screen", QRect(100, -300, 800, 600), QRect(560, 240, 800, 600)},
        {"negative size", QRect(100, 100, -50, -50), fallback},
        {"absurdly large", QRect(0, 0, 100000, 100000), fallback},
        {"larger than the screen", QRect(0, 0, 2500, 1500), QRect(0, 0, 1920, 1080)},
        {"tiny", QRect(10, 10, 5, 5), fallback},
    };
    for (const auto& c : cases) {
        // The case name labels any failing row.
        EXPECT_EQ(PlacementOnScreen(c.Stored, fallback, {screen, second}), c.Expected) << c.Case;
    }
}

class FormPlacementTest : public TFormTest
{
};

// Settings live in the fresh test folder, so nothing is stored and the window opens at its design
// size in the middle of the usable area.
TEST_F(FormPlacementTest, FirstStartOpensCentredAtTheDesignSize)
{
    const auto form = CreateForm();
    EXPECT_EQ(form->size(), QSize(624, 443));
    EXPECT_EQ(form->geometry().center(), ScreenArea().center());
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Covastro Palvorex"));
}

// The inner scope closes and destroys the first window, so its placement is fully saved before the
// stored values are read.
TEST_F(FormPlacementTest, SizePositionAndLogPanelHeightComeBack)
{
    {
        const auto form = CreateForm();
        form->setGeometry(40, 50, 700, 500);
        form->show();
        form->SetPanelDiSottoHeight(150);
        // Lets pending events run so the geometry and panel height are in effect before they are
        // read.
        QCoreApplication::processEvents();
        ASSERT_EQ(form->PanelDiSottoHeight(), 150);
        form->close();
    }
    EXPECT_EQ(Stored(QStringLiteral("PanelDiSotto.Height")), QStringLiteral("150"));
    // 1 is what a normally shown window stores; a maximised one stores 3, as a later test checks.
    EXPECT_EQ(Stored(QStringLiteral("ShowCmd")), QStringLiteral("1"));
    EXPECT_EQ(Stored(QStringLiteral("Flags")), QStringLiteral("0"));
    const auto form = CreateForm();
    form->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(form->geometry(), QRect(40, 50, 700, 500));
    EXPECT_EQ(form->PanelDiSottoHeight(), 150);
}

TEST_F(FormPlacementTest, AWindowSavedMinimisedOrHiddenReopensNormal)
{
    // 0 is tried as a hidden window and 2 as a minimised one.
    for (const int showCmd : {0, 2}) {
        {
            const auto form = CreateForm();
            form->show();
            if (showCmd == 2)
                form->setWindowState(Qt::WindowMinimized);
            else
                form->hide();
            // Saved directly, since these windows are never closed.
            form->FormStorage->SaveFormPlacement();
        }
        EXPECT_EQ(Stored(QStringLiteral("ShowCmd")), QStringLiteral("1")) << showCmd;
        // Even a value written by hand does not open it minimised.
        Store({{QStringLiteral("ShowCmd"), showCmd}});
        const auto form = CreateForm();
        form->show();
        QCoreApplication::processEvents();
        EXPECT_FALSE(form->isMinimized()) << showCmd;
        EXPECT_TRUE(form->isVisible()) << showCmd;
    }
}

TEST_F(FormPlacementTest, AMaximisedWindowReopensMaximised)
{
    {
        const auto form = CreateForm();
        form->showMaximized();
        QCoreApplication::processEvents();
        form->close();
    }
    EXPECT_EQ(Stored(QStringLiteral("ShowCmd")), QStringLiteral("3"));
    const auto form = CreateForm();
    // Checked before show: the maximised state is already set once the window is created.
    EXPECT_TRUE(form->windowState().testFlag(Qt::WindowMaximized));
}

TEST_F(FormPlacementTest, OffScreenOrAbsurdGeometryOpensVisibleOnTheScreen)
{
    // Each entry overwrites part of a valid 10,10 640x480 baseline, so one bad field is tested at
    // a time; "molto" is a width that is not a number.
    const QList<QList<std::pair<QString, QVariant>>> stores = {
        {{QStringLiteral("Left"), -30000}, {QStringLiteral("Top"), -30000}},
        {{QStringLiteral("Left"), 50000}, {QStringLiteral("Top"), 50}},
        {{QStringLiteral("Width"), 900000}, {QStringLiteral("Height"), -7}},
        {{QStringLiteral("Width"), QStringLiteral("molto")}},
    };
    for (const auto& values : stores) {
        Store({{QStringLiteral("Left"), 10},
               {QStringLiteral("Top"), 10},
               {QStringLiteral("Width"), 640},
               {QStringLiteral("Height"), 480}});
        Store(values);
        const auto form = CreateForm();
        form->show();
        QCoreApplication::processEvents();
        EXPECT_TRUE(ScreenArea().contains(form->geometry()))
            << values.first().first.toStdString() << " " << form->geometry().x() << ","
            << form->geometry().y() << " " << form->width() << "x" << form->height();
    }
}

// The earlier handler throws; the test expects it called once, its message traced, and a normal,
// unflagged state stored even though the window was minimised.
TEST_F(FormPlacementTest, TheExtensionCallsTheEarlierSaveHandlerAndSurvivesItsError)
{
    QWidget window;
    auto* storage = new TFormStorage(&window, QStringLiteral("TFormCovastroPalvorex/"));
    int earlierCalls = 0;
    storage->OnAfterSavePlacement = [&] {
        ++earlierCalls;
        throw std::runtime_error("registro non scrivibile");
    };
    new TEstensioneJvFormStorage(storage);
    window.show();
    window.setWindowState(Qt::WindowMinimized);
    storage->SaveFormPlacement();
    EXPECT_EQ(earlierCalls, 1);
    EXPECT_TRUE(Trace.Contains(QStringLiteral(
        "*** TEstensioneJvFormStorage  Old_AfterSavePlacement:registro non scrivibile")));
    EXPECT_EQ(Stored(QStringLiteral("ShowCmd")), QStringLiteral("1"));
    EXPECT_EQ(Stored(QStringLiteral("Flags")), QStringLiteral("0"));
}
