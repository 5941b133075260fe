/*
 * Saves a window's normal geometry, its show state and any registered integer values under a
 * per-window group of the user's settings. Restoring puts them back after checking that the window
 * lands where it can be reached. RestoreFormPlacement passes the stored rectangle, a fallback and
 * the available area of every screen on the window's virtual desktop to PlacementOnScreen. It then
 * applies the maximised state and hands each stored value to its Write callback.
 * TEstensioneJvFormStorage chains into OnAfterSavePlacement and, after each save, stores a hidden
 * or minimised state as normal. Each method opens its own settings object and lets it go at the
 * end of its scope.
 */
#include "window/FormStorage.h"

#include "base/DebugTrace.h"

#include <QScreen>
#include <QSettings>
#include <QWidget>

#include <exception>

namespace {

// Windows show commands, as the stored "ShowCmd" holds them.
constexpr int ShowCmdHide = 0;
constexpr int ShowCmdNormal = 1;
constexpr int ShowCmdMinimized = 2;
constexpr int ShowCmdMaximized = 3;

// A stored side below 100 or above 20000 makes the stored rectangle count as unusable.
constexpr int MinimumSide = 100;
constexpr int AbsurdSide = 20000;
// How much of the window must lie on a screen for the user to grab it.
constexpr int VisibleWidth = 100;
constexpr int VisibleHeight = 30;

bool SaneSize(const QSize& size)
{
    return size.width() >= MinimumSide && size.height() >= MinimumSide &&
           size.width() <= AbsurdSide && size.height() <= AbsurdSide;
}

bool ReachableOn(const QRect& rect, const QRect& screen)
{
    // An 800×600 window at x 1900 on a 1920-wide screen at x 0 shares only 20 pixels of width,
    // less than 100, so it is not reachable. For windows smaller than the limits, their own size
    // is the requirement. The top edge must also be on or below the screen's top.
    const QRect common = rect.intersected(screen);
    return common.width() >= qMin(VisibleWidth, rect.width()) &&
           common.height() >= qMin(VisibleHeight, rect.height()) && rect.top() >= screen.top();
}

QRect ShrunkOnto(QRect rect, const QRect& screen)
{
    // The size is clipped to the screen first, and the rectangle is centred only if it still
    // sticks out. A 2000×1200 rectangle on a 1920×1040 screen becomes 1920×1040; if its corner
    // then lies off the screen, it is centred.
    rect.setSize(rect.size().boundedTo(screen.size()));
    if (!screen.contains(rect))
        rect.moveCenter(screen.center());
    return rect;
}

int ShowCmdOf(const QWidget* form)
{
    if (form->isMinimized())
        return ShowCmdMinimized;
    if (form->isMaximized())
        return ShowCmdMaximized;
    return form->isVisible() ? ShowCmdNormal : ShowCmdHide;
}

} // namespace

std::unique_ptr<QSettings> AppRegistryStorage()
{
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                       QStringLiteral("Palvorex"), QStringLiteral("Base"));
}

QRect PlacementOnScreen(const QRect& stored, const QRect& fallback, const QList<QRect>& screens)
{
    // With no screens there is nothing to clip against, so only the size check applies.
    if (screens.isEmpty())
        return SaneSize(stored.size()) ? stored : fallback;
    if (SaneSize(stored.size())) {
        for (const QRect& screen : screens) {
            if (ReachableOn(stored, screen))
                return stored.size().width() <= screen.width() &&
                               stored.size().height() <= screen.height()
                           ? stored
                           : ShrunkOnto(stored, screen);
        }
        // If no screen can reach it, the stored rectangle is moved onto the first screen in the
        // list.
        return ShrunkOnto(stored, screens.first());
    }
    return ShrunkOnto(fallback, screens.first());
}

TFormStorage::TFormStorage(QWidget* form, const QString& storagePath)
    : QObject(form), FForm(form), FStoragePath(storagePath)
{
    setObjectName(QStringLiteral("FormStorage"));
}

void TFormStorage::SaveFormPlacement()
{
    if (!Active)
        return;
    {
        const std::unique_ptr<QSettings> settings = AppRegistryStorage();
        settings->beginGroup(FStoragePath);
        // Falls back to the current geometry when normalGeometry is not valid.
        const QRect normal =
            FForm->normalGeometry().isValid() ? FForm->normalGeometry() : FForm->geometry();
        settings->setValue(QStringLiteral("Left"), normal.x());
        settings->setValue(QStringLiteral("Top"), normal.y());
        settings->setValue(QStringLiteral("Width"), normal.width());
        settings->setValue(QStringLiteral("Height"), normal.height());
        settings->setValue(QStringLiteral("ShowCmd"), ShowCmdOf(FForm));
        for (const TStoredValue& value : FStoredValues)
            settings->setValue(value.Name, value.Read());
    }
    if (OnAfterSavePlacement)
        OnAfterSavePlacement();
}

