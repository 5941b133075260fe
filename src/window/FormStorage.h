// A window's size, position, state and chosen panel sizes kept in the user's settings.
#pragma once

#include <QList>
#include <QObject>
#include <QRect>
#include <QString>

#include <functional>
#include <memory>

class QSettings;
class QWidget;

// Where stored placements live: "Software/Palvorex/Base" of the user's settings (the
// registry on Windows, ~/.config/Palvorex/Base.conf here).
std::unique_ptr<QSettings> AppRegistryStorage();

// The stored geometry when a good part of it lies on one of the screens and its size is sane;
// otherwise fallback, moved and shrunk onto the first screen as needed.
QRect PlacementOnScreen(const QRect& stored, const QRect& fallback, const QList<QRect>& screens);

class TFormStorage : public QObject
{
    Q_OBJECT

public:
    // storagePath is the group under the storage root, for example "TFormCovastroPalvorex/".
    TFormStorage(QWidget* form, const QString& storagePath);

    struct TStoredValue
    {
        QString Name; // for example "PanelDiSotto.Height"
        std::function<int()> Read;
        std::function<void(int)> Write;
    };
    void AddStoredValue(const TStoredValue& value) { FStoredValues << value; }

    void SaveFormPlacement();
    // The fallback is used when nothing, or nothing sensible, is stored.
    void RestoreFormPlacement(const QRect& fallback);

    QString StoragePath() const { return FStoragePath; }
    bool Active = true;
    bool UsesRegistryStorage = true;
    // Runs after every save; extensions chain themselves in front of it.
    std::function<void()> OnAfterSavePlacement;

private:
    QWidget* FForm;
    QString FStoragePath;
    QList<TStoredValue> FStoredValues;
};

// After each save, rewrites the stored state so the window never reopens hidden or minimised.
class TEstensioneJvFormStorage : public QObject
{
    Q_OBJECT

public:
    // Owned by the storage.
    explicit TEstensioneJvFormStorage(TFormStorage* storage);

private:
    void AfterSavePlacement();
    void RewriteStoredState();

    TFormStorage* FStorage;
    std::function<void()> Old_AfterSavePlacement;
    bool FRegistryStorage = false;
};
