// Fixtures every test can lean on: a private folder, a fixed clock, locale, time zone, and a
// capture of the debug trace.
#pragma once

#include "base/DateTime.h"
#include "base/FormatSettings.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <mutex>
#include <optional>
#include <utility>

// A fresh folder removed at the end of the test; Path() ends without a slash.
class TTestFolder
{
public:
    TTestFolder();
    QString Path() const { return FDir.path(); }
    // Path() + "/" + relative.
    QString FilePath(const QString& relative) const;
    // Writes the bytes, creating the folders on the way; answers the full path.
    QString WriteFile(const QString& relative, const QByteArray& bytes) const;

private:
    QTemporaryDir FDir;
};

// Now() answers the value set until the scope ends.
class TScopedClock
{
public:
    explicit TScopedClock(TDateTime now);
    ~TScopedClock();
    void Set(TDateTime now) { *FNow = now; }
    void Advance(TDateTime by) { *FNow += by; }

private:
    std::shared_ptr<TDateTime> FNow;
};

// The process-wide format settings for the scope (Italian unless told otherwise).
class TScopedFormatSettings
{
public:
    explicit TScopedFormatSettings(const TFormatSettings& settings = TFormatSettings::Italian());
    ~TScopedFormatSettings();

private:
    TFormatSettings FSaved;
};

// Sets (or, with no value, removes) environment variables until the scope ends.
class TScopedEnvironment
{
public:
    TScopedEnvironment() = default;
    // One variable, set for the scope.
    TScopedEnvironment(const char* name, const QByteArray& value) { Set(name, value); }
    ~TScopedEnvironment();
    TScopedEnvironment(const TScopedEnvironment&) = delete;
    TScopedEnvironment& operator=(const TScopedEnvironment&) = delete;

    void Set(const char* name, const std::optional<QString>& value);
    void Set(const char* name, const QByteArray& value);

private:
    void Save(const char* name);

    QList<std::pair<QByteArray, std::optional<QByteArray>>> FSaved;
};

// Sets TZ (for example "Europe/Rome" or "UTC") for the scope.
class TScopedTimeZone
{
public:
    explicit TScopedTimeZone(const char* zone);
    ~TScopedTimeZone();

private:
    std::optional<QByteArray> FSaved;
};

// Collects every DebugTrace line sent during the scope.
class TTraceCapture
{
public:
    TTraceCapture();
    ~TTraceCapture();
    QStringList Lines() const;
    bool Contains(const QString& fragment) const;

private:
    mutable std::mutex FLock;
    QStringList FLines;
};

// Tests assert the program's own Italian texts, whatever language this machine speaks and
// whatever catalogue is installed: the test programs call this once at start.
void UseTheProgramsOwnTexts();

// The build's catalogues with LANGUAGE set (or unset) for the scope, from LC_MESSAGES at "C" as
// on a machine without LANG; setting the locale also makes gettext forget the answers it cached
// for an earlier language. Back to the program's own texts afterwards.
class TScopedLanguage
{
public:
    explicit TScopedLanguage(const std::optional<QString>& language);
    ~TScopedLanguage();
    TScopedLanguage(const TScopedLanguage&) = delete;
    TScopedLanguage& operator=(const TScopedLanguage&) = delete;

private:
    TScopedEnvironment FEnvironment;
};