void TFormStorage::RestoreFormPlacement(const QRect& fallback)
{
    if (!Active)
        return;
    const std::unique_ptr<QSettings> settings = AppRegistryStorage();
    settings->beginGroup(FStoragePath);
    QRect stored;
    // If Width is absent, stored stays a null rectangle; its size fails SaneSize, so the fallback
    // is used.
    if (settings->contains(QStringLiteral("Width"))) {
        stored = QRect(settings->value(QStringLiteral("Left")).toInt(),
                       settings->value(QStringLiteral("Top")).toInt(),
                       settings->value(QStringLiteral("Width")).toInt(),
                       settings->value(QStringLiteral("Height")).toInt());
    }
    QList<QRect> screens;
    // When the window has no screen, the list stays empty and PlacementOnScreen does no screen
    // checks.
    const QScreen* primary = FForm->screen();
    if (primary != nullptr) {
        for (const QScreen* screen : primary->virtualSiblings())
            screens << screen->availableGeometry();
    }
    FForm->setGeometry(PlacementOnScreen(stored, fallback, screens));
    // Whatever was stored, the window opens normal or maximised, never hidden or minimised.
    if (settings->value(QStringLiteral("ShowCmd"), ShowCmdNormal).toInt() == ShowCmdMaximized)
        FForm->setWindowState(Qt::WindowMaximized);
    for (const TStoredValue& value : FStoredValues) {
        bool ok = false;
        // A missing or non-numeric value fails the conversion, so Write is skipped and the current
        // value stays.
        const int number = settings->value(value.Name).toInt(&ok);
        if (ok)
            value.Write(number);
    }
}

TEstensioneJvFormStorage::TEstensioneJvFormStorage(TFormStorage* storage)
    : QObject(storage), FStorage(storage)
{
    setObjectName(QStringLiteral("FormStorage_TEstensioneJvFormStorage"));
    // The hook already set on the storage is kept and run first, so hooks installed earlier still
    // fire. FRegistryStorage is read once here, so later changes to UsesRegistryStorage are not
    // seen.
    Old_AfterSavePlacement = storage->OnAfterSavePlacement;
    FRegistryStorage = storage->UsesRegistryStorage;
    storage->OnAfterSavePlacement = [this] { AfterSavePlacement(); };
}

void TEstensioneJvFormStorage::AfterSavePlacement()
{
    const QString className = QString::fromLatin1(metaObject()->className());
    if (Old_AfterSavePlacement) {
        // An exception from the earlier hook is only traced, so the rewrite below still happens.
        try {
            Old_AfterSavePlacement();
        } catch (const std::exception& e) {
            DebugTrace(QStringLiteral("*** ") + className +
                       QStringLiteral("  Old_AfterSavePlacement:") +
                       QString::fromLocal8Bit(e.what()));
        }
    }
    // Active is checked at each save, unlike the registry flag fixed at construction.
    if (!FRegistryStorage || !FStorage->Active)
        return;
    try {
        RewriteStoredState();
    } catch (const std::exception& e) {
        DebugTrace(QStringLiteral("*** ") + className + QLatin1Char(' ') +
                   QString::fromLocal8Bit(e.what()));
    }
}

void TEstensioneJvFormStorage::RewriteStoredState()
{
    const std::unique_ptr<QSettings> settings = AppRegistryStorage();
    settings->beginGroup(FStorage->StoragePath());
    // Flags defaults to 0, and both values are written back as text. A saved ShowCmd of 2
    // (minimised) becomes "1", while 3 (maximised) stays 3.
    const int flags = settings->value(QStringLiteral("Flags"), 0).toInt();
    settings->setValue(QStringLiteral("Flags"), QString::number(flags));
    int showCmd = settings->value(QStringLiteral("ShowCmd"), ShowCmdNormal).toInt();
    if (showCmd == ShowCmdHide || showCmd == ShowCmdMinimized)
        showCmd = ShowCmdNormal;
    settings->setValue(QStringLiteral("ShowCmd"), QString::number(showCmd));
}
